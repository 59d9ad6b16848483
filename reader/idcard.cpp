// Resident ID card: the module's steps (find, select, read the card), its
// own commands, and the whole read with the identity message decoded and
// the photo handed to the outside libraries.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "reader/base64.h"
#include "reader/boundary.h"
#include "reader/command.h"
#include "reader/device.h"
#include "reader/hextext.h"
#include "reader/identity.h"
#include "reader/photo.h"
#include "reader/texts.h"
#include "reader/vomek.h"

namespace vomek {
namespace {

// After switching the field off the card is given this long to power down.
constexpr std::uint32_t kFieldOffPauseMs = 70;
// Quirk: the module's steps pause this long before refusing a handle below 1.
constexpr std::uint32_t kRefusedHandlePauseMs = 70;
// The module's status for a card it could not select.
constexpr int kNotSelectedStatus = 1;
// The byte after the code that asks for the fingerprint block too.
constexpr std::uint8_t kFingerprintToo = 0x01;
// PICC_Reader_ID_ReadMsgEx's mode for the read with the fingerprint.
constexpr int kWithFingerprintMode = 1;

bool refusedAfterPause(int handle) {
    if (handle >= 1) return false;
    platform::sleepMs(kRefusedHandlePauseMs);
    return true;
}

void fieldOff(int handle) {
    switchField(handle, kFieldOff);
    platform::sleepMs(kFieldOffPauseMs);
}

int requestCard(int handle) {
    if (refusedAfterPause(handle)) return VOMEK_E_BAD_HANDLE;
    int r = run(handle, Cmd::IdRequest);
    if (r == VOMEK_E_ID_NO_CARD) fieldOff(handle);
    return r;
}

int selectCard(int handle) {
    if (refusedAfterPause(handle)) return VOMEK_E_BAD_HANDLE;
    int r = run(handle, Cmd::IdSelect);
    if (r < 0) return r;
    if (r != kNotSelectedStatus) return VOMEK_OK;
    fieldOff(handle);
    return VOMEK_E_ID_NOT_SELECTED;
}

// The field goes off after the read, whatever its outcome.
int readCard(int handle, unsigned char* out) {
    if (refusedAfterPause(handle) || checkHandle(handle) != VOMEK_OK) return VOMEK_E_BAD_HANDLE;
    if (out == nullptr) return VOMEK_E_OUT_OF_RANGE;
    int n = run(handle, Cmd::IdRead, {}, Output(out, VOMEK_ID_REPLY_MAX));
    fieldOff(handle);
    return n;
}

int moduleStatus(int handle) {
    if (refusedAfterPause(handle)) return VOMEK_E_BAD_HANDLE;
    return run(handle, Cmd::IdModuleStatus);
}

int passThrough(int handle, Cmd cmd, unsigned char* out, std::size_t capacity) {
    if (checkHandle(handle) != VOMEK_OK) return VOMEK_E_BAD_HANDLE;
    if (out == nullptr) return VOMEK_E_OUT_OF_RANGE;
    return run(handle, cmd, {}, Output(out, capacity));
}

int setMsg(int handle, std::uint8_t code, const unsigned char* body, int length, unsigned char* out) {
    if (checkHandle(handle) != VOMEK_OK) return VOMEK_E_BAD_HANDLE;
    if (length < 0 || length > VOMEK_SETMSG_BODY_MAX || (length > 0 && body == nullptr) || out == nullptr)
        return VOMEK_E_OUT_OF_RANGE;
    const Command c = command(Cmd::SetMsg).set(&Command::code, code);
    return run(handle, c, Params(body, body + length), Output(out, VOMEK_ID_INFO_MAX));
}

// ---- The whole read --------------------------------------------------------

// The text outputs of a whole read; a null one is skipped.
struct Fields {
    char* name;
    char* sex;
    char* nation;
    char* birth;
    char* address;
    char* number;
    char* authority;
    char* validFrom;
    char* validTo;
};

// Copies a text and its NUL; the text is cut to the output's size, which
// the decoding already keeps to.
void put(char* out, std::size_t size, const std::string& text) {
    if (out == nullptr) return;
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

void putFields(const Fields& f, const idcard::Identity& id) {
    put(f.name, VOMEK_ID_NAME_SIZE, id.name);
    put(f.sex, VOMEK_ID_SEX_SIZE, id.sex);
    put(f.nation, VOMEK_ID_NATION_SIZE, id.nation);
    put(f.birth, VOMEK_ID_DATE_SIZE, id.birth);
    put(f.address, VOMEK_ID_ADDRESS_SIZE, id.address);
    put(f.number, VOMEK_ID_NUMBER_SIZE, id.number);
    put(f.authority, VOMEK_ID_AUTHORITY_SIZE, id.authority);
    put(f.validFrom, VOMEK_ID_DATE_SIZE, id.validFrom);
    put(f.validTo, VOMEK_ID_DATE_SIZE, id.validTo);
}

std::string recordOf(const idcard::Identity& id) {
    std::string r = id.name;
    for (const std::string* part :
         {&id.sex, &id.nation, &id.birth, &id.address, &id.number, &id.authority, &id.validFrom, &id.validTo})
        r.append("|").append(*part);
    return r;
}
static_assert(VOMEK_ID_RECORD_SIZE == (VOMEK_ID_NAME_SIZE - 1) + (VOMEK_ID_SEX_SIZE - 1) + (VOMEK_ID_NATION_SIZE - 1) +
                                          3 * (VOMEK_ID_DATE_SIZE - 1) + (VOMEK_ID_ADDRESS_SIZE - 1) +
                                          (VOMEK_ID_NUMBER_SIZE - 1) + (VOMEK_ID_AUTHORITY_SIZE - 1) + 8 + 1,
              "the record holds the nine longest fields, eight bars and the NUL");

// A card read whole: the reply, or the result and message of the failure.
struct WholeRead {
    int result = VOMEK_OK;
    const char* failure = nullptr;
    std::vector<std::uint8_t> reply;

    const std::uint8_t* message() const { return reply.data(); }
    const std::uint8_t* photo() const { return reply.data() + idcard::kPhotoAt; }
    const std::uint8_t* fingerprint() const { return reply.data() + idcard::kFingerprintAt; }
};

// Request, select, read. A reply too short for what the caller takes from
// it is a failed read: decoding it would hand out zeros as the holder's data.
WholeRead readWhole(int handle, bool withFingerprint) {
    WholeRead w;
    if (requestCard(handle) != VOMEK_OK) {
        w.result = VOMEK_E_ID_NO_CARD;
        w.failure = text::kNoCard;
        return w;
    }
    if (selectCard(handle) != VOMEK_OK) {
        w.result = VOMEK_E_ID_READ;
        w.failure = text::kSelectFailed;
        return w;
    }
    w.reply.assign(VOMEK_ID_REPLY_MAX, 0);
    const Output reply(w.reply.data(), w.reply.size());
    int n = withFingerprint ? run(handle, Cmd::IdReadWithFingerprint, {kFingerprintToo}, reply)
                            : readCard(handle, w.reply.data());
    const int needed = static_cast<int>(withFingerprint ? idcard::kWithFingerprint : idcard::kMessageAndPhoto);
    if (n < needed) {
        w.result = VOMEK_E_ID_READ;
        w.failure = text::kReadFailed;
    }
    return w;
}

void putMessage(char* message, const char* text) {
    if (text != nullptr) put(message, VOMEK_ID_MESSAGE_SIZE, text);
}

int readIdMsg(int handle, const char* bmpPath, const Fields& f, char* message) {
    WholeRead w = readWhole(handle, false);
    if (w.result != VOMEK_OK) {
        putMessage(message, w.failure);
        return w.result;
    }
    putFields(f, idcard::decodeIdentity(w.message()));
    // A photo that cannot be had is passed over here.
    std::vector<std::uint8_t> bitmap;
    if (bmpPath != nullptr && photo::unpack(w.photo(), bitmap)) photo::writeBitmap(bitmap, bmpPath);
    return VOMEK_OK;
}

int readIdInfo(int handle, char* photoHex, const Fields& f, char* message) {
    WholeRead w = readWhole(handle, true);
    if (w.result != VOMEK_OK) {
        // Only a missing card is explained here.
        if (w.result == VOMEK_E_ID_NO_CARD) putMessage(message, w.failure);
        return w.result;
    }
    putFields(f, idcard::decodeIdentity(w.message()));
    std::vector<std::uint8_t> bitmap;
    if (photoHex != nullptr && photo::unpack(w.photo(), bitmap)) writeHex(bitmap.data(), bitmap.size(), photoHex);
    return VOMEK_OK;
}

int readIdPhotoInfo(int handle, char* photoBase64, const Fields& f, char* message) {
    WholeRead w = readWhole(handle, false);
    if (w.result != VOMEK_OK) {
        putMessage(message, w.failure);
        return w.result;
    }
    putFields(f, idcard::decodeIdentity(w.message()));
    if (photoBase64 != nullptr) putMessage(message, photo::decode(w.photo(), nullptr, nullptr, photoBase64));
    return VOMEK_OK;
}

int readMsgEx(int handle, int mode, const char* bmpPath, char* record, char* photoHex, char* photoBase64,
              unsigned char* fingerprint, unsigned char* rawPhoto, char* message) {
    const bool withFingerprint = mode == kWithFingerprintMode;
    WholeRead w = readWhole(handle, withFingerprint);
    if (w.result != VOMEK_OK) {
        putMessage(message, w.failure);
        return w.result;
    }
    put(record, VOMEK_ID_RECORD_SIZE, recordOf(idcard::decodeIdentity(w.message())));
    if (withFingerprint) {
        if (fingerprint != nullptr) std::memcpy(fingerprint, w.fingerprint(), idcard::kFingerprintSize);
    } else {
        putMessage(message, photo::decode(w.photo(), bmpPath, photoHex, photoBase64));
    }
    if (rawPhoto != nullptr) std::memcpy(rawPhoto, w.photo(), idcard::kPhotoSize);
    return VOMEK_OK;
}

}  // namespace
}  // namespace vomek

using namespace vomek;

extern "C" {

VOMEK_API int VOMEK_CALL PICC_Reader_ID_Request(int handle) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return requestCard(handle); });
}

