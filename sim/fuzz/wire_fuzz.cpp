// Fuzzes the daemon's wire protocol: the input is what a client sends over
// one connection, request after request, to two readers and a HID device
// that is not one. Every answer must be a well-formed answer frame.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "sim/daemon/service.h"
#include "sim/wire.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<sim::daemon::Device> devices(3);
    devices[0].reader = std::make_unique<sim::ReaderSim>();
    devices[1].reader = std::make_unique<sim::ReaderSim>();
    devices[1].vendor = 0x072E;
    devices[2].vendor = 0x046D;
    sim::daemon::Service service(std::move(devices), sim::ControlOptions{});

    std::size_t at = 0;
    while (size - at >= sim::wire::kRequestHeader) {
        std::uint8_t header[sim::wire::kRequestHeader];
        std::memcpy(header, data + at, sizeof header);
        at += sizeof header;
        std::size_t length = 0;
        if (!sim::daemon::Service::payloadLength(header, length)) break;  // the daemon hangs up
        if (length > size - at) break;                                    // the client went away
        const std::vector<std::uint8_t> payload(data + at, data + at + length);
        at += length;
        const std::vector<std::uint8_t> answer = service.answer(header, payload);
        if (answer.size() < sim::wire::kAnswerHeader || answer[0] > 1 ||
            answer.size() - sim::wire::kAnswerHeader != static_cast<std::size_t>(answer[1] | (answer[2] << 8)) ||
            answer.size() - sim::wire::kAnswerHeader > sim::wire::kMaxPayload)
            std::abort();
    }
    return 0;
}
