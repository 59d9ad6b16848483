// PIN pad, display, sound and lights. PIN entry is a start command, then
// fetches without new requests until the reader hands over the data, the
// holder aborts, or the caller's budget runs out.
#include <cstring>
#include <vector>

#include "platform/bytes.h"
#include "platform/clock.h"
#include "reader/boundary.h"
#include "reader/command.h"
#include "reader/device.h"
#include "reader/pinpad.h"
#include "reader/vomek.h"

namespace vomek {
namespace {

constexpr std::uint32_t kPinPollMs = 500;
// Quirk: each poll of a PIN entry waits 500 ms but is charged 200 against
// the budget, so the holder gets about 2.5 times the time-out.
constexpr int kPinPollChargeMs = 200;
// The identified entry polls and charges alike.
constexpr std::uint32_t kIdPinPollMs = 200;
// The key wait has no budget of its own; this bounds it.
constexpr std::uint32_t kKeyWaitLimitMs = 60000;
constexpr std::uint32_t kKeyPollMs = 50;
constexpr std::uint8_t kKeyWaitStart = 0;
constexpr std::uint8_t kKeyWaitFinish = 1;
// The key's value in the reply that ends a key wait.
constexpr std::size_t kKeyAt = 6;
// The display takes what one report carries after code and positions.
constexpr std::size_t kMaxDisplayText = 23;
constexpr std::size_t kIdentifiedBlock = 12;

// Statuses with which the reader refuses an identified entry.
constexpr std::uint8_t kRefusedA1 = 0xA1, kRefusedA2 = 0xA2, kRefusedA3 = 0xA3, kRefusedA4 = 0xA4;

// A reply report as the reader sends it (markers in place).
bool isReply(const Report& r) { return (r[1] == kMarkLast || r[1] == kMarkMore) && r[2] == kReplyMarker; }

// Statuses of an entry the holder ended on the keypad without data.
bool isAbort(std::uint8_t status) { return status == 0x01 || status == 0x03 || status == 0x22; }

enum class Poll { Delivered, NotReady, Aborted, Failed, Malformed };

int resultOf(Poll p) {
    switch (p) {
    case Poll::Delivered: return VOMEK_OK;
    case Poll::Aborted: return VOMEK_E_PIN_ABORTED;
    case Poll::Malformed: return VOMEK_E_BAD_REPLY;
    case Poll::NotReady:
    case Poll::Failed: break;
    }
    return VOMEK_E_PIN_FAILED;
}

// One fetch of a pending PIN entry (no request is sent). Malformed: a reply
// that claims more than it or the length byte can hold.
Poll pollPinEntry(const Link& handle, unsigned char* length, unsigned char* data) {
    Report r;
    if (!fetchReport(handle, r)) return Poll::Failed;
    if (r[3] != 0) {
        *length = 0;
        return isAbort(r[3]) ? Poll::Aborted : Poll::NotReady;
    }
    if (r[1] != kMarkLast && r[1] != kMarkMore) return Poll::NotReady;
    std::uint8_t entered[VOMEK_PIN_DATA_MAX];
    std::size_t n = 0;
    int c = parseLong(handle, r, Output(entered, sizeof entered), n);
    if (c == VOMEK_E_TRANSFER) return Poll::Failed;
    if (c != VOMEK_OK) return Poll::Malformed;
    *length = static_cast<unsigned char>(n);
    std::memcpy(data, entered, n);
    return Poll::Delivered;
}

}  // namespace

int enterPin(const Link& handle, std::uint8_t seconds, unsigned char* length, std::uint8_t mode1, std::uint8_t mode2,
             unsigned char* data) {
    if (length == nullptr || data == nullptr) return VOMEK_E_OUT_OF_RANGE;
    Report start = ask(handle, Cmd::StartPinEntry, {seconds, mode1, mode2});
    // A start that never came back reads as a zeroed report: not success.
    if (!isReply(start)) return VOMEK_E_PIN_FAILED;
    if (start[3] == 0) {
        // The reader had the entry at once.
        std::size_t n = 0;
        if (parseSingleReport(start, Output(data, VOMEK_PIN_DATA_MAX), n) != VOMEK_OK) return VOMEK_E_BAD_REPLY;
        *length = static_cast<unsigned char>(n);
        return VOMEK_OK;
    }
    *length = 0;
    for (int budget = seconds * 1000; budget > 0; budget -= kPinPollChargeMs) {
        platform::sleepMs(kPinPollMs);
        Poll p = pollPinEntry(handle, length, data);
        if (p != Poll::NotReady) return resultOf(p);
    }
    cancelInput(handle, kCancelAfterPinWait);
    return VOMEK_E_PIN_TIMEOUT;
}

namespace {

int enterPin(int handle, std::uint8_t seconds, unsigned char* length, std::uint8_t mode1, std::uint8_t mode2,
             unsigned char* data) {
    if (checkHandle(handle) != VOMEK_OK) return VOMEK_E_BAD_HANDLE;
    return enterPin(linkOf(handle), seconds, length, mode1, mode2, data);
}

int enterIdentifiedPin(int handle, std::uint8_t seconds, unsigned char* length, std::uint8_t mode1,
                       std::uint8_t mode2, const unsigned char* block, unsigned char* data) {
    if (checkHandle(handle) != VOMEK_OK) return VOMEK_E_BAD_HANDLE;
    if (length == nullptr || data == nullptr || block == nullptr) return VOMEK_E_OUT_OF_RANGE;
    std::vector<std::uint8_t> params{seconds, mode1, mode2};
    platform::appendBytes(params, block, block + kIdentifiedBlock);
    Report start = ask(handle, Cmd::StartIdentifiedPinEntry, params);
    if (!isReply(start)) return VOMEK_E_PIN_FAILED;
    if (start[3] == 0) {
        std::size_t n = 0;
        if (parseShort(start, Output(data, VOMEK_PIN_DATA_MAX), n) != VOMEK_OK) return VOMEK_E_BAD_REPLY;
        *length = static_cast<unsigned char>(n);
        // Ended without data: the caller gets success only with a PIN.
        return n == 0 ? VOMEK_E_PIN_ABORTED : VOMEK_OK;
    }
    *length = 0;
    switch (start[3]) {
    case kRefusedA1: return VOMEK_E_PIN_REFUSED_A1;
    case kRefusedA2: return VOMEK_E_PIN_REFUSED_A2;
    case kRefusedA3: return VOMEK_E_PIN_REFUSED_A3;
    case kRefusedA4: return VOMEK_E_PIN_REFUSED_A4;
    case kBusyStatus: break;  // the keypad is active: wait for the holder
    default: return VOMEK_E_PIN_REFUSED_A1;
    }
    for (int budget = seconds * 1000; budget > 0; budget -= static_cast<int>(kIdPinPollMs)) {
        platform::sleepMs(kIdPinPollMs);
        Poll p = pollPinEntry(linkOf(handle), length, data);
        if (p == Poll::Delivered && *length == 0) return VOMEK_E_PIN_ABORTED;
        if (p != Poll::NotReady) return resultOf(p);
    }
    cancelInput(handle, kCancelAfterPinWait);
    return VOMEK_E_PIN_TIMEOUT;
}

int waitForKey(int handle, unsigned char* key) {
    if (checkHandle(handle) != VOMEK_OK) return VOMEK_E_BAD_HANDLE;
    Report r = ask(handle, Cmd::KeyWait, {kKeyWaitStart});
    if (r[3] != kBusyStatus) return VOMEK_OK;
    std::uint32_t waited = 0;
    while (r[3] != 0) {
        if (waited >= kKeyWaitLimitMs) {
            ask(handle, Cmd::KeyWait, {kKeyWaitFinish});
            return VOMEK_E_PIN_TIMEOUT;
        }
        platform::sleepMs(kKeyPollMs);
        waited += kKeyPollMs;
        // A failed fetch is one more busy answer.
        if (!fetchReport(handle, r)) r[3] = kBusyStatus;
    }
    if (key != nullptr) *key = r[kKeyAt];
    ask(handle, Cmd::KeyWait, {kKeyWaitFinish});
    return VOMEK_OK;
}

int setDeviceId(int handle, const unsigned int* id) {
    if (checkHandle(handle) != VOMEK_OK) return VOMEK_E_BAD_HANDLE;
    if (id == nullptr) return VOMEK_E_OUT_OF_RANGE;
    std::uint32_t v = *id;
    return run(handle, Cmd::SetDeviceId,
               {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
                static_cast<std::uint8_t>(v >> 24)});
}

int getDeviceId(int handle, unsigned char* out) {
    if (checkHandle(handle) != VOMEK_OK) return VOMEK_E_BAD_HANDLE;
    if (out == nullptr) return VOMEK_E_OUT_OF_RANGE;
    return run(handle, Cmd::GetDeviceId, {}, Output(out, VOMEK_DEVICE_ID_MAX));
}

int showText(int handle, std::uint8_t row, std::uint8_t column, const char* text) {
    if (checkHandle(handle) != VOMEK_OK) return VOMEK_E_BAD_HANDLE;
    std::size_t n = text ? std::strlen(text) : 0;
    if (n > kMaxDisplayText) return VOMEK_E_OUT_OF_RANGE;
    std::vector<std::uint8_t> params{row, column};
    platform::appendBytes(params, text, text + n);
    return run(handle, Cmd::ShowText, params);
}

}  // namespace
}  // namespace vomek

