// Fuzzes the contactless, memory-card and ID card exports with hostile
// device replies, as replies_fuzz.cpp does for the contact-card and device
// exports: every report the reader hands back is fuzz input, callers'
// buffers have exactly the sizes vomek.h documents (guarded), and results
// must agree with what the header promises.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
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

void atMost(int result, std::size_t capacity) {
    require(result <= static_cast<int>(capacity), "result beyond the documented size");
}

// Address and count drawn from one byte, reaching past every family's bounds.
int addressOf(std::uint8_t p) { return (p & 0x0F) * 137 - 8; }
int countOf(std::uint8_t p, int largest) { return p == 0xFF ? -1 : std::min((p >> 4) * (largest / 14 + 1), largest + 1); }

// Reads of the memory families: count bytes into a buffer of count bytes.
using MemoryRead = int(VOMEK_CALL*)(int, int, int, unsigned char*);
struct ReadRow {
    MemoryRead read;
    int largest;
};
const ReadRow kReads[] = {{ICC_Reader_4442_Read, 256},
                          {ICC_Reader_4428_Read, 1025},
                          {ICC_Reader_102_Read, 1025},
                          {ICC_Reader_1604_Read, VOMEK_1604_SIZE}};

using MemoryWrite = int(VOMEK_CALL*)(int, int, int, const unsigned char*);
struct WriteRow {
    MemoryWrite write;
    int largest;
};
const WriteRow kWrites[] = {{ICC_Reader_4442_Write, VOMEK_4442_WRITE_MAX},
                            {ICC_Reader_4442_WriteProtect, VOMEK_4442_PROTECT_WRITE_MAX},
                            {ICC_Reader_4428_Write, VOMEK_MEMORY_WRITE_MAX},
                            {ICC_Reader_4428_WriteProtect, VOMEK_MEMORY_WRITE_MAX},
                            {ICC_Reader_102_Write, VOMEK_MEMORY_WRITE_MAX},
                            {ICC_Reader_1604_Write, VOMEK_MEMORY_WRITE_MAX}};

using HandleOnly = int(VOMEK_CALL*)(int);
const HandleOnly kPlain[] = {PICC_Reader_SetTypeA,   PICC_Reader_SetTypeB,      PICC_Reader_Request,
                             PICC_Reader_ID_Request, PICC_Reader_ID_Select,     PICC_GetMoudleStatus,
                             ICC_Reader_4442_PowerOff, ICC_Reader_4442_ReadCount, ICC_Reader_4428_PowerOff,
                             ICC_Reader_4428_ReadCount, ICC_Reader_102_PowerOff, ICC_Reader_102_Personal,
                             ICC_Reader_102_PassCount, ICC_Reader_102_BrushPassCount, ICC_Reader_1604_PowerOff,
                             ICC_Reader_1604_Personal};

// Exports that fill one buffer of a documented size; some return its
// length, others 0 or the reader's status byte.
using Filling = int(VOMEK_CALL*)(int, unsigned char*);
struct FillRow {
    Filling fill;
    std::size_t capacity;
    bool returnsLength;
};
const FillRow kFills[] = {{PICC_Reader_anticoll, VOMEK_PICC_UID_MAX, false},
                          {PICC_Reader_PowerOnTypeA, VOMEK_PICC_ATS_MAX, true},
                          {PICC_Reader_PowerOnTypeB, VOMEK_PICC_ATS_MAX, true},
                          {PICC_Reader_M1Rest, VOMEK_PICC_REPLY_MAX, false},
                          {PICC_Reader_Inventory, VOMEK_PICC_REPLY_MAX, false},
                          {PICC_Reader_SystemInfor, VOMEK_PICC_REPLY_MAX, false},
                          {PICC_Reader_ID_Read, VOMEK_ID_REPLY_MAX, true},
                          {PICC_Reader_ID_ReadUID, VOMEK_ID_UID_MAX, true},
                          {PICC_Reader_IdCard, VOMEK_ID_INFO_MAX, false},
                          {PICC_Reader_ID_N, VOMEK_ID_INFO_MAX, true},
                          {ICC_Reader_4442_PowerOn, VOMEK_MEMORY_ATR_MAX, false},
                          {ICC_Reader_4428_PowerOn, VOMEK_MEMORY_ATR_MAX, false},
                          {ICC_Reader_102_PowerOn, VOMEK_MEMORY_ATR_MAX, false},
                          {ICC_Reader_1604_PowerOn, VOMEK_MEMORY_ATR_MAX, false}};

