// Memory cards of the 102 and 1604 families: zones guarded by a security
// code, erase keys and flag bytes at fixed addresses. Besides one command
// row per export, the operations on codes, keys, flags and attempt counters
// are made of reads and writes of those fixed bytes.
#include "reader/boundary.h"
#include "reader/memory_cards.h"
#include "reader/vomek.h"

namespace vomek {
namespace {

using memory::Fields;

constexpr Fields k102Read{2, 2, 1024, 1025};
constexpr Fields kZoneWrite{2, 2, 0xFFFF, VOMEK_MEMORY_WRITE_MAX};
constexpr std::size_t kCode = 2;

// An attempt counter loses one bit per wrong presentation; anything but
// these values leaves no attempt.
struct CounterValue {
    std::uint8_t byte;
    int left102;
    int left1604;
};
constexpr CounterValue kAttemptCounter[] = {
    {0xFF, 4, 8}, {0x7F, 3, 7}, {0x3F, 2, 6}, {0x1F, 1, 5}, {0x0F, 0, 4}, {0x07, 0, 3}, {0x03, 0, 2}, {0x01, 0, 1},
};

int attemptsLeft(std::uint8_t byte, int CounterValue::*family) {
    for (const CounterValue& v : kAttemptCounter)
        if (v.byte == byte) return v.*family;
    return 0;
}

// ---- 102 ---------------------------------------------------------------------

constexpr int k102SecurityCode = 10;
constexpr int k102AttemptCounter = 12;
constexpr int k102AttemptCounterBytes = 2;  // the first byte is judged
constexpr int k102EraseCounter = 160;
constexpr int k102EraseCounterBytes = 16;

struct Zone102 {
    int flag;
    int eraseKey;
    int eraseKeyBytes;
};
// Zones 1 and 2 (types 1 and 2).
constexpr Zone102 k102Zones[] = {{22, 86, 6}, {92, 156, 4}};

const Zone102* zone102(int type) { return type == 1 || type == 2 ? &k102Zones[type - 1] : nullptr; }

// ---- 1604 --------------------------------------------------------------------

constexpr int kNone = -1;
// Bytes 0..2047 in transfers of at most this many bytes each.
constexpr int k1604Transfer = 1000;

// Type 0 is the card's security code, types 1..4 the zones. Zones 2..4
// lay out code, erase key, erase counter and flag alike, which puts zone
// 4's code at 1744 (1749 is its flag byte).
struct Zone1604 {
    int code;
    int attemptCounter;
    int eraseKey;
    int eraseCounter;
    int flag;
};
constexpr Zone1604 k1604Zones[] = {
    {10, 12, kNone, kNone, kNone},
    {21, 23, 24, 26, 27},
    {1222, kNone, 1224, 1226, 1227},
    {1483, kNone, 1485, 1487, 1488},
    {1744, kNone, 1746, 1748, 1749},
};

// The address of one of a zone's bytes, or kNone when the type has none.
int zoneByte(int type, int Zone1604::*item) {
    if (type < 0 || type > 4) return kNone;
    return k1604Zones[type].*item;
}

int read1604(int handle, int address, int count, std::uint8_t* out) {
    if (int r = checkCall(handle, {out})) return r;
    if (address < 0 || address >= VOMEK_1604_SIZE || count < 0 || count > VOMEK_1604_SIZE - address)
        return VOMEK_E_OUT_OF_RANGE;
    // One transfer at least, as for a read of nothing on any family.
    int done = 0;
    do {
        const int chunk = count - done < k1604Transfer ? count - done : k1604Transfer;
        int r = memory::read(handle, Cmd::Read1604, Fields{2, 2, VOMEK_1604_SIZE - 1, k1604Transfer}, address + done,
                             chunk, out + done);
        if (r != VOMEK_OK) return r;
        done += chunk;
    } while (done < count);
    return VOMEK_OK;
}

// ---- The operations made of reads and writes ---------------------------------

struct Steps {
    int (*read)(int handle, int address, int count, std::uint8_t* out);
    Cmd write;
};

int read102(int handle, int address, int count, std::uint8_t* out) {
    return memory::read(handle, Cmd::Read102, k102Read, address, count, out);
}

constexpr Steps k102Steps{read102, Cmd::Write102};
constexpr Steps k1604Steps{read1604, Cmd::Write1604};

int writeStep(int handle, const Steps& card, int address, int count, const std::uint8_t* data) {
    if (count > 0 && data == nullptr) return VOMEK_E_OUT_OF_RANGE;
    int r = memory::write(handle, card.write, kZoneWrite, address, count, data);
    return r == VOMEK_OK ? VOMEK_OK : VOMEK_E_MEMORY_STEP;
}

// One byte read; false when the read failed.
bool readByte(int handle, const Steps& card, int address, std::uint8_t& byte) {
    return card.read(handle, address, 1, &byte) == VOMEK_OK;
}

// Clears the read (low) or write (high) four bits of a flag byte: the same
// as writing the byte back as two hex digits with one of them made '0'.
constexpr std::uint8_t kKeepAfterClearRead = 0xF0;
constexpr std::uint8_t kKeepAfterClearWrite = 0x0F;

int clearFlag(int handle, const Steps& card, int address, std::uint8_t keep) {
    std::uint8_t flag = 0;
    if (!readByte(handle, card, address, flag)) return VOMEK_E_MEMORY_STEP;
    flag &= keep;
    return writeStep(handle, card, address, 1, &flag);
}

int counterAt(int handle, const Steps& card, int address, int bytes, int CounterValue::*family) {
    std::uint8_t counter[k102AttemptCounterBytes];
    if (card.read(handle, address, bytes, counter) != VOMEK_OK) return VOMEK_E_MEMORY_STEP;
    return attemptsLeft(counter[0], family);
}

// The operations of one type: a rejected handle first, then nothing at all
// for a type without that byte.
template <typename Step>
int forType(int handle, int address, Step step) {
    if (int r = checkCall(handle)) return r;
    return address == kNone ? VOMEK_OK : step(address);
}

int change102Key(int handle, int type, const std::uint8_t* key) {
    const Zone102* z = zone102(type);
    return forType(handle, z ? z->eraseKey : kNone,
                   [&](int at) { return writeStep(handle, k102Steps, at, z->eraseKeyBytes, key); });
}

int clear102Flag(int handle, int type, std::uint8_t keep) {
    const Zone102* z = zone102(type);
    return forType(handle, z ? z->flag : kNone, [&](int at) { return clearFlag(handle, k102Steps, at, keep); });
}

int eraseCounterSum102(int handle) {
    if (int r = checkCall(handle)) return r;
    std::uint8_t counter[k102EraseCounterBytes];
    if (read102(handle, k102EraseCounter, k102EraseCounterBytes, counter) != VOMEK_OK) return VOMEK_E_MEMORY_STEP;
    int sum = 0;
    for (std::uint8_t b : counter) sum += b;
    return sum;
}

int change1604(int handle, int type, int Zone1604::*item, const std::uint8_t* bytes) {
    return forType(handle, zoneByte(type, item), [&](int at) { return writeStep(handle, k1604Steps, at, kCode, bytes); });
}

int clear1604Flag(int handle, int type, std::uint8_t keep) {
    return forType(handle, zoneByte(type, &Zone1604::flag), [&](int at) { return clearFlag(handle, k1604Steps, at, keep); });
}

int counter1604(int handle, int type, int Zone1604::*item) {
    return forType(handle, zoneByte(type, item),
                   [&](int at) { return counterAt(handle, k1604Steps, at, 1, &CounterValue::left1604); });
}

}  // namespace
}  // namespace vomek

