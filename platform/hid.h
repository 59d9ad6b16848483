// Moves 33-byte HID feature reports to and from a device. Knows nothing of
// reader commands. The operating system backend is chosen by the build
// (hid_linux.cpp or hid_windows.cpp); tests and the simulator install a
// backend of their own with setHidBackend.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Every feature report moved by this layer is the report id plus 32 bytes.
constexpr std::size_t kReportSize = 33;

// An open device: a file handle on Windows, a file descriptor on Linux.
// Values below 1 mean "not opened".
using HidHandle = std::intptr_t;
constexpr HidHandle kNoHidHandle = -1;

struct HidIdentity {
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
};

class HidBackend {
public:
    virtual ~HidBackend() = default;
    // Paths of the present HID device interfaces, in enumeration order.
    virtual std::vector<std::string> enumerate() = 0;
    // Opens a path for reading and writing, shared; kNoHidHandle on failure.
    virtual HidHandle open(const std::string& path) = 0;
    // Why this backend's last open failed, as the system words it
    // ("Permission denied"); empty when it does not say.
    virtual std::string lastOpenError() { return ""; }
    virtual bool identity(HidHandle h, HidIdentity& out) = 0;
    virtual bool close(HidHandle h) = 0;
    // report points at kReportSize bytes; byte 0 is the report id.
    virtual bool setFeature(HidHandle h, const std::uint8_t* report) = 0;
    virtual bool getFeature(HidHandle h, std::uint8_t* report) = 0;
};

// The backend in force: the one installed last, else the operating system's.
HidBackend& hid();
// nullptr restores the operating system's backend. The caller keeps ownership.
void setHidBackend(HidBackend* backend);
// The operating system's backend (defined by the per-system source file).
HidBackend& osHidBackend();

}  // namespace platform
