// Contactless cards: type A and B cards and their APDUs, MIFARE Classic
// sectors and value blocks, Ultralight pages, ISO 15693 vicinity cards,
// card emulation. The reader runs the card protocols; each export is one
// command, except the APDU exchange, which answers the card's requests for
// more time.
#include <cstring>

#include "platform/bytes.h"
#include "reader/boundary.h"
#include "reader/command.h"
#include "reader/contactless.h"
#include "reader/value_block.h"
#include "reader/vomek.h"

namespace vomek {
namespace {

constexpr std::uint8_t kTypeA = 0x41;
constexpr std::uint8_t kTypeB = 0x42;
constexpr std::uint8_t kSelectTypeA = 'A';
// MIFARE Classic 4K has the most sectors.
constexpr int kSectors = 40;
// The bytes before the APDU in an exchange's body.
constexpr std::uint8_t kApduLead = 0x00;
constexpr int kMaxApdu = 0xFFFF - 3;
// A card asks for more time with a control byte whose high nibble is F;
// the reader gets the request back as the answer. A card still asking
// after this many is not coming back.
constexpr std::uint8_t kExtensionRequest = 0xF0;
constexpr int kMaxExtensions = 64;
constexpr std::size_t kStatusWords = 2;
constexpr std::uint8_t kUltralightRead = 0x00;
constexpr std::uint8_t kUltralightWrite = 0x01;
constexpr std::size_t kUltralightPage = 4;
constexpr std::size_t kVicinityBlock = 4;

bool asksForTime(const Report& reply) { return (reply[kApduProtocolAt] & 0xF0) == kExtensionRequest; }

int exchangeApdu(int handle, int n, const std::uint8_t* apdu, std::uint8_t* response) {
    if (int r = checkCall(handle, {apdu, response})) return r;
    if (n < 1 || n > kMaxApdu) return VOMEK_E_OUT_OF_RANGE;
    Params params{kApduLead, kApduLead};
    params.insert(params.end(), apdu, apdu + n);
    for (int extensions = 0;; ++extensions) {
        Report reply;
        int r = transact(handle, Cmd::PiccApdu, params, reply);
        if (r != VOMEK_OK) return r;
        if (reply[3] == 0 && asksForTime(reply)) {
            if (extensions == kMaxExtensions) return VOMEK_E_READER;
            // The answer carries the card's request back: control byte and parameter.
            params = {kApduLead, reply[kApduProtocolAt], reply[kApduProtocolAt + 1]};
            continue;
        }
        // Staged, so that an answer without status words leaves nothing behind.
        std::uint8_t answer[VOMEK_PICC_APDU_REPLY_MAX];
        int length = judgeReply(handle, Cmd::PiccApdu, reply, Output(answer, sizeof answer));
        if (length < 0) return length;
        if (static_cast<std::size_t>(length) < kStatusWords) return VOMEK_E_BAD_REPLY;
        std::memcpy(response, answer, static_cast<std::size_t>(length));
        return length - static_cast<int>(kStatusWords);
    }
}

int authenticate(int handle, Cmd cmd, std::uint8_t keyMode, std::uint8_t sector, const std::uint8_t* key) {
    if (int r = checkCall(handle)) return r;
    if (sector >= kSectors) return VOMEK_E_OUT_OF_RANGE;
    Params params{keyMode, sector};
    if (cmd != Cmd::Authenticate) {
        if (key == nullptr) return VOMEK_E_OUT_OF_RANGE;
        params.insert(params.end(), key, key + VOMEK_PICC_KEY_SIZE);
    }
    return run(handle, cmd, params);
}

// One block, staged: the caller gets all sixteen bytes or none.
int readBlock(int handle, Cmd cmd, std::uint8_t block, std::uint8_t* data) {
    std::uint8_t staged[VOMEK_PICC_BLOCK_SIZE];
    std::size_t n = 0;
    CallOptions options;
    options.received = &n;
    int r = run(handle, cmd, {block}, Output(staged, sizeof staged), options);
    if (r != VOMEK_OK) return r;
    if (n != VOMEK_PICC_BLOCK_SIZE) return VOMEK_E_BAD_REPLY;
    std::memcpy(data, staged, sizeof staged);
    return VOMEK_OK;
}

int writeBlock(int handle, Cmd cmd, std::uint8_t block, const std::uint8_t* data) {
    Params params{block};
    platform::appendBytes(params, data, data + VOMEK_PICC_BLOCK_SIZE);
    return run(handle, cmd, params);
}

int readValue(int handle, std::uint8_t block, int* value) {
    if (int r = checkCall(handle, {value})) return r;
    std::uint8_t data[VOMEK_PICC_BLOCK_SIZE];
    int r = readBlock(handle, Cmd::ReadValue, block, data);
    if (r != VOMEK_OK) return r;
    std::int32_t v = 0;
    if (!decodeValueBlock(data, v)) return VOMEK_E_VALUE;
    *value = v;
    return VOMEK_OK;
}

int changeValue(int handle, Cmd cmd, std::uint8_t block, int amount) {
    const auto a = static_cast<std::uint32_t>(amount);
    return run(handle, cmd,
               {block, static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(a >> 8),
                static_cast<std::uint8_t>(a >> 16), static_cast<std::uint8_t>(a >> 24)});
}

int initValue(int handle, std::uint8_t block, int value) {
    const ValueBlock b = encodeValueBlock(value, block);
    return writeBlock(handle, Cmd::InitValue, block, b.data());
}

// The commands whose answer goes to a buffer of the caller's.
int answerTo(int handle, Cmd cmd, const Params& params, std::uint8_t* out, std::size_t capacity) {
    if (int r = checkCall(handle, {out})) return r;
    return run(handle, cmd, params, Output(out, capacity));
}

// The vicinity AFI and DSFID commands send the second parameter byte only
// after a 0.
int vicinityParameter(int handle, Cmd cmd, const std::uint8_t* parameter, std::uint8_t* out) {
    if (int r = checkCall(handle, {parameter, out})) return r;
    Params params{parameter[0]};
    if (parameter[0] == 0) params.push_back(parameter[1]);
    return run(handle, cmd, params, Output(out, VOMEK_PICC_REPLY_MAX));
}

int writeVicinityBlock(int handle, std::uint8_t block, const std::uint8_t* data, std::uint8_t* out) {
    if (int r = checkCall(handle, {data, out})) return r;
    Params params{block};
    params.insert(params.end(), data, data + kVicinityBlock);
    return run(handle, Cmd::WriteVicinityBlock, params, Output(out, VOMEK_PICC_REPLY_MAX));
}

int writeUltralight(int handle, std::uint8_t page, const std::uint8_t* data) {
    if (int r = checkCall(handle, {data})) return r;
    Params params{kUltralightWrite, page};
    params.insert(params.end(), data, data + kUltralightPage);
    return run(handle, Cmd::UltralightWrite, params);
}

int readEmulation(int handle, std::uint8_t parameter, int* length, std::uint8_t* data) {
    if (int r = checkCall(handle, {length, data})) return r;
    std::size_t n = 0;
    CallOptions options;
    options.received = &n;
    int r = run(handle, Cmd::CardEmulationRead, {parameter}, Output(data, VOMEK_EMULATION_DATA_MAX), options);
    if (r == VOMEK_OK) *length = static_cast<int>(n);
    return r;
}

}  // namespace

int selectCard(int handle, std::uint8_t cardType) {
    return run(handle, cardType == kSelectTypeA ? Cmd::SelectTypeA : Cmd::SelectOtherType);
}

int readMifareBlock(int handle, std::uint8_t block, std::uint8_t* data) {
    if (int r = checkCall(handle, {data})) return r;
    return readBlock(handle, Cmd::ReadBlock, block, data);
}

int authenticateWithHeldKey(int handle, std::uint8_t keyMode, std::uint8_t sector) {
    return authenticate(handle, Cmd::Authenticate, keyMode, sector, nullptr);
}

}  // namespace vomek

