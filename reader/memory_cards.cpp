// Memory cards of the 4442, 4428 and 24C families, and the steps every
// memory-card family shares. Each export is one command row; the reads and
// writes check what their fields and the library's request buffers can
// carry before anything is sent.
#include "reader/memory_cards.h"

#include "reader/boundary.h"
#include "reader/vomek.h"

namespace vomek::memory {
namespace {

// The reply to a write or a protection read, staged: its data are not the
// caller's (a write's result is at most its length).
constexpr std::size_t kReplyStage = 1040;

void putField(Params& p, int value, int bytes) {
    for (int i = 0; i < bytes; ++i) p.push_back(static_cast<std::uint8_t>(static_cast<unsigned>(value) >> (8 * i)));
}

Params fieldsOf(const Params& before, const Fields& f, int address, int count) {
    Params p = before;
    putField(p, address, f.addressBytes);
    putField(p, count, f.countBytes);
    return p;
}

bool inRange(int value, int most) { return value >= 0 && value <= most; }

}  // namespace

int read(int handle, Cmd cmd, const Fields& f, int address, int count, std::uint8_t* out, const Params& before) {
    if (int r = checkCall(handle, {out})) return r;
    if (!inRange(address, f.maxAddress) || !inRange(count, f.maxCount)) return VOMEK_E_OUT_OF_RANGE;
    // The reader answers with what was asked for; more would not fit.
    return run(handle, cmd, fieldsOf(before, f, address, count), Output(out, static_cast<std::size_t>(count)));
}

int write(int handle, Cmd cmd, const Fields& f, int address, int count, const std::uint8_t* data,
          const Params& before) {
    if (int r = checkCall(handle)) return r;
    if (!inRange(address, f.maxAddress) || !inRange(count, f.maxCount) || (count > 0 && data == nullptr))
        return VOMEK_E_OUT_OF_RANGE;
    Params p = fieldsOf(before, f, address, count);
    if (count > 0) p.insert(p.end(), data, data + count);
    std::uint8_t reply[kReplyStage];
    return run(handle, cmd, p, Output(reply, sizeof reply));
}

int erase(int handle, Cmd cmd, int address, int count) {
    if (int r = checkCall(handle)) return r;
    if (!inRange(address, 0xFFFF) || !inRange(count, VOMEK_MEMORY_WRITE_MAX)) return VOMEK_E_OUT_OF_RANGE;
    CallOptions options;
    // The closing XOR byte and count - 1 zeros; none for an erase of nothing.
    options.closingBytes = static_cast<std::uint16_t>(count);
    std::uint8_t reply[kReplyStage];
    return run(handle, cmd, fieldsOf({}, Fields{2, 2, 0xFFFF, 0xFFFF}, address, count), Output(reply, sizeof reply),
               options);
}

int present(int handle, Cmd cmd, const Params& before, const std::uint8_t* code, std::size_t n) {
    if (int r = checkCall(handle, {code})) return r;
    Params p = before;
    p.insert(p.end(), code, code + n);
    return run(handle, cmd, p);
}

}  // namespace vomek::memory

