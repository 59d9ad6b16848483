// PIN pad, display, sound and lights. PIN entry is a start command, then
// fetches without new requests until the reader hands over the data, the
// holder aborts, or the caller's budget runs out.
#include <cstring>
#include <vector>

#include "platform/clock.h"
#include "reader/command.h"
#include "reader/device.h"
#include "reader/vomek.h"

namespace vomek {
namespace {

constexpr std::uint8_t kStartPinEntry = 0x6C;
constexpr std::uint8_t kStartIdentifiedPinEntry = 0x68;
constexpr std::uint8_t kKeyWait = 0xEE;
constexpr Command kSetKeypadMode{0x66, ReplyRule::StatusAsResult};
constexpr Command kSetDeviceId{0x65, ReplyRule::StatusAsResult};
constexpr Command kShowText{0x69, ReplyRule::StatusAsResult};
constexpr Command kSound{0x6B, ReplyRule::StatusOnly, kBadReply, kReaderFailed};
constexpr Command kLightStatus{0x6A, ReplyRule::StatusAsResult};
constexpr Command kLightsOn{0x6D, ReplyRule::NotRead};
constexpr Command kLightsOff{0x6E, ReplyRule::NotRead};
// The reader expects 3 in the length field of these starts, one less than
// their bodies.
constexpr Command kStartPin{kStartPinEntry, ReplyRule::Ignored, kBadReply, kReplyStatus, 3};
constexpr Command kStartPinId{kStartIdentifiedPinEntry, ReplyRule::Ignored, kBadReply, kReplyStatus, 15};
constexpr Command kKeyWaitStep{kKeyWait, ReplyRule::Ignored, kBadReply, kReplyStatus, 3};

constexpr std::uint32_t kPinPollMs = 500;
constexpr int kPinPollCharge = 200;
constexpr std::uint32_t kIdPinPollMs = 200;
// The key wait has no budget of its own; this bounds it.
constexpr std::uint32_t kKeyWaitLimitMs = 60000;
constexpr std::uint32_t kKeyPollMs = 50;
// The display takes what one report carries after code and positions.
constexpr std::size_t kMaxDisplayText = 23;
// Entered data is reported with a one-byte length.
constexpr std::size_t kMaxEntered = 255;

// A reply report as the reader sends it (markers in place).
bool isReply(const Report& r) { return (r[1] == kMarkLast || r[1] == kMarkMore) && r[2] == kReplyMarker; }

// Aborted on the keypad: the entry ended without data.
bool isAbort(std::uint8_t status) { return status == 0x01 || status == 0x03 || status == 0x22; }

// One fetch of a pending PIN entry: 0 data delivered, -2 not ready, -5
// aborted, -1 failed fetch, kBadReply for a reply that claims more than it
// or the length byte can hold.
int pollPinEntry(int handle, unsigned char* length, unsigned char* data) {
    if (checkHandle(handle) != kOk) return kBadHandle;
    Report r{};
    if (!platform::hid().getFeature(osHandle(handle), r.data())) return -1;
    if (r[3] != 0) {
        *length = 0;
        return isAbort(r[3]) ? -5 : -2;
    }
    if (r[1] != kMarkLast && r[1] != kMarkMore) return -2;
    std::uint8_t entered[kMaxEntered];
    int n = 0;
    int c = collectReply(handle, r, entered, sizeof entered, n);
    if (c == kTransferFailed) return -1;
    if (c != kOk) return c;
    *length = static_cast<unsigned char>(n);
    std::memcpy(data, entered, static_cast<std::size_t>(n));
    return kOk;
}

}  // namespace
}  // namespace vomek

using namespace vomek;

