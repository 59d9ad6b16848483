// Simulated devices behind the platform HID layer, for in-process use by
// tests, benchmarks and the command-line tool.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/hid.h"
#include "sim/reader_sim.h"

namespace sim {

// Every call is taken one at a time, as a driver serialises requests; what
// several threads send is not grouped into exchanges (that is the host's job).
class SimHidBackend : public platform::HidBackend {
public:
    SimHidBackend();
    ~SimHidBackend() override;

    // Adds a reader with this identity; devices enumerate in the order added.
    // It holds the built-in sample card and PSAM (see ReaderSim).
    ReaderSim& addReader(std::uint16_t vendor = 0x072F, std::uint16_t product = 0x90D5);
    // Adds a HID device that is not a reader (it answers every report with zeros).
    void addOtherDevice(std::uint16_t vendor, std::uint16_t product);
    ReaderSim& reader(std::size_t index);
    // Opening any path fails while set (a device in use by another program).
    void setOpenFails(bool fails);
    // Handles currently open, probes included.
    std::size_t openHandles() const;
    // Handles the backend refuses to close (the close call fails).
    void setCloseFails(bool fails);

    std::vector<std::string> enumerate() override;
    platform::HidHandle open(const std::string& path) override;
    // With setOpenFails, what a system says of a node the user may not open.
    std::string lastOpenError() override;
    bool identity(platform::HidHandle h, platform::HidIdentity& out) override;
    bool close(platform::HidHandle h) override;
    bool setFeature(platform::HidHandle h, const std::uint8_t* report) override;
    bool getFeature(platform::HidHandle h, std::uint8_t* report) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Installs a backend for the lifetime of the guard.
class ScopedHidBackend {
public:
    explicit ScopedHidBackend(platform::HidBackend& b) { platform::setHidBackend(&b); }
    ~ScopedHidBackend() { platform::setHidBackend(nullptr); }
    ScopedHidBackend(const ScopedHidBackend&) = delete;
    ScopedHidBackend& operator=(const ScopedHidBackend&) = delete;
};

}  // namespace sim