namespace vomek {
namespace {

using memory::Fields;

// Address and count fields, and the bounds of each family. A write's
// bound is what the library's request buffer of that command holds, so
// that no address or count is ever cut to fit its field.
constexpr Fields k4442Read{1, 2, 0xFF, 256};
constexpr Fields k4442Write{1, 2, 0xFF, VOMEK_4442_WRITE_MAX};
constexpr Fields k4442ProtectWrite{1, 1, 0xFF, VOMEK_4442_PROTECT_WRITE_MAX};
constexpr Fields k4428Read{2, 2, 1024, 1025};
constexpr Fields k4428Write{2, 2, 0xFFFF, VOMEK_MEMORY_WRITE_MAX};
constexpr Fields k24cRead{2, 2, 0xFFFF, VOMEK_24C_READ_MAX};
constexpr Fields k24cWrite{2, 2, 0xFFFF, VOMEK_24C_WRITE_MAX};

constexpr std::size_t k4442Code = 3;
constexpr std::size_t k4428Code = 2;
// Protection maps: one bit per address, bit j of byte k for address 8k + j.
constexpr int k4442MapBits = 32;
constexpr int k4428MapBits = 1024;
constexpr std::size_t kMapStage = 1040;

// One byte (0 or 1) per address of start .. start+count-1.
int expandMap(const std::uint8_t* map, std::size_t bytes, int start, int count, std::uint8_t* out) {
    if (count > 0 && static_cast<std::size_t>(start + count) > 8 * bytes) return VOMEK_E_BAD_REPLY;
    for (int i = 0; i < count; ++i) {
        const int a = start + i;
        out[i] = static_cast<std::uint8_t>((map[a / 8] >> (a % 8)) & 1);
    }
    return VOMEK_OK;
}

int readProtection(int handle, Cmd cmd, int maxStart, int mapBits, int start, int count, std::uint8_t* out) {
    if (int r = checkCall(handle, {out})) return r;
    if (start < 0 || start > maxStart || count < 0 || count > maxStart + 1) return VOMEK_E_OUT_OF_RANGE;
    // Only the map's bits can be read.
    if (count > 0 && start + count > mapBits) return VOMEK_E_OUT_OF_RANGE;
    std::uint8_t map[kMapStage];
    std::size_t n = 0;
    CallOptions options;
    options.received = &n;
    // Quirk: start and count go as their low bytes; the reader sends the map whole.
    int r = run(handle, cmd, {static_cast<std::uint8_t>(start), static_cast<std::uint8_t>(count)},
                Output(map, sizeof map), options);
    if (r != VOMEK_OK) return r;
    return expandMap(map, n, start, count, out);
}

// The error counter is the first data byte.
int readCounter(int handle, Cmd cmd) {
    if (int r = checkCall(handle)) return r;
    std::uint8_t data[kShortReportData];
    std::size_t n = 0;
    CallOptions options;
    options.received = &n;
    int r = run(handle, cmd, {}, Output(data, sizeof data), options);
    if (r != VOMEK_OK) return r;
    return n >= 1 ? data[0] : VOMEK_E_BAD_REPLY;
}

int powerOn(int handle, Cmd cmd, std::uint8_t* out, const Params& before = {}) {
    if (int r = checkCall(handle, {out})) return r;
    return run(handle, cmd, before, Output(out, VOMEK_MEMORY_ATR_MAX));
}

}  // namespace
}  // namespace vomek

using namespace vomek;

extern "C" {

// ---- 4442 ------------------------------------------------------------------

VOMEK_API int VOMEK_CALL ICC_Reader_4442_PowerOn(int handle, unsigned char* out) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return powerOn(handle, Cmd::PowerOn4442, out); });
}

VOMEK_API int VOMEK_CALL ICC_Reader_4442_PowerOff(int handle) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return run(handle, Cmd::PowerOff4442); });
}

VOMEK_API int VOMEK_CALL ICC_Reader_4442_Read(int handle, int address, int count, unsigned char* out) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return memory::read(handle, Cmd::Read4442, k4442Read, address, count, out); });
}

VOMEK_API int VOMEK_CALL ICC_Reader_4442_Write(int handle, int address, int count, const unsigned char* data) noexcept {
    return serialised(VOMEK_E_TRANSFER,
                      [&] { return memory::write(handle, Cmd::Write4442, k4442Write, address, count, data); });
}

VOMEK_API int VOMEK_CALL ICC_Reader_4442_Verify(int handle, const unsigned char* code) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return memory::present(handle, Cmd::Verify4442, {}, code, k4442Code); });
}

VOMEK_API int VOMEK_CALL ICC_Reader_4442_Change(int handle, const unsigned char* code) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return memory::present(handle, Cmd::Change4442, {}, code, k4442Code); });
}