extern "C" {

VOMEK_API int VOMEK_CALL ICC_GetInputPass(int handle, unsigned char seconds, unsigned char* length,
                                          unsigned char mode1, unsigned char mode2, unsigned char* data) {
    if (checkHandle(handle) != kOk) return kBadHandle;
    if (length == nullptr || data == nullptr) return kOutOfRange;
    Report start = send(handle, kStartPin, {seconds, mode1, mode2});
    // A start that never came back reads as a zeroed report: not success.
    if (!isReply(start)) return -1;
    if (start[3] == 0) {
        std::size_t n = start[4] | (start[5] << 8);
        if (n > kFirstReportData) return kBadReply;
        *length = static_cast<unsigned char>(n);
        std::memcpy(data, start.data() + 6, n);
        return kOk;
    }
    *length = 0;
    int result = -2;
    // Each poll waits 500 ms but is charged 200: the holder gets about
    // two and a half times the time-out, as the pad has always given.
    for (int budget = seconds * 1000; budget > 0; budget -= kPinPollCharge) {
        platform::sleepMs(kPinPollMs);
        result = pollPinEntry(handle, length, data);
        if (result != -2) return result;
    }
    cancelInput(handle, 1);
    return -2;
}

VOMEK_API int VOMEK_CALL ICC_GetInputPassID(int handle, unsigned char seconds, unsigned char* length,
                                            unsigned char mode1, unsigned char mode2, const unsigned char* block,
                                            unsigned char* data) {
    if (checkHandle(handle) != kOk) return kBadHandle;
    if (length == nullptr || data == nullptr || block == nullptr) return kOutOfRange;
    std::vector<std::uint8_t> body{kStartIdentifiedPinEntry, seconds, mode1, mode2};
    body.insert(body.end(), block, block + 12);
    Report start = exchange(handle, requestFrameDeclaring(kStartPinId.declaredLength, body.data(), body.size()));
    if (!isReply(start)) return -1;
    if (start[3] == 0) {
        std::size_t n = start[4];
        if (n > kShortReportData) return kBadReply;
        if (n == 0) return -5;  // ended without data
        *length = static_cast<unsigned char>(n);
        std::memcpy(data, start.data() + 5, n);
        return kOk;
    }
    *length = 0;
    switch (start[3]) {
    case 0xA1: return -1;
    case 0xA2: return -2;
    case 0xA3: return -3;
    case 0xA4: return -4;
    case kBusyStatus: break;  // the keypad is active: wait for the holder
    default: return -1;
    }
    for (int budget = seconds * 1000; budget > 0; budget -= static_cast<int>(kIdPinPollMs)) {
        platform::sleepMs(kIdPinPollMs);
        int r = pollPinEntry(handle, length, data);
        // Delivered with nothing in it: the entry ended without a PIN.
        if (r == kOk && *length == 0) return -5;
        if (r != -2) return r;
    }
    cancelInput(handle, 1);
    return -2;
}

VOMEK_API int VOMEK_CALL ICC_GetInputPass_UP(int handle, int, unsigned char* key) {
    if (checkHandle(handle) != kOk) return kBadHandle;
    Report r = send(handle, kKeyWaitStep, {0});
    if (r[3] != kBusyStatus) return kOk;
    std::uint32_t waited = 0;
    while (r[3] != 0) {
        if (waited >= kKeyWaitLimitMs) {
            send(handle, kKeyWaitStep, {1});
            return -2;
        }
        platform::sleepMs(kKeyPollMs);
        waited += kKeyPollMs;
        r.fill(0);
        if (!platform::hid().getFeature(osHandle(handle), r.data())) r[3] = kBusyStatus;
    }
    if (key != nullptr) *key = r[6];
    send(handle, kKeyWaitStep, {1});
    return kOk;
}

VOMEK_API int VOMEK_CALL ICC_PassSetDES(int handle, unsigned char mode) { return run(handle, kSetKeypadMode, {mode}); }

VOMEK_API int VOMEK_CALL ICC_PassSetDevID(int handle, const unsigned int* id) {
    if (checkHandle(handle) != kOk) return kBadHandle;
    if (id == nullptr) return kOutOfRange;
    std::uint32_t v = *id;
    return run(handle, kSetDeviceId,
               {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
                static_cast<std::uint8_t>(v >> 24)});
}

VOMEK_API int VOMEK_CALL ICC_PassGetDevID(int handle, unsigned char* out) {
    if (checkHandle(handle) != kOk) return kBadHandle;
    if (out == nullptr) return kOutOfRange;
    Report r = exchange(handle, requestFrame({0x64}));
    if (r[3] != 0) return r[3];
    std::size_t n = r[4];
    if (n > kShortReportData) return kBadReply;
    std::memcpy(out, r.data() + 5, n);
    return kOk;
}

VOMEK_API int VOMEK_CALL ICC_DispInfo(int handle, unsigned char row, unsigned char column, const char* text) {
    if (checkHandle(handle) != kOk) return kBadHandle;
    std::size_t n = text ? std::strlen(text) : 0;
    if (n > kMaxDisplayText) return kOutOfRange;
    std::vector<std::uint8_t> body{kShowText.code, row, column};
    body.insert(body.end(), text, text + n);
    return judge(exchange(handle, requestFrame(body.data(), body.size())), kShowText);
}

VOMEK_API int VOMEK_CALL ICC_DispSound(int handle, unsigned char sound, unsigned char parameter) {
    return run(handle, kSound, {sound, parameter});
}

VOMEK_API int VOMEK_CALL ICC_CtlLight(int handle) { return run(handle, kLightStatus); }

VOMEK_API int VOMEK_CALL ICC_ChangeLight(int handle, int on) {
    return run(handle, (on & 0xFF) ? kLightsOn : kLightsOff);
}

}  // extern "C"
