// Device management: identity, versions, serial numbers, EEPROM and flash,
// firmware-update and read modes, magnetic-card mode, timed card read.
#include <cstring>
#include <vector>

#include "reader/command.h"
#include "reader/device.h"
#include "reader/vomek.h"

namespace vomek {
namespace {

// What ICC_Reader_Libinfo reports: at most 34 characters.
constexpr char kLibraryInfo[] = "Vomek 1.0.0 HID reader 2026-12";
static_assert(sizeof kLibraryInfo <= 35, "callers give 35 bytes");

constexpr Command kEnterDfu{0xA1, ReplyRule::StatusAsResult};
constexpr Command kReset{0xA2, ReplyRule::StatusAsResult};  // also ends firmware-update mode
constexpr Command kReadMode{0x7C, ReplyRule::StatusAsResult};
constexpr Command kSetMagCardMode{0x3F, ReplyRule::HeaderAndStatus};

constexpr std::uint8_t kFirmwareVersion = 0x10;
constexpr std::uint8_t kKeypadVersion = 0x15;
constexpr std::uint8_t kChipSerial = 0x11;
constexpr std::uint8_t kSerialNumber = 0x14;
constexpr std::uint8_t kReadEeprom = 0xA3, kWriteEeprom = 0xA4;
constexpr std::uint8_t kReadFlash = 0x16, kWriteFlash = 0x15;
constexpr std::uint8_t kGetMagCardMode = 0x3E;
constexpr std::uint8_t kTimedCardRead = 0x30;

constexpr int kMaxStorageOffset = 1024;
constexpr int kMaxStorageLength = 1025;
// Versions may span reports; the reader's texts are far shorter.
constexpr std::size_t kVersionCapacity = 255;
// A timed card read reports its length in one byte.
constexpr std::size_t kCardReadCapacity = 255;

// Version texts: the data and a terminator.
int readText(int handle, std::uint8_t code, char* out) {
    if (checkHandle(handle) != kOk) return kBadHandle;
    if (out == nullptr) return kOutOfRange;
    std::uint8_t text[kVersionCapacity + 1];
    int n = readInformation(handle, code, text, kVersionCapacity);
    if (n < 0) return n;
    text[n] = 0;
    std::memcpy(out, text, static_cast<std::size_t>(n) + 1);
    return n;
}

// Serial numbers: one report, header judged, a failure status returned as
// it is. The text form is followed by a terminator, the chip serial's bytes
// are not.
int readSerial(int handle, std::uint8_t code, unsigned char* out, bool text) {
    if (checkHandle(handle) != kOk) return kBadHandle;
    if (out == nullptr) return kOutOfRange;
    Report reply = exchange(handle, requestFrame({code}));
    if (headerTest(reply, kBadReply, kOk) != kOk) return kBadReply;
    if (reply[3] != 0) return reply[3];
    std::size_t n = reply[4] | (reply[5] << 8);
    if (n > kFirstReportData) return kBadReply;
    std::memcpy(out, reply.data() + 6, n);
    if (text) out[n] = 0;
    return static_cast<int>(n);
}

std::vector<std::uint8_t> storageBody(std::uint8_t code, int offset, int length) {
    return {code, static_cast<std::uint8_t>(offset & 0xFF), static_cast<std::uint8_t>((offset >> 8) & 0xFF),
            static_cast<std::uint8_t>(length & 0xFF), static_cast<std::uint8_t>((length >> 8) & 0xFF)};
}

int readStorage(int handle, std::uint8_t code, int offset, int length, unsigned char* out) {
    if (checkHandle(handle) != kOk) return kBadHandle;
    if (offset < 0 || offset > kMaxStorageOffset || length < 0 || length > kMaxStorageLength) return kOutOfRange;
    if (out == nullptr) return kOutOfRange;
    std::vector<std::uint8_t> body = storageBody(code, offset, length);
    std::vector<std::uint8_t> frame = requestFrame(body.data(), body.size());
    int r = sendFrame(handle, frame);
    if (r != kOk) return r;
    int n = 0;
    // The reader answers with what was asked for; more would not fit.
    r = readReply(handle, out, static_cast<std::size_t>(length), n);
    return r != kOk ? r : n;
}

int writeStorage(int handle, std::uint8_t code, int offset, int length, const unsigned char* data) {
    if (checkHandle(handle) != kOk) return kBadHandle;
    // The offset and length travel in 16 bits and the frame's length field
    // counts them and the data.
    if (offset < 0 || offset > 0xFFFF || length < 0 || length > 0xFFFF - 5 || (length > 0 && data == nullptr))
        return kOutOfRange;
    std::vector<std::uint8_t> body = storageBody(code, offset, length);
    body.insert(body.end(), data, data + length);
    std::vector<std::uint8_t> frame = requestFrame(body.data(), body.size());
    int r = sendFrame(handle, frame);
    if (r != kOk) return r;
    std::uint8_t scratch[kFirstReportData * 4];
    int n = 0;
    r = readReply(handle, scratch, sizeof scratch, n);
    return r != kOk ? r : kOk;
}

}  // namespace
}  // namespace vomek