VOMEK_API int VOMEK_CALL ICC_Reader_4442_ReadProtect(int handle, int start, int count, unsigned char* out) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] {
        return readProtection(handle, Cmd::ReadProtect4442, 0xFF, k4442MapBits, start, count, out);
    });
}

VOMEK_API int VOMEK_CALL ICC_Reader_4442_WriteProtect(int handle, int address, int count,
                                                      const unsigned char* data) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] {
        return memory::write(handle, Cmd::WriteProtect4442, k4442ProtectWrite, address, count, data);
    });
}

VOMEK_API int VOMEK_CALL ICC_Reader_4442_ReadCount(int handle) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return readCounter(handle, Cmd::ReadCount4442); });
}

// ---- 4428 ------------------------------------------------------------------

VOMEK_API int VOMEK_CALL ICC_Reader_4428_PowerOn(int handle, unsigned char* out) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return powerOn(handle, Cmd::PowerOn4428, out); });
}

VOMEK_API int VOMEK_CALL ICC_Reader_4428_PowerOff(int handle) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return run(handle, Cmd::PowerOff4428); });
}

VOMEK_API int VOMEK_CALL ICC_Reader_4428_Read(int handle, int address, int count, unsigned char* out) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return memory::read(handle, Cmd::Read4428, k4428Read, address, count, out); });
}

VOMEK_API int VOMEK_CALL ICC_Reader_4428_Write(int handle, int address, int count, const unsigned char* data) noexcept {
    return serialised(VOMEK_E_TRANSFER,
                      [&] { return memory::write(handle, Cmd::Write4428, k4428Write, address, count, data); });
}

VOMEK_API int VOMEK_CALL ICC_Reader_4428_Verify(int handle, const unsigned char* code) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return memory::present(handle, Cmd::Verify4428, {}, code, k4428Code); });
}

VOMEK_API int VOMEK_CALL ICC_Reader_4428_Change(int handle, const unsigned char* code) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return memory::present(handle, Cmd::Change4428, {}, code, k4428Code); });
}

VOMEK_API int VOMEK_CALL ICC_Reader_4428_ReadProtect(int handle, int start, int count, unsigned char* out) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] {
        return readProtection(handle, Cmd::ReadProtect4428, k4428MapBits - 1, k4428MapBits, start, count, out);
    });
}

VOMEK_API int VOMEK_CALL ICC_Reader_4428_WriteProtect(int handle, int address, int count,
                                                      const unsigned char* data) noexcept {
    return serialised(VOMEK_E_TRANSFER,
                      [&] { return memory::write(handle, Cmd::WriteProtect4428, k4428Write, address, count, data); });
}

VOMEK_API int VOMEK_CALL ICC_Reader_4428_ReadCount(int handle) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return readCounter(handle, Cmd::ReadCount4428); });
}

// ---- 24C: the type byte leads every command ------------------------------

VOMEK_API int VOMEK_CALL ICC_Reader_24c_PowerOn(int handle, unsigned char* out, unsigned char type) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return powerOn(handle, Cmd::PowerOn24c, out, {type}); });
}

VOMEK_API int VOMEK_CALL ICC_Reader_24c_PowerOff(int handle, unsigned char type) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return run(handle, Cmd::PowerOff24c, {type}); });
}

VOMEK_API int VOMEK_CALL ICC_Reader_24c_Read(int handle, int address, int count, unsigned char* out,
                                             unsigned char type) noexcept {
    return serialised(VOMEK_E_TRANSFER,
                      [&] { return memory::read(handle, Cmd::Read24c, k24cRead, address, count, out, {type}); });
}

VOMEK_API int VOMEK_CALL ICC_Reader_24c_Write(int handle, int address, int count, const unsigned char* data,
                                              unsigned char type) noexcept {
    return serialised(VOMEK_E_TRANSFER,
                      [&] { return memory::write(handle, Cmd::Write24c, k24cWrite, address, count, data, {type}); });
}

}  // extern "C"
