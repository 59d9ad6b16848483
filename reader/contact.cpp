// Contact cards and SAM slots: power on and off, APDU exchange, PPS, slot
// information.
#include <cstring>
#include <vector>

#include "platform/clock.h"
#include "reader/command.h"
#include "reader/device.h"
#include "reader/vomek.h"

namespace vomek {
namespace {

struct Slot {
    std::uint8_t caller;
    std::uint8_t code;       // the reader's slot code
    std::uint8_t rawCode;    // slot code of the power-on that leaves the RF field alone
    bool cpuParameters;      // ICC_SetCpupara reaches it
};

const Slot kSlots[] = {
    {0x01, 0x0C, 0x0C, true},  // user card
    {0x02, 0x11, 0x91, true},  // second card slot
    {0x11, 0x0D, 0x8D, true},  {0x12, 0x0E, 0x8E, true},  {0x13, 0x0F, 0x8F, true},  {0x14, 0x10, 0x90, true},
    {0x15, 0x12, 0x92, false}, {0x16, 0x13, 0x93, false}, {0x17, 0x14, 0x94, false}, {0x18, 0x15, 0x00, false},
};

// Slots outside the table leave the slot code 0.
const Slot* findSlot(int slot) {
    for (const Slot& s : kSlots)
        if (s.caller == (slot & 0xFF)) return &s;
    return nullptr;
}
std::uint8_t slotCode(int slot) { return findSlot(slot) ? findSlot(slot)->code : 0; }

enum class PowerOn { Cold, ColdKeepField, Hot };

constexpr Command kPowerOff{0x73, ReplyRule::HeaderThenStatus, -1, kReplyStatus, 1};  // declares 1 for its 2 bytes
constexpr Command kSetSlotParameters{0x7A, ReplyRule::NotRead};
constexpr Command kSetCpuParameters{0x76, ReplyRule::NotRead};
constexpr Command kAuto{0x7C, ReplyRule::HeaderThenStatus};
constexpr Command kBeep{0xB2, ReplyRule::Ignored};

constexpr std::uint8_t kApdu = 0x72;
constexpr std::uint8_t kLongApdu = 0x78;
constexpr std::uint32_t kFieldOffBeforePowerOnMs = 70;
constexpr std::uint32_t kFieldOffBeforePowerOffMs = 60;
// A card answer: 256 data bytes and the two status bytes.
constexpr std::size_t kApduAnswerCapacity = 258;
// An answer to reset arrives in the short form of one report.
constexpr std::size_t kAtrCapacity = 28;
constexpr std::size_t kInformationCapacity = 256;

std::uint8_t automaticPps = 0;

int exchangeApdu(int handle, std::uint8_t code, int slot, int n, const std::uint8_t* apdu, std::uint8_t* out,
                 std::size_t capacity) {
    if (checkHandle(handle) != kOk) return kBadHandle;
    if (n < 0 || n > 0xFFFF - 3 || (n > 0 && apdu == nullptr) || out == nullptr) return kOutOfRange;
    std::vector<std::uint8_t> body{code, slotCode(slot), 0x00};
    body.insert(body.end(), apdu, apdu + n);
    std::vector<std::uint8_t> frame = requestFrame(body.data(), body.size());
    int r = sendFrame(handle, frame);
    if (r != kOk) return r;
    int length = 0;
    r = readReply(handle, out, capacity, length);
    return r != kOk ? r : length;
}

// Protocol and parameters selection after a reset, from TA1 of the answer.
// Returns -1 when the card refuses the speed, 0 otherwise.
int selectProtocolParameters(int handle, int slot, const std::uint8_t* atr, int n) {
    if (n < 3) return 0;
    std::uint8_t t0 = atr[1];
    if ((t0 & 0x0F) == 0 || !(t0 & 0x10)) return 0;
    std::uint8_t ta1 = atr[2];
    const std::uint8_t request[4] = {0xFF, 0x10, ta1, static_cast<std::uint8_t>(ta1 ^ 0xEF)};
    std::uint8_t response[20] = {};
    auto setSlotParameters = [&] { send(handle, kSetSlotParameters, {slotCode(slot), 0x00, ta1}); };

    if (t0 & 0x80) {
        int td1At = 3 + ((t0 & 0x20) ? 1 : 0) + ((t0 & 0x40) ? 1 : 0);
        if (td1At >= n) return 0;
        std::uint8_t td1 = atr[td1At];
        if (td1 & 0x10) {
            // Specific mode: the card fixed its parameters.
            if (td1At + 1 >= n) return 0;
            std::uint8_t ta2 = atr[td1At + 1];
            if (!(ta2 & 0x10) && ((ta1 >> 4) == 0x1 || (ta1 >> 4) == 0x9)) setSlotParameters();
            return 0;
        }
        exchangeApdu(handle, kApdu, slot, 4, request, response, sizeof response);
        setSlotParameters();
        return 0;
    }
    exchangeApdu(handle, kApdu, slot, 4, request, response, sizeof response);
    std::uint8_t di = ta1 & 0x0F;
    bool demanding = di == 2 || di == 3 || di == 4 || di == 8;
    if (demanding && response[0] != 0xFF && (response[1] & 0x0F) != 0) return -1;
    setSlotParameters();
    return 0;
}

int powerOn(int handle, int slot, std::uint8_t* atr, PowerOn kind) {
    if (checkHandle(handle) != kOk) return kBadHandle;
    if (kind != PowerOn::ColdKeepField) {
        PICC_Reader_RFControl(handle, 0);
        platform::sleepMs(kFieldOffBeforePowerOnMs);
    }
    const Slot* s = findSlot(slot);
    std::uint8_t code = s ? (kind == PowerOn::ColdKeepField ? s->rawCode : s->code) : 0;
    Report reply = exchange(handle, requestFrame({kind == PowerOn::Hot ? std::uint8_t{0x75} : std::uint8_t{0x74}, code,
                                                  kind == PowerOn::Hot ? std::uint8_t{0x40} : std::uint8_t{0x13}}));
    if (reply[3] != 0) return -4;
    int n = reply[4];
    if (static_cast<std::size_t>(n) > kAtrCapacity) return kBadReply;
    std::uint8_t local[kAtrCapacity];
    std::memcpy(local, reply.data() + 5, static_cast<std::size_t>(n));
    if (atr != nullptr && n > 0) std::memcpy(atr, local, static_cast<std::size_t>(n));
    if (automaticPps != 0 && selectProtocolParameters(handle, slot, local, n) == -1) return -1;
    return n;
}

}  // namespace
}  // namespace vomek

