// Contact cards and SAM slots: power on and off, APDU exchange, PPS, slot
// information.
#include <atomic>
#include <cstring>
#include <vector>

#include "platform/bytes.h"
#include "platform/clock.h"
#include "reader/boundary.h"
#include "reader/command.h"
#include "reader/contact.h"
#include "reader/device.h"
#include "reader/hextext.h"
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
    {0x15, 0x12, 0x92, false}, {0x16, 0x13, 0x93, false}, {0x17, 0x14, 0x94, false},
    {0x18, 0x15, 0x00, false},  // SAM 8 has no code for the power-on that keeps the field
};

// Slots outside the table leave the slot code 0.
const Slot* findSlot(int slot) {
    for (const Slot& s : kSlots)
        if (s.caller == (slot & 0xFF)) return &s;
    return nullptr;
}

// The byte after the slot code of a power-on: which reset.
constexpr std::uint8_t kColdReset = 0x13;
constexpr std::uint8_t kWarmReset = 0x40;
// The byte between the slot code and the APDU of an exchange.
constexpr std::uint8_t kApduLead = 0x00;
// The length field counts code, slot code and that byte besides the APDU.
constexpr int kMaxApdu = 0xFFFF - 3;
// Power-on and power-off switch the contactless field off first and give it
// this long to fall.
constexpr std::uint32_t kFieldOffBeforePowerOnMs = 70;
constexpr std::uint32_t kFieldOffBeforePowerOffMs = 60;
// A card whose answer ends 61 xx holds xx more bytes for GET RESPONSE.
constexpr std::uint8_t kMoreData = 0x61;
constexpr std::size_t kPpsAnswerCapacity = 20;

std::atomic<std::uint8_t> automaticPps{0};

}  // namespace

std::uint8_t slotCode(int slot) {
    const Slot* s = findSlot(slot);
    return s ? s->code : 0;
}

int exchangeApdu(const Link& handle, Cmd cmd, int slot, int n, const std::uint8_t* apdu, Output out) {
    if (n < 0 || n > kMaxApdu || (n > 0 && apdu == nullptr) || out.capacity() == 0) return VOMEK_E_OUT_OF_RANGE;
    std::vector<std::uint8_t> params{slotCode(slot), kApduLead};
    platform::appendBytes(params, apdu, apdu + n);
    return run(handle, cmd, params, out);
}

// Protocol and parameters selection after a reset, from TA1 of the answer.
// VOMEK_E_PPS_REFUSED when the card refuses the speed, VOMEK_OK otherwise.
static int selectProtocolParameters(const Link& handle, int slot, const std::uint8_t* atr, int n) {
    if (n < 3) return VOMEK_OK;
    std::uint8_t t0 = atr[1];
    if ((t0 & 0x0F) == 0 || !(t0 & 0x10)) return VOMEK_OK;
    std::uint8_t ta1 = atr[2];
    const std::uint8_t request[4] = {0xFF, 0x10, ta1, static_cast<std::uint8_t>(ta1 ^ 0xEF)};
    std::uint8_t response[kPpsAnswerCapacity] = {};
    auto sendPps = [&] { exchangeApdu(handle, Cmd::Apdu, slot, 4, request, Output(response, sizeof response)); };
    auto setSlotParameters = [&] { run(handle, Cmd::SetSlotParameters, {slotCode(slot), 0x00, ta1}); };

    if (t0 & 0x80) {
        int td1At = 3 + ((t0 & 0x20) ? 1 : 0) + ((t0 & 0x40) ? 1 : 0);
        if (td1At >= n) return VOMEK_OK;
        std::uint8_t td1 = atr[td1At];
        if (td1 & 0x10) {
            // Specific mode: the card fixed its parameters.
            if (td1At + 1 >= n) return VOMEK_OK;
            std::uint8_t ta2 = atr[td1At + 1];
            if (!(ta2 & 0x10) && ((ta1 >> 4) == 0x1 || (ta1 >> 4) == 0x9)) setSlotParameters();
            return VOMEK_OK;
        }
        // The card's answer to the request is not judged here.
        sendPps();
        setSlotParameters();
        return VOMEK_OK;
    }
    sendPps();
    std::uint8_t di = ta1 & 0x0F;
    bool demanding = di == 2 || di == 3 || di == 4 || di == 8;
    if (demanding && response[0] != 0xFF && (response[1] & 0x0F) != 0) return VOMEK_E_PPS_REFUSED;
    setSlotParameters();
    return VOMEK_OK;
}

