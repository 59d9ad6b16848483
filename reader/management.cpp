// Device management: identity, versions, serial numbers, EEPROM and flash,
// firmware-update and read modes, magnetic-card mode, timed card read.
#include <cstring>
#include <vector>

#include "platform/bytes.h"
#include "reader/boundary.h"
#include "reader/command.h"
#include "reader/device.h"
#include "reader/vomek.h"

namespace vomek {
namespace {

constexpr char kLibraryInfo[] = "Vomek 1.0.0 HID reader 2026-12";
static_assert(sizeof kLibraryInfo <= VOMEK_LIBINFO_SIZE, "callers give VOMEK_LIBINFO_SIZE bytes");

constexpr int kMaxStorageOffset = 1024;
constexpr int kMaxStorageLength = 1025;
// The reply to a storage write carries nothing the caller wants.
constexpr std::size_t kWriteReplyCapacity = 108;

// The magnetic-card modes as the reader codes them.
constexpr std::uint8_t kMagCardMode1 = 0xA4;
constexpr std::uint8_t kMagCardMode2 = 0xA5;

// Version texts: the data and a terminator.
int readText(int handle, Cmd cmd, char* out) {
    if (checkHandle(handle) != VOMEK_OK) return VOMEK_E_BAD_HANDLE;
    if (out == nullptr) return VOMEK_E_OUT_OF_RANGE;
    std::uint8_t text[VOMEK_VERSION_TEXT_SIZE];
    int n = run(handle, cmd, {}, Output(text, VOMEK_VERSION_TEXT_SIZE - 1));
    if (n < 0) return n;
    text[n] = 0;
    std::memcpy(out, text, static_cast<std::size_t>(n) + 1);
    return n;
}

// Serial numbers: the text form is followed by a terminator, the chip
// serial's bytes are not.
int readSerial(int handle, Cmd cmd, unsigned char* out, std::size_t capacity, bool text) {
    if (checkHandle(handle) != VOMEK_OK) return VOMEK_E_BAD_HANDLE;
    if (out == nullptr) return VOMEK_E_OUT_OF_RANGE;
    // Only data gets a terminator, not a failure status returned as the result.
    constexpr std::size_t kNoData = static_cast<std::size_t>(-1);
    std::size_t n = kNoData;
    CallOptions options;
    options.received = &n;
    int r = run(handle, cmd, {}, Output(out, capacity - (text ? 1 : 0)), options);
    if (text && n != kNoData) out[n] = 0;
    return r;
}

int readStorage(int handle, Cmd cmd, int offset, int length, unsigned char* out) {
    if (checkHandle(handle) != VOMEK_OK) return VOMEK_E_BAD_HANDLE;
    if (offset < 0 || offset > kMaxStorageOffset || length < 0 || length > kMaxStorageLength) return VOMEK_E_OUT_OF_RANGE;
    if (out == nullptr) return VOMEK_E_OUT_OF_RANGE;
    // The reader answers with what was asked for; more would not fit.
    return run(handle, cmd,
               {static_cast<std::uint8_t>(offset & 0xFF), static_cast<std::uint8_t>(offset >> 8),
                static_cast<std::uint8_t>(length & 0xFF), static_cast<std::uint8_t>(length >> 8)},
               Output(out, static_cast<std::size_t>(length)));
}

int writeStorage(int handle, Cmd cmd, int offset, int length, const unsigned char* data) {
    if (checkHandle(handle) != VOMEK_OK) return VOMEK_E_BAD_HANDLE;
    // The offset and length travel in 16 bits and the frame's length field
    // counts them and the data.
    if (offset < 0 || offset > 0xFFFF || length < 0 || length > 0xFFFF - 5 || (length > 0 && data == nullptr))
        return VOMEK_E_OUT_OF_RANGE;
    std::vector<std::uint8_t> params{static_cast<std::uint8_t>(offset & 0xFF), static_cast<std::uint8_t>(offset >> 8),
                                     static_cast<std::uint8_t>(length & 0xFF), static_cast<std::uint8_t>(length >> 8)};
    platform::appendBytes(params, data, data + length);
    std::uint8_t scratch[kWriteReplyCapacity];
    return run(handle, cmd, params, Output(scratch, sizeof scratch));
}

int setMagCardMode(int handle, int mode, std::uint8_t p1, std::uint8_t p2, std::uint8_t p3) {
    if (checkHandle(handle) != VOMEK_OK) return VOMEK_E_BAD_HANDLE;
    // Only the two modes the reader knows; anything else is not sent.
    if (mode != 1 && mode != 2) return VOMEK_E_OUT_OF_RANGE;
    return run(handle, Cmd::SetMagCardMode, {mode == 1 ? kMagCardMode1 : kMagCardMode2, p1, p2, p3});
}

int getMagCardMode(int handle, int* mode, unsigned short* p1, unsigned short* p2, unsigned short* p3) {
    std::uint8_t data[kFirstReportData] = {};
    int r = run(handle, Cmd::GetMagCardMode, {}, Output(data, sizeof data));
    if (r != VOMEK_OK) return r;
    int found = data[0] == kMagCardMode2 ? 2 : data[0] == kMagCardMode1 ? 1 : 0;
    if (mode) *mode = found;
    if (found != 0) {
        if (p1) *p1 = data[1];
        if (p2) *p2 = data[2];
        if (p3) *p3 = data[3];
    }
    return VOMEK_OK;
}

int readCard(int handle, int seconds, int kind, unsigned char* length, unsigned char* data) {
    // This export answers a bad handle or kind alike.
    if (checkHandle(handle) != VOMEK_OK || kind < 1 || kind > 4) return VOMEK_E_RCARD_ARGUMENT;
    if (length == nullptr || data == nullptr) return VOMEK_E_OUT_OF_RANGE;
    CallOptions wait;
    wait.seconds = static_cast<std::uint8_t>(seconds & 0xFF);
    int n = run(handle, Cmd::TimedCardRead, {static_cast<std::uint8_t>(kind), wait.seconds},
                Output(data, VOMEK_CARD_READ_MAX), wait);
    if (n < 0) return n;
    *length = static_cast<unsigned char>(n & 0xFF);
    return VOMEK_OK;
}

}  // namespace
}  // namespace vomek