// The whole ID card read into outputs of their documented sizes.
void readIdCard(int h, std::uint8_t p) {
    Guarded name(VOMEK_ID_NAME_SIZE), sex(VOMEK_ID_SEX_SIZE), nation(VOMEK_ID_NATION_SIZE),
        birth(VOMEK_ID_DATE_SIZE), address(VOMEK_ID_ADDRESS_SIZE), number(VOMEK_ID_NUMBER_SIZE),
        authority(VOMEK_ID_AUTHORITY_SIZE), from(VOMEK_ID_DATE_SIZE), to(VOMEK_ID_DATE_SIZE),
        message(VOMEK_ID_MESSAGE_SIZE);
    int r;
    if (p % 3 == 0) {
        r = PICC_Reader_ReadIDMsg(h, nullptr, name.text(), sex.text(), nation.text(), birth.text(), address.text(),
                                  number.text(), authority.text(), from.text(), to.text(), message.text());
    } else if (p % 3 == 1) {
        r = PICC_Reader_ReadIDPhotoInfo(h, nullptr, name.text(), sex.text(), nation.text(), birth.text(),
                                        address.text(), number.text(), authority.text(), from.text(), to.text(),
                                        message.text());
    } else {
        Guarded record(VOMEK_ID_RECORD_SIZE), fingerprint(VOMEK_ID_FINGERPRINT_SIZE), photo(VOMEK_ID_PHOTO_SIZE);
        r = PICC_Reader_ID_ReadMsgEx(h, 1, nullptr, record.text(), nullptr, nullptr, fingerprint.bytes(),
                                     photo.bytes(), message.text());
        if (r == 0) require(record.terminated(), "ID record not ended inside its buffer");
    }
    require(r == 0 || r == -2 || r == -4 || r == -12, "ID card read result outside the documented set");
    if (r == 0)
        for (Guarded* g : {&name, &sex, &nation, &birth, &address, &number, &authority, &from, &to})
            require(g->terminated(), "ID card text not ended inside its buffer");
}

constexpr int kFixedCalls = 18;
constexpr int kCalls = kFixedCalls + static_cast<int>(std::size(kPlain) + std::size(kFills) + std::size(kReads) +
                                                      std::size(kWrites));