using namespace vomek;

extern "C" {

VOMEK_API int VOMEK_CALL ICC_Reader_pre_PowerOn(int handle, int slot, unsigned char* atr) {
    return powerOn(handle, slot, atr, PowerOn::Cold);
}

VOMEK_API int VOMEK_CALL ICC_Reader_Zpre_PowerOn(int handle, int slot, unsigned char* atr) {
    return powerOn(handle, slot, atr, PowerOn::ColdKeepField);
}

VOMEK_API int VOMEK_CALL ICC_Reader_hot_PowerOn(int handle, int slot, unsigned char* atr) {
    return powerOn(handle, slot, atr, PowerOn::Hot);
}

VOMEK_API int VOMEK_CALL ICC_Reader_PowerOn(int handle, int slot, unsigned char* atr) {
    int r = ICC_Reader_hot_PowerOn(handle, slot, atr);
    return r > 0 ? r : ICC_Reader_pre_PowerOn(handle, slot, atr);
}

VOMEK_API int VOMEK_CALL ICC_Reader_PowerOnHEX(int handle, int slot, char* atrText) {
    unsigned char atr[256];
    int r = ICC_Reader_PowerOn(handle, slot, atr);
    if (r > 0 && atrText != nullptr) HexToStr(atr, r, atrText);
    return r;
}

VOMEK_API int VOMEK_CALL ICC_Reader_PowerOff(int handle, int slot) {
    if (checkHandle(handle) != kOk) return kBadHandle;
    PICC_Reader_RFControl(handle, 0);
    platform::sleepMs(kFieldOffBeforePowerOffMs);
    return judge(send(handle, kPowerOff, {slotCode(slot)}), kPowerOff);
}

VOMEK_API int VOMEK_CALL ICC_Reader_GetStatus(int handle, int slot) {
    unsigned char atr[256];
    return ICC_Reader_pre_PowerOn(handle, slot, atr) < 0 ? -2 : 0;
}

VOMEK_API int VOMEK_CALL ICC_Reader_Application(int handle, int slot, int length, const unsigned char* apdu,
                                                unsigned char* response) {
    return exchangeApdu(handle, kApdu, slot, length, apdu, response, kApduAnswerCapacity);
}

VOMEK_API int VOMEK_CALL ICC_Reader_LongApplication(int handle, int slot, int length, const unsigned char* apdu,
                                                    unsigned char* response) {
    return exchangeApdu(handle, kLongApdu, slot, length, apdu, response, kApduAnswerCapacity);
}

VOMEK_API int VOMEK_CALL ICC_Reader_ApplicationHEX(int handle, int slot, const char* apduText, char* responseText) {
    if (checkHandle(handle) != kOk) return kBadHandle;
    if (apduText == nullptr || responseText == nullptr) return kOutOfRange;
    std::size_t chars = std::strlen(apduText);
    if (chars / 2 > 0xFFFF - 3) return kOutOfRange;
    std::vector<unsigned char> apdu(chars / 2 + 1);
    StrToHex(apduText, static_cast<int>(chars), apdu.data());
    unsigned char response[kApduAnswerCapacity];
    int n = ICC_Reader_Application(handle, slot, static_cast<int>(chars / 2), apdu.data(), response);
    if (n < 0) return n;
    if (n >= 2 && response[n - 2] == 0x61) {
        // The card has more to say: fetch it with GET RESPONSE.
        const unsigned char getResponse[5] = {0x00, 0xC0, 0x00, 0x00, response[n - 1]};
        n = ICC_Reader_Application(handle, slot, 5, getResponse, response);
        if (n < 0) return 2 * n;
    }
    if (n == 0) {
        responseText[0] = '\0';
        return 0;
    }
    HexToStr(response, n, responseText);
    return 2 * n;
}

VOMEK_API int VOMEK_CALL ICC_Reader_PPS(int flag) {
    automaticPps = static_cast<std::uint8_t>(flag & 0xFF);
    return automaticPps;
}

VOMEK_API int VOMEK_CALL ICC_SetCpupara(int handle, int slot, unsigned char p1, unsigned char p2) {
    const Slot* s = findSlot(slot);
    std::uint8_t code = s && s->cpuParameters ? s->code : 0;
    return run(handle, kSetCpuParameters, {code, p1, p2});
}

VOMEK_API int VOMEK_CALL ICC_Reader_Auto(int handle, unsigned char mode) { return run(handle, kAuto, {mode}); }

// Also exported as ICC_PassSetKeyLen: the reader needs neither.
VOMEK_API int VOMEK_CALL ICC_Reader_ChangeSlot(int, int) { return 0; }
#ifdef _WIN32
#define CHANGE_SLOT_SYMBOL "ICC_Reader_ChangeSlot@8"  // as __stdcall decorates it
#else
#define CHANGE_SLOT_SYMBOL "ICC_Reader_ChangeSlot"
#endif
VOMEK_API int VOMEK_CALL ICC_PassSetKeyLen(int, int) __attribute__((alias(CHANGE_SLOT_SYMBOL), nothrow));

VOMEK_API int VOMEK_CALL ICC_PosBeep(int handle, unsigned char parameter) { return run(handle, kBeep, {parameter}); }

VOMEK_API int VOMEK_CALL ICC_Reader_ContatctInfo(int handle, unsigned char* out) {
    return readInformation(handle, 0x7F, out, kInformationCapacity);
}

VOMEK_API int VOMEK_CALL ICC_Reader_NoContatctInfo(int handle, unsigned char* out) {
    return readInformation(handle, 0x8F, out, kInformationCapacity);
}

}  // extern "C"
