#include "sim/daemon/service.h"

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>

#include "platform/bytes.h"

namespace sim::daemon {

Service::Service(std::vector<Device> devices, ControlOptions options)
    : devices_(std::move(devices)), options_(std::move(options)) {}

bool Service::payloadLength(const std::uint8_t (&header)[wire::kRequestHeader], std::size_t& length) {
    length = header[2] | (header[3] << 8);
    return length <= wire::kMaxPayload;
}

std::vector<std::uint8_t> Service::answer(const std::uint8_t (&header)[wire::kRequestHeader],
                                          const std::vector<std::uint8_t>& payload) {
    const char op = static_cast<char>(header[0]);
    const std::size_t index = header[1];
    Device* dev = index < devices_.size() ? &devices_[index] : nullptr;
    bool ok = false;
    std::vector<std::uint8_t> reply;
    switch (op) {
    case wire::kList: {
        ok = true;
        const std::size_t count = std::min<std::size_t>(devices_.size(), 255);
        reply.push_back(static_cast<std::uint8_t>(count));
        for (std::size_t i = 0; i < count; ++i) {
            reply.push_back(static_cast<std::uint8_t>(devices_[i].vendor & 0xFF));
            reply.push_back(static_cast<std::uint8_t>(devices_[i].vendor >> 8));
            reply.push_back(static_cast<std::uint8_t>(devices_[i].product & 0xFF));
            reply.push_back(static_cast<std::uint8_t>(devices_[i].product >> 8));
        }
        break;
    }
    case wire::kSetFeature:
        if (dev && payload.size() == std::tuple_size<Report>::value)
            ok = dev->reader ? dev->reader->setFeature(payload.data()) : true;
        break;
    case wire::kGetFeature:
        if (dev) {
            Report r{};
            ok = dev->reader ? dev->reader->getFeature(r.data()) : true;
            if (ok) reply.assign(r.begin(), r.end());
        }
        break;
    case wire::kControl:
        if (dev && dev->reader) {
            const std::string text = control(*dev->reader, std::string(payload.begin(), payload.end()), ok, options_);
            reply.assign(text.begin(), text.end());
        }
        break;
    default:
        break;  // unknown op: answered "not ok", the connection stays
    }

    const std::size_t n = std::min<std::size_t>(reply.size(), wire::kMaxPayload);
    std::vector<std::uint8_t> out(wire::kAnswerHeader);
    out[0] = ok ? 1 : 0;
    out[1] = static_cast<std::uint8_t>(n & 0xFF);
    out[2] = static_cast<std::uint8_t>(n >> 8);
    platform::appendBytes(out, reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(n));
    return out;
}

}  // namespace sim::daemon
