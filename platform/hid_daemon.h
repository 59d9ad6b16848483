// The simulator daemon (qx-simd) as HID devices, on Linux: its loopback
// protocol (sim/wire.h describes it; this layer speaks it on its own), one
// TCP connection per open device.
//
// A device of the daemon is named "sim:[HOST:]PORT[#INDEX]" (HOST a numeric
// IPv4 address, 127.0.0.1 when left out; INDEX 0 when left out). The
// operating system's backend opens such a name here and any other path as a
// hidraw node; it also lists the daemon's devices after the hidraw nodes
// when QX_SIM_ADDR names a daemon ("[HOST:]PORT"), so that the reader
// library, qxrun and tests reach the daemon as the Windows tests do.
#pragma once

#include <string>

#include "platform/hid.h"

namespace platform {

constexpr const char* kDaemonPrefix = "sim:";
constexpr const char* kDaemonAddressVariable = "QX_SIM_ADDR";

bool isDaemonPath(const std::string& path);

class DaemonHidBackend : public HidBackend {
public:
    DaemonHidBackend();
    ~DaemonHidBackend() override;
    // The devices of the daemon that QX_SIM_ADDR names; none when it is
    // unset or nobody answers there.
    std::vector<std::string> enumerate() override;
    HidHandle open(const std::string& path) override;
    bool identity(HidHandle h, HidIdentity& out) override;
    bool close(HidHandle h) override;
    bool setFeature(HidHandle h, const std::uint8_t* report) override;
    bool getFeature(HidHandle h, std::uint8_t* report) override;

    // Whether the handle is one of this backend's open devices.
    bool owns(HidHandle h);

private:
    struct Impl;
    Impl* impl_;
};

// One control line (sim/control.h) to a device of the daemon at a device
// name as above; false when the daemon cannot be reached or did not
// understand the line (reply says why).
bool daemonControl(const std::string& path, const std::string& line, std::string& reply);

}  // namespace platform
