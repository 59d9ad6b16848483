#include <cstdio>

#include "doctor.h"
#include "doctor_ports.h"

int doctor() {
    std::puts("qxrun --doctor: the reader on USB");
    // Windows lets any user open a HID device: only the ports are worth trying.
    const unsigned opened = tryPorts();
    std::puts("What to do:");
    if (opened == 0) std::puts("  - No reader answers: plug it in (Device Manager lists it as a HID device).");
    return adviseOnPorts(opened);
}