using namespace vomek;

extern "C" {

VOMEK_API int VOMEK_CALL PICC_Reader_SetTypeA(int handle) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return run(handle, Cmd::SetPiccType, {kTypeA}); });
}

VOMEK_API int VOMEK_CALL PICC_Reader_SetTypeB(int handle) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return run(handle, Cmd::SetPiccType, {kTypeB}); });
}

VOMEK_API int VOMEK_CALL PICC_Reader_Request(int handle) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return run(handle, Cmd::Request); });
}

VOMEK_API int VOMEK_CALL PICC_Reader_anticoll(int handle, unsigned char* uid) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return answerTo(handle, Cmd::Anticollision, {}, uid, VOMEK_PICC_UID_MAX); });
}

VOMEK_API int VOMEK_CALL PICC_Reader_Select(int handle, unsigned char cardType) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return selectCard(handle, cardType); });
}

VOMEK_API int VOMEK_CALL PICC_Reader_PowerOnTypeA(int handle, unsigned char* out) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return answerTo(handle, Cmd::PowerOnTypeA, {}, out, VOMEK_PICC_ATS_MAX); });
}

VOMEK_API int VOMEK_CALL PICC_Reader_PowerOnTypeB(int handle, unsigned char* out) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return answerTo(handle, Cmd::PowerOnTypeB, {}, out, VOMEK_PICC_ATS_MAX); });
}

VOMEK_API int VOMEK_CALL PICC_Reader_Application(int handle, int length, const unsigned char* apdu,
                                                 unsigned char* response) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return exchangeApdu(handle, length, apdu, response); });
}

