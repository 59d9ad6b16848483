// What qx-simd answers, apart from the socket: the readers it serves and
// one answer per request of the wire protocol (sim/wire.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "sim/control.h"
#include "sim/reader_sim.h"
#include "sim/wire.h"

namespace sim::daemon {

struct Device {
    std::uint16_t vendor = 0x072F;
    std::uint16_t product = 0x90D5;
    std::unique_ptr<ReaderSim> reader;  // null: not a reader
};

class Service {
public:
    Service(std::vector<Device> devices, ControlOptions options);

    // The payload length a request header announces; false when it is more
    // than a client of ours sends (the connection is then dropped).
    static bool payloadLength(const std::uint8_t (&header)[wire::kRequestHeader], std::size_t& length);

    // The whole answer (header and payload) to one request. A request the
    // daemon cannot carry out is answered "not ok"; the connection stays.
    std::vector<std::uint8_t> answer(const std::uint8_t (&header)[wire::kRequestHeader],
                                     const std::vector<std::uint8_t>& payload);

    std::vector<Device>& devices() { return devices_; }

private:
    std::vector<Device> devices_;
    ControlOptions options_;
};

}  // namespace sim::daemon