VOMEK_API int VOMEK_CALL PICC_Reader_ID_Select(int handle) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return selectCard(handle); });
}

VOMEK_API int VOMEK_CALL PICC_Reader_ID_Read(int handle, unsigned char* out) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return readCard(handle, out); });
}

VOMEK_API int VOMEK_CALL PICC_Reader_ID_ReadUID(int handle, unsigned char* out) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return passThrough(handle, Cmd::IdReadUid, out, VOMEK_ID_UID_MAX); });
}

VOMEK_API int VOMEK_CALL PICC_GetMoudleStatus(int handle) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return moduleStatus(handle); });
}

VOMEK_API int VOMEK_CALL PICC_Reader_IdCard(int handle, unsigned char* out) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return passThrough(handle, Cmd::IdCardInfo, out, VOMEK_ID_INFO_MAX); });
}

VOMEK_API int VOMEK_CALL PICC_Reader_ID_N(int handle, unsigned char* out) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return passThrough(handle, Cmd::IdModuleInfo, out, VOMEK_ID_INFO_MAX); });
}

VOMEK_API int VOMEK_CALL PICC_Reader_SetMsg(int handle, unsigned char code, const unsigned char* body, int length,
                                            unsigned char* out) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return setMsg(handle, code, body, length, out); });
}