int powerOn(const Link& handle, int slot, std::uint8_t* atr, PowerOn kind) {
    if (kind != PowerOn::ColdKeepField) {
        switchField(handle, kFieldOff);
        platform::sleepMs(kFieldOffBeforePowerOnMs);
    }
    const Slot* s = findSlot(slot);
    std::uint8_t code = s ? (kind == PowerOn::ColdKeepField ? s->rawCode : s->code) : 0;
    Cmd cmd = kind == PowerOn::Warm ? Cmd::WarmPowerOn : kind == PowerOn::Cold ? Cmd::ColdPowerOn : Cmd::ColdPowerOnKeepField;
    std::uint8_t answer[VOMEK_ATR_MAX];
    int n = run(handle, cmd, {code, kind == PowerOn::Warm ? kWarmReset : kColdReset}, Output(answer, sizeof answer));
    if (n < 0) return n;
    if (atr != nullptr && n > 0) std::memcpy(atr, answer, static_cast<std::size_t>(n));
    if (automaticPps != 0 && selectProtocolParameters(handle, slot, answer, n) == VOMEK_E_PPS_REFUSED)
        return VOMEK_E_PPS_REFUSED;
    return n;
}

int powerOff(const Link& handle, int slot) {
    switchField(handle, kFieldOff);
    platform::sleepMs(kFieldOffBeforePowerOffMs);
    return run(handle, Cmd::PowerOff, {slotCode(slot)});
}

namespace {

int exchangeApdu(int handle, Cmd cmd, int slot, int n, const std::uint8_t* apdu, Output out) {
    if (checkHandle(handle) != VOMEK_OK) return VOMEK_E_BAD_HANDLE;
    return exchangeApdu(linkOf(handle), cmd, slot, n, apdu, out);
}

int powerOn(int handle, int slot, std::uint8_t* atr, PowerOn kind) {
    if (checkHandle(handle) != VOMEK_OK) return VOMEK_E_BAD_HANDLE;
    return powerOn(linkOf(handle), slot, atr, kind);
}

// Warm reset first; a cold one when that gives no answer.
int powerOnEither(int handle, int slot, std::uint8_t* atr) {
    int r = powerOn(handle, slot, atr, PowerOn::Warm);
    return r > 0 ? r : powerOn(handle, slot, atr, PowerOn::Cold);
}

int powerOnHex(int handle, int slot, char* text) {
    std::uint8_t atr[VOMEK_ATR_MAX];
    int r = powerOnEither(handle, slot, atr);
    if (r > 0 && text != nullptr) writeHex(atr, static_cast<std::size_t>(r), text);
    return r;
}

int slotStatus(int handle, int slot) {
    std::uint8_t atr[VOMEK_ATR_MAX];
    return powerOn(handle, slot, atr, PowerOn::Cold) < 0 ? VOMEK_E_SLOT_NOT_POWERED : VOMEK_OK;
}

int powerOff(int handle, int slot) {
    if (checkHandle(handle) != VOMEK_OK) return VOMEK_E_BAD_HANDLE;
    return powerOff(linkOf(handle), slot);
}

int exchangeHex(int handle, int slot, const char* apduText, char* responseText) {
    if (checkHandle(handle) != VOMEK_OK) return VOMEK_E_BAD_HANDLE;
    if (apduText == nullptr || responseText == nullptr) return VOMEK_E_OUT_OF_RANGE;
    std::size_t chars = std::strlen(apduText);
    if (chars / 2 > static_cast<std::size_t>(kMaxApdu)) return VOMEK_E_OUT_OF_RANGE;
    std::vector<std::uint8_t> apdu(chars / 2 + 1);
    readHexLeniently(apduText, chars, apdu.data());
    std::uint8_t response[VOMEK_APDU_REPLY_MAX];
    const Output answer(response, sizeof response);
    int n = exchangeApdu(handle, Cmd::Apdu, slot, static_cast<int>(chars / 2), apdu.data(), answer);
    if (n < 0) return n;
    if (n >= 2 && response[n - 2] == kMoreData) {
        const std::uint8_t getResponse[5] = {0x00, 0xC0, 0x00, 0x00, response[n - 1]};
        n = exchangeApdu(handle, Cmd::Apdu, slot, 5, getResponse, answer);
        // Its error comes back doubled, as the character count would be.
        if (n < 0) return 2 * n;
    }
    writeHex(response, static_cast<std::size_t>(n), responseText);
    return 2 * n;
}

int setCpuParameters(int handle, int slot, std::uint8_t p1, std::uint8_t p2) {
    const Slot* s = findSlot(slot);
    std::uint8_t code = s && s->cpuParameters ? s->code : 0;
    return run(handle, Cmd::SetCpuParameters, {code, p1, p2});
}

int readInformation(int handle, Cmd cmd, std::uint8_t* out) {
    if (checkHandle(handle) != VOMEK_OK) return VOMEK_E_BAD_HANDLE;
    if (out == nullptr) return VOMEK_E_OUT_OF_RANGE;
    return run(handle, cmd, {}, Output(out, VOMEK_INFO_MAX));
}

}  // namespace
}  // namespace vomek

