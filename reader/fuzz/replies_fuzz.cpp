// Fuzzes the reader library with hostile device replies: every report the
// reader hands back is fuzz input (fuzz_hid.h). The input starts with a few
// calls, each an export and one parameter byte; the rest are the replies.
// Callers' buffers have exactly the sizes vomek.h documents, guarded
// (guarded.h), and every result must agree with what landed in them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/clock.h"
#include "reader/device.h"
#include "reader/fuzz/fault.h"
#include "reader/fuzz/fuzz_hid.h"
#include "reader/fuzz/guarded.h"
#include "reader/vomek.h"

namespace {

using fuzzing::Guarded;
using fuzzing::require;

// The sizes vomek.h documents for callers' buffers.
constexpr std::size_t kAtr = VOMEK_ATR_MAX;
constexpr std::size_t kAtrText = VOMEK_ATR_TEXT_MAX;
constexpr std::size_t kApduAnswer = VOMEK_APDU_REPLY_MAX;
constexpr std::size_t kLongApduAnswer = VOMEK_LONG_APDU_REPLY_MAX;
constexpr std::size_t kApduAnswerText = VOMEK_APDU_TEXT_MAX;
constexpr std::size_t kInformation = VOMEK_INFO_MAX;
constexpr std::size_t kEntered = VOMEK_PIN_DATA_MAX;
constexpr std::size_t kDeviceId = VOMEK_DEVICE_ID_MAX;
constexpr std::size_t kVersionText = VOMEK_VERSION_TEXT_SIZE;
constexpr std::size_t kChipSerial = VOMEK_CSN_MAX;
constexpr std::size_t kSerialText = VOMEK_SN_TEXT_SIZE;
constexpr std::size_t kCardRead = VOMEK_CARD_READ_MAX;
constexpr std::size_t kLibraryInfo = VOMEK_LIBINFO_SIZE;

// Call parameters drawn from one byte.
int slotOf(std::uint8_t p) {
    static const int slots[] = {1, 2, 17, 18, 24, 0, 99};
    return slots[p % (sizeof slots / sizeof slots[0])];
}

// An APDU of p bytes (frames of more than one report from 24 bytes on).
std::vector<unsigned char> apduOf(std::uint8_t p) {
    std::vector<unsigned char> a = {0x00, 0xB0, 0x00, 0x00, p};
    a.resize(p < 5 ? 5 : p, 0x5A);
    return a;
}

std::size_t textLength(Guarded& g) { return std::strlen(g.text()); }

// Calls export number `e` (0 .. kExports - 1) with parameter p.
constexpr int kExports = 44;
void call(int h, int e, std::uint8_t p) {
    switch (e) {
    case 0: case 1: case 2: case 3: {
        using PowerOn = int (*)(int, int, unsigned char*);
        static const PowerOn forms[] = {ICC_Reader_pre_PowerOn, ICC_Reader_Zpre_PowerOn, ICC_Reader_hot_PowerOn,
                                        ICC_Reader_PowerOn};
        Guarded atr(kAtr);
        require(forms[e](h, slotOf(p), atr.bytes()) <= static_cast<int>(kAtr), "result beyond the documented size");
        break;
    }
    case 4: {
        Guarded text(kAtrText, '#');
        text.bytes()[kAtrText - 1] = 0;
        const int r = ICC_Reader_PowerOnHEX(h, slotOf(p), text.text());
        require(r <= static_cast<int>(kAtr), "result beyond the documented size");
        if (r > 0) require(textLength(text) == 2 * static_cast<std::size_t>(r), "hex text of another length than the answer");
        break;
    }
    case 5: ICC_Reader_PowerOff(h, slotOf(p)); break;
    case 6: ICC_Reader_GetStatus(h, slotOf(p)); break;
    case 7: case 8: {
        const bool extended = e == 8;
        const std::size_t capacity = extended ? kLongApduAnswer : kApduAnswer;
        const std::vector<unsigned char> apdu = apduOf(p);
        Guarded answer(capacity);
        const int r = (extended ? ICC_Reader_LongApplication : ICC_Reader_Application)(
            h, slotOf(p), static_cast<int>(apdu.size()), apdu.data(), answer.bytes());
        require(r <= static_cast<int>(capacity), "result beyond the documented size");
        break;
    }
    case 9: {
        static const char* const commands[] = {"0084000008", "00A40000020015", "00B0950000", "00C0000010", "",
                                               "0"};
        Guarded text(kApduAnswerText, '#');
        text.bytes()[kApduAnswerText - 1] = 0;
        const int r = ICC_Reader_ApplicationHEX(h, slotOf(p), commands[p % 6], text.text());
        require(r <= static_cast<int>(2 * kApduAnswer), "result beyond the documented size");
        if (r > 0) require(textLength(text) == static_cast<std::size_t>(r), "hex text of another length than the answer");
        break;
    }
    case 10: ICC_Reader_PPS(p & 1); break;
    case 11: ICC_SetCpupara(h, slotOf(p), p, 0x11); break;
    case 12: ICC_Reader_Auto(h, p); break;
    case 13: ICC_PosBeep(h, p); break;
    case 14: case 15: {
        Guarded out(kInformation);
        const int r = (e == 14 ? ICC_Reader_ContatctInfo : ICC_Reader_NoContatctInfo)(h, out.bytes());
        require(r <= static_cast<int>(kInformation), "result beyond the documented size");
        break;
    }
    case 16: {
        Guarded length(1), data(kEntered);
        ICC_GetInputPass(h, p, length.bytes(), 1, 0, data.bytes());
        break;
    }
    case 17: {
        Guarded length(1), block(12, 0x33), data(kEntered);
        ICC_GetInputPassID(h, p, length.bytes(), 1, 0, block.bytes(), data.bytes());
        break;
    }
    case 18: {
        Guarded key(1);
        ICC_GetInputPass_UP(h, p, key.bytes());
        break;
    }
    case 19: ICC_PassSetDES(h, p); break;
    case 20: {
        const unsigned int id = 0x20240517u + p;
        ICC_PassSetDevID(h, &id);
        break;
    }
    case 21: {
        Guarded out(kDeviceId);
        require(ICC_PassGetDevID(h, out.bytes()) <= 0xFF, "result beyond the documented size");
        break;
    }
    case 22: {
        std::vector<char> text(p % 30 + 1, 'A');
        text.back() = 0;
        ICC_DispInfo(h, p, 1, text.data());
        break;
    }
    case 23: ICC_DispSound(h, p, 1); break;
    case 24: ICC_CtlLight(h); break;
    case 25: ICC_ChangeLight(h, p); break;
    case 26: case 27: {
        Guarded out(kVersionText, '#');
        const int r = (e == 26 ? ICC_Reader_GetDeviceVersion : ICC_Reader_GetKeybordVersion)(h, out.text());
        require(r < static_cast<int>(kVersionText), "result beyond the documented size");
        if (r >= 0) require(out.bytes()[r] == 0, "version text not ended at its length");
        break;
    }
    case 28: {
        Guarded out(kChipSerial);
        require(ICC_Reader_GetDeviceCSN(h, out.bytes()) <= 0xFF, "result beyond the documented size");
        break;
    }
    case 29: {
        Guarded out(kSerialText, '#');
        const int r = ICC_Reader_GetDeviceSN(h, out.text());
        require(r <= 0xFF, "result beyond the documented size");
        break;
    }
    case 30: case 31: {
        // 0 to 1026: one past the largest length accepted.
        const int length = std::min(p * 4 + (p & 7), 1026);
        Guarded out(static_cast<std::size_t>(length));
        const int r = (e == 30 ? ICC_Reader_ReadEEPROM : ICC_Reader_ReadFlash)(h, p, length, out.bytes());
        require(r <= length, "result beyond the documented size");
        break;
    }
    case 32: case 33: {
        std::vector<unsigned char> data(p, 0x42);
        (e == 32 ? ICC_Reader_WriteEEPROM : ICC_Reader_WriteFlash)(h, p, p, data.data());
        break;
    }
    case 34: ICC_Reader_EnterDFU(h); break;
    case 35: ICC_Reader_LeaveDFU(h); break;
    case 36: ICC_Machine_Reset(h); break;
    case 37: ICC_Reader_SetDeviceReadMode(h, p); break;
    case 38: ICC_Reader_SetMagCardMode(h, p % 3, 1, 2, 3); break;
    case 39: {
        int mode = -1;
        unsigned short p1 = 0, p2 = 0, p3 = 0;
        ICC_Reader_GetMagCardMode(h, &mode, &p1, &p2, &p3);
        require(mode >= -1 && mode <= 2, "magnetic-card mode out of range");
        break;
    }
    case 40: {
        Guarded length(1), data(kCardRead);
        Rcard(h, p % 4, p % 6, length.bytes(), data.bytes());
        break;
    }
    case 41: PICC_Reader_RFControl(h, p); break;
    case 42: {
        Guarded out(kLibraryInfo);
        ICC_Reader_Libinfo(out.text());
        require(out.terminated(), "library text not ended inside its buffer");
        break;
    }
    // The pace of the calls after it, in and out of range.
    case 43: ICC_Reader_SetPolling(p % 128 - 8, p); break;
    }
}

platform::VirtualClock clock;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const std::size_t calls = data[0] % 4 + 1;
    const std::size_t script = 1 + 2 * calls;
    if (size < script) return 0;
    fuzzing::FuzzHid device(data + script, size - script);
    platform::setClock(&clock);
    platform::setHidBackend(&device);
    vomek::forgetAllHandles();
    ICC_Reader_PPS(0);
    ICC_Reader_SetPolling(100, 200);
    const int h = ICC_Reader_Open("USB1");
    if (h > 0)
        for (std::size_t i = 0; i < calls; ++i) call(h, data[1 + 2 * i] % kExports, data[2 + 2 * i]);
    platform::setHidBackend(nullptr);
    platform::setClock(nullptr);
    return 0;
}
