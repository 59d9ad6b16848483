#include "reader/command.h"

#include <vector>

#include "reader/device.h"

namespace vomek {

Report send(int handle, const Command& command, std::initializer_list<std::uint8_t> params) {
    std::vector<std::uint8_t> body{command.code};
    body.insert(body.end(), params.begin(), params.end());
    std::uint16_t declared = command.declaredLength ? command.declaredLength : static_cast<std::uint16_t>(body.size());
    std::vector<std::uint8_t> frame = requestFrameDeclaring(declared, body.data(), body.size());
    if (command.rule == ReplyRule::NotRead) {
        Report none{};
        sendFrame(handle, frame);
        return none;
    }
    return exchange(handle, frame);
}

int judge(const Report& reply, const Command& command) {
    switch (command.rule) {
    case ReplyRule::NotRead:
    case ReplyRule::Ignored: return kOk;
    case ReplyRule::StatusAsResult: return reply[3];
    case ReplyRule::HeaderThenStatus:
        if (headerTest(reply, command.headerFail, kOk) != kOk) return command.headerFail;
        return reply[3];
    case ReplyRule::HeaderAndStatus: return headerTest(reply, command.headerFail, command.statusFail);
    case ReplyRule::StatusOnly: return reply[3] != 0 ? command.statusFail : kOk;
    }
    return kBadReply;
}

int run(int handle, const Command& command, std::initializer_list<std::uint8_t> params) {
    if (checkHandle(handle) != kOk) return kBadHandle;
    return judge(send(handle, command, params), command);
}

int readInformation(int handle, std::uint8_t code, std::uint8_t* out, std::size_t capacity) {
    if (checkHandle(handle) != kOk) return kBadHandle;
    if (out == nullptr) return kOutOfRange;
    Report first = exchange(handle, requestFrame({code}));
    if (first[2] != kReplyMarker || first[3] != 0) return kBadReply;
    int length = 0;
    int r = collectReply(handle, first, out, capacity, length);
    return r != kOk ? r : length;
}

}  // namespace vomek