using namespace vomek;

extern "C" {

// ---- 102 ----------------------------------------------------------------------

VOMEK_API int VOMEK_CALL ICC_Reader_102_PowerOn(int handle, unsigned char* out) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] {
        if (int r = checkCall(handle, {out})) return r;
        return run(handle, Cmd::PowerOn102, {}, Output(out, VOMEK_MEMORY_ATR_MAX));
    });
}

VOMEK_API int VOMEK_CALL ICC_Reader_102_PowerOff(int handle) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return run(handle, Cmd::PowerOff102); });
}

VOMEK_API int VOMEK_CALL ICC_Reader_102_Read(int handle, int address, int count, unsigned char* out) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return read102(handle, address, count, out); });
}

VOMEK_API int VOMEK_CALL ICC_Reader_102_Write(int handle, int address, int count, const unsigned char* data) noexcept {
    return serialised(VOMEK_E_TRANSFER,
                      [&] { return memory::write(handle, Cmd::Write102, kZoneWrite, address, count, data); });
}

VOMEK_API int VOMEK_CALL ICC_Reader_102_BrushCard(int handle, int address, int count) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return memory::erase(handle, Cmd::Erase102, address, count); });
}

VOMEK_API int VOMEK_CALL ICC_Reader_102_Verify(int handle, const unsigned char* code) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return memory::present(handle, Cmd::Verify102, {}, code, kCode); });
}

VOMEK_API int VOMEK_CALL ICC_Reader_102_VerifyBrush(int handle, unsigned char zone, const unsigned char* key) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return memory::present(handle, Cmd::VerifyEraseKey, {zone}, key, kCode); });
}

