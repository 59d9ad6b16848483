#include <cstdio>

#include "doctor.h"
#include "doctor_ports.h"

int doctor() {
    std::puts("qxrun --doctor: the reader on USB");
    // Windows lets any user open a HID device: only the ports are worth trying.
    return tryPorts();
}