using namespace vomek;

extern "C" {

VOMEK_API int VOMEK_CALL ICC_Reader_Libinfo(char* out) {
    if (out != nullptr) std::memcpy(out, kLibraryInfo, sizeof kLibraryInfo);
    return 0;
}

VOMEK_API int VOMEK_CALL ICC_Reader_GetDeviceVersion(int handle, char* out) {
    return readText(handle, kFirmwareVersion, out);
}

VOMEK_API int VOMEK_CALL ICC_Reader_GetKeybordVersion(int handle, char* out) {
    return readText(handle, kKeypadVersion, out);
}

VOMEK_API int VOMEK_CALL ICC_Reader_GetDeviceCSN(int handle, unsigned char* out) {
    return readSerial(handle, kChipSerial, out, false);
}

VOMEK_API int VOMEK_CALL ICC_Reader_GetDeviceSN(int handle, char* out) {
    return readSerial(handle, kSerialNumber, reinterpret_cast<unsigned char*>(out), true);
}

VOMEK_API int VOMEK_CALL ICC_Reader_ReadEEPROM(int handle, int offset, int length, unsigned char* out) {
    return readStorage(handle, kReadEeprom, offset, length, out);
}

VOMEK_API int VOMEK_CALL ICC_Reader_WriteEEPROM(int handle, int offset, int length, const unsigned char* data) {
    return writeStorage(handle, kWriteEeprom, offset, length, data);
}

VOMEK_API int VOMEK_CALL ICC_Reader_ReadFlash(int handle, int offset, int length, unsigned char* out) {
    int r = readStorage(handle, kReadFlash, offset, length, out);
    return r < 0 ? r : 0;
}

VOMEK_API int VOMEK_CALL ICC_Reader_WriteFlash(int handle, int offset, int length, const unsigned char* data) {
    return writeStorage(handle, kWriteFlash, offset, length, data);
}

VOMEK_API int VOMEK_CALL ICC_Reader_EnterDFU(int handle) { return run(handle, kEnterDfu); }

VOMEK_API int VOMEK_CALL ICC_Reader_LeaveDFU(int handle) { return run(handle, kReset); }

VOMEK_API int VOMEK_CALL ICC_Machine_Reset(int handle) { return run(handle, kReset); }

VOMEK_API int VOMEK_CALL ICC_Reader_SetDeviceReadMode(int handle, unsigned char mode) {
    return run(handle, kReadMode, {mode});
}

VOMEK_API int VOMEK_CALL ICC_Reader_SetMagCardMode(int handle, int mode, unsigned char p1, unsigned char p2,
                                                   unsigned char p3) {
    if (checkHandle(handle) != kOk) return kBadHandle;
    // Only the two modes the reader knows; anything else is not sent.
    if (mode != 1 && mode != 2) return kOutOfRange;
    return run(handle, kSetMagCardMode, {mode == 1 ? std::uint8_t{0xA4} : std::uint8_t{0xA5}, p1, p2, p3});
}

VOMEK_API int VOMEK_CALL ICC_Reader_GetMagCardMode(int handle, int* mode, unsigned short* p1, unsigned short* p2,
                                                   unsigned short* p3) {
    if (checkHandle(handle) != kOk) return kBadHandle;
    Report reply = exchange(handle, requestFrame({kGetMagCardMode}));
    int r = headerTest(reply, kBadReply, kReplyStatus);
    if (r != kOk) return r;
    int found = reply[6] == 0xA5 ? 2 : reply[6] == 0xA4 ? 1 : 0;
    if (mode) *mode = found;
    if (found != 0) {
        if (p1) *p1 = reply[7];
        if (p2) *p2 = reply[8];
        if (p3) *p3 = reply[9];
    }
    return kOk;
}

VOMEK_API int VOMEK_CALL Rcard(int handle, int seconds, int kind, unsigned char* length, unsigned char* data) {
    // This export answers a bad handle or kind with -5.
    if (checkHandle(handle) != kOk || kind < 1 || kind > 4) return -5;
    if (length == nullptr || data == nullptr) return kOutOfRange;
    std::uint8_t timeout = static_cast<std::uint8_t>(seconds & 0xFF);
    std::vector<std::uint8_t> frame = requestFrame({kTimedCardRead, static_cast<std::uint8_t>(kind), timeout});
    int r = sendFrame(handle, frame);
    if (r != kOk) return r;
    int n = 0;
    r = readReplyTimed(handle, data, kCardReadCapacity, n, timeout);
    if (r != kOk) return r;
    *length = static_cast<unsigned char>(n & 0xFF);
    return kOk;
}

}  // extern "C"