VOMEK_API int VOMEK_CALL PICC_Reader_Authentication(int handle, unsigned char keyMode, unsigned char sector) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return authenticateWithHeldKey(handle, keyMode, sector); });
}

VOMEK_API int VOMEK_CALL PICC_Reader_Authentication_Pass(int handle, unsigned char keyMode, unsigned char sector,
                                                         const unsigned char* key) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return authenticate(handle, Cmd::AuthenticateWithKey, keyMode, sector, key); });
}

VOMEK_API int VOMEK_CALL PICC_Reader_LoadKey(int handle, unsigned char keyMode, unsigned char sector,
                                             const unsigned char* key) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return authenticate(handle, Cmd::LoadKey, keyMode, sector, key); });
}

VOMEK_API int VOMEK_CALL PICC_Reader_Read(int handle, unsigned char block, unsigned char* data) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return readMifareBlock(handle, block, data); });
}

VOMEK_API int VOMEK_CALL PICC_Reader_Write(int handle, unsigned char block, const unsigned char* data) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] {
        if (int r = checkCall(handle, {data})) return r;
        return writeBlock(handle, Cmd::WriteBlock, block, data);
    });
}

VOMEK_API int VOMEK_CALL PICC_Reader_Readval(int handle, unsigned char block, int* value) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return readValue(handle, block, value); });
}

VOMEK_API int VOMEK_CALL PICC_Reader_Initval(int handle, unsigned char block, int value) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return initValue(handle, block, value); });
}

VOMEK_API int VOMEK_CALL PICC_Reader_Increment(int handle, unsigned char block, int amount) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return changeValue(handle, Cmd::Increment, block, amount); });
}

VOMEK_API int VOMEK_CALL PICC_Reader_Decrement(int handle, unsigned char block, int amount) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return changeValue(handle, Cmd::Decrement, block, amount); });
}

VOMEK_API int VOMEK_CALL PICC_Reader_M1Rest(int handle, unsigned char* out) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return answerTo(handle, Cmd::M1Reset, {}, out, VOMEK_PICC_REPLY_MAX); });
}

VOMEK_API int VOMEK_CALL PICC_Reader_Inventory(int handle, unsigned char* out) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return answerTo(handle, Cmd::Inventory, {}, out, VOMEK_PICC_REPLY_MAX); });
}

VOMEK_API int VOMEK_CALL PICC_Reader_15693_Read(int handle, unsigned char block, unsigned char* out) noexcept {
    return serialised(VOMEK_E_TRANSFER,
                      [&] { return answerTo(handle, Cmd::ReadVicinityBlock, {block}, out, VOMEK_PICC_REPLY_MAX); });
}

VOMEK_API int VOMEK_CALL PICC_Reader_15693_Write(int handle, unsigned char block, const unsigned char* data,
                                                 unsigned char* out) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return writeVicinityBlock(handle, block, data, out); });
}

VOMEK_API int VOMEK_CALL PICC_Reader_API(int handle, const unsigned char* parameter, unsigned char* out) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return vicinityParameter(handle, Cmd::VicinityAfi, parameter, out); });
}

VOMEK_API int VOMEK_CALL PICC_Reader_DSFID(int handle, const unsigned char* parameter, unsigned char* out) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return vicinityParameter(handle, Cmd::VicinityDsfid, parameter, out); });
}

VOMEK_API int VOMEK_CALL PICC_Reader_LockDataBlock(int handle, unsigned char block, unsigned char* out) noexcept {
    return serialised(VOMEK_E_TRANSFER,
                      [&] { return answerTo(handle, Cmd::LockVicinityBlock, {block}, out, VOMEK_PICC_REPLY_MAX); });
}

VOMEK_API int VOMEK_CALL PICC_Reader_SystemInfor(int handle, unsigned char* out) noexcept {
    return serialised(VOMEK_E_TRANSFER,
                      [&] { return answerTo(handle, Cmd::VicinitySystemInfo, {}, out, VOMEK_PICC_REPLY_MAX); });
}

VOMEK_API int VOMEK_CALL PICC_Ultralight_Read(int handle, unsigned char page, unsigned char* out) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] {
        return answerTo(handle, Cmd::UltralightRead, {kUltralightRead, page}, out, VOMEK_ULTRALIGHT_READ_MAX);
    });
}

VOMEK_API int VOMEK_CALL PICC_Ultralight_Write(int handle, unsigned char page, const unsigned char* data) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return writeUltralight(handle, page, data); });
}

VOMEK_API int VOMEK_CALL PICC_CardEmulation(int handle, unsigned char mode) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return run(handle, Cmd::CardEmulation, {mode}); });
}

VOMEK_API int VOMEK_CALL PICC_CardEmulation_Read(int handle, unsigned char parameter, int* length,
                                                 unsigned char* data) noexcept {
    return serialised(VOMEK_E_TRANSFER, [&] { return readEmulation(handle, parameter, length, data); });
}

}  // extern "C"