using namespace vomek;

extern "C" {

VOMEK_API int VOMEK_CALL ICC_Reader_Libinfo(char* out) noexcept {
    if (out != nullptr) std::memcpy(out, kLibraryInfo, sizeof kLibraryInfo);
    return VOMEK_OK;
}

VOMEK_API int VOMEK_CALL ICC_Reader_GetDeviceVersion(int handle, char* out) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return readText(handle, Cmd::FirmwareVersion, out); });
}

VOMEK_API int VOMEK_CALL ICC_Reader_GetKeybordVersion(int handle, char* out) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return readText(handle, Cmd::KeypadVersion, out); });
}

VOMEK_API int VOMEK_CALL ICC_Reader_GetDeviceCSN(int handle, unsigned char* out) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return readSerial(handle, Cmd::ChipSerial, out, VOMEK_CSN_MAX, false); });
}

VOMEK_API int VOMEK_CALL ICC_Reader_GetDeviceSN(int handle, char* out) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] {
        return readSerial(handle, Cmd::SerialNumber, reinterpret_cast<unsigned char*>(out), VOMEK_SN_TEXT_SIZE, true);
    });
}

VOMEK_API int VOMEK_CALL ICC_Reader_ReadEEPROM(int handle, int offset, int length, unsigned char* out) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return readStorage(handle, Cmd::ReadEeprom, offset, length, out); });
}

VOMEK_API int VOMEK_CALL ICC_Reader_WriteEEPROM(int handle, int offset, int length,
                                                const unsigned char* data) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return writeStorage(handle, Cmd::WriteEeprom, offset, length, data); });
}

VOMEK_API int VOMEK_CALL ICC_Reader_ReadFlash(int handle, int offset, int length, unsigned char* out) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return readStorage(handle, Cmd::ReadFlash, offset, length, out); });
}

VOMEK_API int VOMEK_CALL ICC_Reader_WriteFlash(int handle, int offset, int length,
                                               const unsigned char* data) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return writeStorage(handle, Cmd::WriteFlash, offset, length, data); });
}

VOMEK_API int VOMEK_CALL ICC_Reader_EnterDFU(int handle) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return run(handle, Cmd::EnterDfu); });
}

VOMEK_API int VOMEK_CALL ICC_Reader_LeaveDFU(int handle) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return run(handle, Cmd::LeaveDfu); });
}

VOMEK_API int VOMEK_CALL ICC_Machine_Reset(int handle) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return run(handle, Cmd::MachineReset); });
}

VOMEK_API int VOMEK_CALL ICC_Reader_SetDeviceReadMode(int handle, unsigned char mode) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return run(handle, Cmd::SetReadMode, {mode}); });
}

VOMEK_API int VOMEK_CALL ICC_Reader_SetMagCardMode(int handle, int mode, unsigned char p1, unsigned char p2,
                                                   unsigned char p3) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return setMagCardMode(handle, mode, p1, p2, p3); });
}

VOMEK_API int VOMEK_CALL ICC_Reader_GetMagCardMode(int handle, int* mode, unsigned short* p1, unsigned short* p2,
                                                   unsigned short* p3) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return getMagCardMode(handle, mode, p1, p2, p3); });
}

VOMEK_API int VOMEK_CALL Rcard(int handle, int seconds, int kind, unsigned char* length,
                               unsigned char* data) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return readCard(handle, seconds, kind, length, data); });
}

}  // extern "C"