using namespace vomek;

extern "C" {

VOMEK_API int VOMEK_CALL ICC_GetInputPass(int handle, unsigned char seconds, unsigned char* length,
                                          unsigned char mode1, unsigned char mode2, unsigned char* data) noexcept {
    return serialised(VOMEK_E_PIN_FAILED, [&] { return enterPin(handle, seconds, length, mode1, mode2, data); });
}

VOMEK_API int VOMEK_CALL ICC_GetInputPassID(int handle, unsigned char seconds, unsigned char* length,
                                            unsigned char mode1, unsigned char mode2, const unsigned char* block,
                                            unsigned char* data) noexcept {
    return serialised(VOMEK_E_PIN_FAILED,
                      [&] { return enterIdentifiedPin(handle, seconds, length, mode1, mode2, block, data); });
}

VOMEK_API int VOMEK_CALL ICC_GetInputPass_UP(int handle, int, unsigned char* key) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return waitForKey(handle, key); });
}

VOMEK_API int VOMEK_CALL ICC_PassSetDES(int handle, unsigned char mode) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return run(handle, Cmd::SetKeypadMode, {mode}); });
}

VOMEK_API int VOMEK_CALL ICC_PassSetDevID(int handle, const unsigned int* id) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return setDeviceId(handle, id); });
}

VOMEK_API int VOMEK_CALL ICC_PassGetDevID(int handle, unsigned char* out) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return getDeviceId(handle, out); });
}

VOMEK_API int VOMEK_CALL ICC_DispInfo(int handle, unsigned char row, unsigned char column, const char* text) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return showText(handle, row, column, text); });
}

VOMEK_API int VOMEK_CALL ICC_DispSound(int handle, unsigned char sound, unsigned char parameter) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return run(handle, Cmd::Sound, {sound, parameter}); });
}

VOMEK_API int VOMEK_CALL ICC_CtlLight(int handle) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return run(handle, Cmd::LightStatus); });
}

VOMEK_API int VOMEK_CALL ICC_ChangeLight(int handle, int on) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return run(handle, (on & 0xFF) ? Cmd::LightsOn : Cmd::LightsOff); });
}

}  // extern "C"