VOMEK_API int VOMEK_CALL ICC_Reader_102_Imitate(int handle, unsigned char mode) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return run(handle, Cmd::Imitate102, {mode}); });
}

VOMEK_API int VOMEK_CALL ICC_Reader_102_Personal(int handle) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return run(handle, Cmd::Personalise102); });
}

VOMEK_API int VOMEK_CALL ICC_Reader_102_Change(int handle, const unsigned char* code) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] {
        return forType(handle, k102SecurityCode, [&](int at) { return writeStep(handle, k102Steps, at, kCode, code); });
    });
}

VOMEK_API int VOMEK_CALL ICC_Reader_102_ChangeBrushKey(int handle, int type, int, const unsigned char* key) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return change102Key(handle, type, key); });
}

VOMEK_API int VOMEK_CALL ICC_Reader_102_ClearRead(int handle, int type) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return clear102Flag(handle, type, kKeepAfterClearRead); });
}

VOMEK_API int VOMEK_CALL ICC_Reader_102_ClearWrite(int handle, int type) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return clear102Flag(handle, type, kKeepAfterClearWrite); });
}

VOMEK_API int VOMEK_CALL ICC_Reader_102_PassCount(int handle) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] {
        return forType(handle, k102AttemptCounter, [&](int at) {
            return counterAt(handle, k102Steps, at, k102AttemptCounterBytes, &CounterValue::left102);
        });
    });
}

VOMEK_API int VOMEK_CALL ICC_Reader_102_BrushPassCount(int handle) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return eraseCounterSum102(handle); });
}

// ---- 1604 ---------------------------------------------------------------------

VOMEK_API int VOMEK_CALL ICC_Reader_1604_PowerOn(int handle, unsigned char* out) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] {
        if (int r = checkCall(handle, {out})) return r;
        return run(handle, Cmd::PowerOn1604, {}, Output(out, VOMEK_MEMORY_ATR_MAX));
    });
}

VOMEK_API int VOMEK_CALL ICC_Reader_1604_PowerOff(int handle) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return run(handle, Cmd::PowerOff1604); });
}

VOMEK_API int VOMEK_CALL ICC_Reader_1604_Read(int handle, int address, int count, unsigned char* out) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return read1604(handle, address, count, out); });
}

VOMEK_API int VOMEK_CALL ICC_Reader_1604_Write(int handle, int address, int count, const unsigned char* data) noexcept {
    return serialised(VOMEK_E_TRANSFER,
                      [&] { return memory::write(handle, Cmd::Write1604, kZoneWrite, address, count, data); });
}

VOMEK_API int VOMEK_CALL ICC_Reader_1604_BrushCard(int handle, int address, int count) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return memory::erase(handle, Cmd::Erase1604, address, count); });
}

VOMEK_API int VOMEK_CALL ICC_Reader_1604_Verify(int handle, unsigned char zone, const unsigned char* code) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return memory::present(handle, Cmd::Verify1604, {zone}, code, kCode); });
}

VOMEK_API int VOMEK_CALL ICC_Reader_1604_VerifyBrush(int handle, unsigned char zone, const unsigned char* key) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return memory::present(handle, Cmd::VerifyEraseKey, {zone}, key, kCode); });
}

VOMEK_API int VOMEK_CALL ICC_Reader_1604_Imitate(int handle, unsigned char mode) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return run(handle, Cmd::Imitate1604, {mode}); });
}

VOMEK_API int VOMEK_CALL ICC_Reader_1604_Personal(int handle) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return run(handle, Cmd::Personalise1604); });
}

VOMEK_API int VOMEK_CALL ICC_Reader_1604_Change(int handle, int type, const unsigned char* code) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return change1604(handle, type, &Zone1604::code, code); });
}

VOMEK_API int VOMEK_CALL ICC_Reader_1604_ChangeBrushKey(int handle, int type, const unsigned char* key) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return change1604(handle, type, &Zone1604::eraseKey, key); });
}

VOMEK_API int VOMEK_CALL ICC_Reader_1604_ClearRead(int handle, int type) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return clear1604Flag(handle, type, kKeepAfterClearRead); });
}

VOMEK_API int VOMEK_CALL ICC_Reader_1604_ClearWrite(int handle, int type) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return clear1604Flag(handle, type, kKeepAfterClearWrite); });
}

VOMEK_API int VOMEK_CALL ICC_Reader_1604_PassCount(int handle, int selector) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] {
        return counter1604(handle, selector == 0 || selector == 1 ? selector : kNone, &Zone1604::attemptCounter);
    });
}

VOMEK_API int VOMEK_CALL ICC_Reader_1604_BrushPassCount(int handle, int type) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return counter1604(handle, type, &Zone1604::eraseCounter); });
}

}  // extern "C"