void call(int h, int e, std::uint8_t p) {
    static const unsigned char key[VOMEK_PICC_KEY_SIZE] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    static const unsigned char code[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    switch (e) {
    case 0: {
        std::vector<unsigned char> apdu = {0x00, 0xB0, 0x00, 0x00, p};
        apdu.resize(std::max<std::size_t>(5, p), 0x5A);
        Guarded answer(VOMEK_PICC_APDU_REPLY_MAX);
        const int r = PICC_Reader_Application(h, static_cast<int>(apdu.size()), apdu.data(), answer.bytes());
        if (r >= 0) require(r + 2 <= VOMEK_PICC_APDU_REPLY_MAX, "answer without room for its status words");
        break;
    }
    case 1: PICC_Reader_Authentication(h, p & 1, p); break;
    case 2: PICC_Reader_Authentication_Pass(h, p & 1, p, key); break;
    case 3: PICC_Reader_LoadKey(h, p & 1, p, key); break;
    case 4: {
        Guarded block(VOMEK_PICC_BLOCK_SIZE);
        PICC_Reader_Read(h, p, block.bytes());
        break;
    }
    case 5: {
        int value = 0;
        PICC_Reader_Readval(h, p, &value);
        break;
    }
    case 6: PICC_Reader_Increment(h, p, p * 1000 - 7); break;
    case 7: {
        Guarded out(VOMEK_PICC_REPLY_MAX);
        const unsigned char parameter[2] = {static_cast<unsigned char>(p & 1), p};
        if (p & 2) PICC_Reader_API(h, parameter, out.bytes());
        else PICC_Reader_DSFID(h, parameter, out.bytes());
        break;
    }
    case 8: {
        Guarded out(VOMEK_PICC_REPLY_MAX);
        if (p & 1) PICC_Reader_15693_Read(h, p, out.bytes());
        else PICC_Reader_LockDataBlock(h, p, out.bytes());
        break;
    }
    case 9: {
        Guarded out(VOMEK_ULTRALIGHT_READ_MAX);
        atMost(PICC_Ultralight_Read(h, p, out.bytes()), VOMEK_ULTRALIGHT_READ_MAX);
        break;
    }
    case 10: {
        int length = -1;
        Guarded data(VOMEK_EMULATION_DATA_MAX);
        if (PICC_CardEmulation_Read(h, p, &length, data.bytes()) == 0)
            require(length >= 0 && length <= VOMEK_EMULATION_DATA_MAX, "emulation length beyond its buffer");
        break;
    }
    case 11: {
        // The 4442's map covers 32 bytes, the 4428's 1024.
        const bool small = p & 1;
        const int start = small ? p % 40 : addressOf(p);
        const int count = small ? (p >> 3) % 34 : countOf(p, 1024);
        Guarded out(static_cast<std::size_t>(std::max(count, 0)));
        (small ? ICC_Reader_4442_ReadProtect : ICC_Reader_4428_ReadProtect)(h, start, count, out.bytes());
        break;
    }
    case 12: {
        const int count = countOf(p, VOMEK_24C_READ_MAX);
        Guarded out(static_cast<std::size_t>(std::max(count, 0)));
        const int r = ICC_Reader_24c_Read(h, addressOf(p), count, out.bytes(), p);
        atMost(r, static_cast<std::size_t>(std::max(count, 0)));
        break;
    }
    case 13: {
        const int count = countOf(p, VOMEK_24C_WRITE_MAX);
        std::vector<unsigned char> data(static_cast<std::size_t>(std::max(count, 0)) + 1, 0x42);
        ICC_Reader_24c_Write(h, addressOf(p), count, data.data(), p);
        break;
    }
    case 14: {
        Guarded out(VOMEK_MEMORY_ATR_MAX);
        ICC_Reader_24c_PowerOn(h, out.bytes(), p);
        break;
    }
    case 15:
        if (p & 1) ICC_Reader_102_Change(h, code);
        else ICC_Reader_1604_Change(h, p % 6, code);
        break;
    case 16:
        if (p & 1) ICC_Reader_1604_PassCount(h, p % 3);
        else ICC_Reader_1604_BrushPassCount(h, p % 6);
        break;
    case 17: readIdCard(h, p); break;
    default: {
        std::size_t i = static_cast<std::size_t>(e - kFixedCalls);
        if (i < std::size(kPlain)) {
            kPlain[i](h);
            break;
        }
        i -= std::size(kPlain);
        if (i < std::size(kFills)) {
            Guarded out(kFills[i].capacity);
            const int r = kFills[i].fill(h, out.bytes());
            if (kFills[i].returnsLength) atMost(r, kFills[i].capacity);
            break;
        }
        i -= std::size(kFills);
        if (i < std::size(kReads)) {
            const int count = countOf(p, kReads[i].largest);
            Guarded out(static_cast<std::size_t>(std::max(count, 0)));
            kReads[i].read(h, addressOf(p), count, out.bytes());
            break;
        }
        i -= std::size(kReads);
        const int count = countOf(p, kWrites[i].largest);
        std::vector<unsigned char> data(static_cast<std::size_t>(std::max(count, 0)) + 1, 0x42);
        kWrites[i].write(h, addressOf(p), count, data.data());
        break;
    }
    }
}

platform::VirtualClock virtualClock;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const std::size_t calls = data[0] % 4 + 1;
    const std::size_t script = 1 + 2 * calls;
    if (size < script) return 0;
    fuzzing::FuzzHid device(data + script, size - script);
    platform::setClock(&virtualClock);
    platform::setHidBackend(&device);
    vomek::forgetAllHandles();
    ICC_Reader_PPS(0);
    const int h = ICC_Reader_Open("USB1");
    if (h > 0)
        for (std::size_t i = 0; i < calls; ++i) call(h, data[1 + 2 * i] % kCalls, data[2 + 2 * i]);
    platform::setHidBackend(nullptr);
    platform::setClock(nullptr);
    return 0;
}