using namespace vomek;

extern "C" {

VOMEK_API int VOMEK_CALL ICC_Reader_pre_PowerOn(int handle, int slot, unsigned char* atr) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return powerOn(handle, slot, atr, PowerOn::Cold); });
}

VOMEK_API int VOMEK_CALL ICC_Reader_Zpre_PowerOn(int handle, int slot, unsigned char* atr) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return powerOn(handle, slot, atr, PowerOn::ColdKeepField); });
}

VOMEK_API int VOMEK_CALL ICC_Reader_hot_PowerOn(int handle, int slot, unsigned char* atr) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return powerOn(handle, slot, atr, PowerOn::Warm); });
}

VOMEK_API int VOMEK_CALL ICC_Reader_PowerOn(int handle, int slot, unsigned char* atr) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return powerOnEither(handle, slot, atr); });
}

VOMEK_API int VOMEK_CALL ICC_Reader_PowerOnHEX(int handle, int slot, char* atrText) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return powerOnHex(handle, slot, atrText); });
}

VOMEK_API int VOMEK_CALL ICC_Reader_PowerOff(int handle, int slot) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return powerOff(handle, slot); });
}

VOMEK_API int VOMEK_CALL ICC_Reader_GetStatus(int handle, int slot) noexcept {
    return serialised(VOMEK_E_SLOT_NOT_POWERED, [&] { return slotStatus(handle, slot); });
}

VOMEK_API int VOMEK_CALL ICC_Reader_Application(int handle, int slot, int length, const unsigned char* apdu,
                                                unsigned char* response) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] {
        return exchangeApdu(handle, Cmd::Apdu, slot, length, apdu, Output(response, VOMEK_APDU_REPLY_MAX));
    });
}

VOMEK_API int VOMEK_CALL ICC_Reader_LongApplication(int handle, int slot, int length, const unsigned char* apdu,
                                                    unsigned char* response) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] {
        return exchangeApdu(handle, Cmd::LongApdu, slot, length, apdu, Output(response, VOMEK_LONG_APDU_REPLY_MAX));
    });
}

VOMEK_API int VOMEK_CALL ICC_Reader_ApplicationHEX(int handle, int slot, const char* apduText,
                                                   char* responseText) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return exchangeHex(handle, slot, apduText, responseText); });
}

VOMEK_API int VOMEK_CALL ICC_Reader_PPS(int flag) noexcept {
    const std::uint8_t on = static_cast<std::uint8_t>(flag & 0xFF);
    automaticPps = on;
    return on;
}

VOMEK_API int VOMEK_CALL ICC_SetCpupara(int handle, int slot, unsigned char p1, unsigned char p2) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return setCpuParameters(handle, slot, p1, p2); });
}

VOMEK_API int VOMEK_CALL ICC_Reader_Auto(int handle, unsigned char mode) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return run(handle, Cmd::Auto, {mode}); });
}

// Also exported as ICC_PassSetKeyLen: the reader needs neither.
VOMEK_API int VOMEK_CALL ICC_Reader_ChangeSlot(int, int) noexcept { return VOMEK_OK; }
#ifdef _WIN32
#define CHANGE_SLOT_SYMBOL "ICC_Reader_ChangeSlot@8"  // as __stdcall decorates it
#else
#define CHANGE_SLOT_SYMBOL "ICC_Reader_ChangeSlot"
#endif
VOMEK_API int VOMEK_CALL ICC_PassSetKeyLen(int, int) noexcept __attribute__((alias(CHANGE_SLOT_SYMBOL)));

VOMEK_API int VOMEK_CALL ICC_PosBeep(int handle, unsigned char parameter) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return run(handle, Cmd::Beep, {parameter}); });
}

VOMEK_API int VOMEK_CALL ICC_Reader_ContatctInfo(int handle, unsigned char* out) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return readInformation(handle, Cmd::ContactInfo, out); });
}

VOMEK_API int VOMEK_CALL ICC_Reader_NoContatctInfo(int handle, unsigned char* out) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return readInformation(handle, Cmd::ContactlessInfo, out); });
}

}  // extern "C"