VOMEK_API int VOMEK_CALL PICC_Reader_ReadIDMsg(int handle, const char* bmpPath, char* name, char* sex, char* nation,
                                               char* birth, char* address, char* number, char* authority,
                                               char* validFrom, char* validTo, char* message) noexcept {
    const Fields f{name, sex, nation, birth, address, number, authority, validFrom, validTo};
    return serialised(VOMEK_E_ID_READ, [&] { return readIdMsg(handle, bmpPath, f, message); });
}

VOMEK_API int VOMEK_CALL PICC_Reader_ReadIDInfo(int handle, char* photoHex, char* name, char* sex, char* nation,
                                                char* birth, char* address, char* number, char* authority,
                                                char* validFrom, char* validTo, char* message) noexcept {
    const Fields f{name, sex, nation, birth, address, number, authority, validFrom, validTo};
    return serialised(VOMEK_E_ID_READ, [&] { return readIdInfo(handle, photoHex, f, message); });
}

VOMEK_API int VOMEK_CALL PICC_Reader_ReadIDPhotoInfo(int handle, char* photoBase64, char* name, char* sex,
                                                     char* nation, char* birth, char* address, char* number,
                                                     char* authority, char* validFrom, char* validTo,
                                                     char* message) noexcept {
    const Fields f{name, sex, nation, birth, address, number, authority, validFrom, validTo};
    return serialised(VOMEK_E_ID_READ, [&] { return readIdPhotoInfo(handle, photoBase64, f, message); });
}

VOMEK_API int VOMEK_CALL PICC_Reader_ID_ReadMsgEx(int handle, int mode, const char* bmpPath, char* record,
                                                  char* photoHex, char* photoBase64, unsigned char* fingerprint,
                                                  unsigned char* rawPhoto, char* message) noexcept {
    return serialised(VOMEK_E_ID_READ, [&] {
        return readMsgEx(handle, mode, bmpPath, record, photoHex, photoBase64, fingerprint, rawPhoto, message);
    });
}

VOMEK_API int VOMEK_CALL base64_encode(const unsigned char* in, int length, char* out) noexcept {
    if (out == nullptr) return 0;
    if (length < 1 || in == nullptr) {
        out[0] = '\0';
        return 0;
    }
    try {
        const std::string text = base64(in, static_cast<std::size_t>(length));
        std::memcpy(out, text.c_str(), text.size() + 1);
        return static_cast<int>(text.size());
    } catch (...) {
        out[0] = '\0';  // out of memory
        return 0;
    }
}

}  // extern "C"
