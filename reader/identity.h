// The identity message of a resident ID card and where its parts lie in a
// read's reply. The message is UCS-2 (little-endian) text in fixed fields
// padded with blanks; callers receive its fields as GBK texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vomek::idcard {

// A read's reply: the message, the photo, and with the fingerprint
// command the fingerprint block.
constexpr std::size_t kMessageSize = 256;
constexpr std::size_t kPhotoAt = kMessageSize;
constexpr std::size_t kPhotoSize = 1024;
constexpr std::size_t kFingerprintAt = kPhotoAt + kPhotoSize;
constexpr std::size_t kFingerprintSize = 1024;
constexpr std::size_t kMessageAndPhoto = kFingerprintAt;                      // 1280
constexpr std::size_t kWithFingerprint = kFingerprintAt + kFingerprintSize;  // 2304

// The fields as callers receive them (GBK).
struct Identity {
    std::string name, sex, nation, birth, address, number, authority, validFrom, validTo;
};

// Decodes the kMessageSize bytes at `message`.
Identity decodeIdentity(const std::uint8_t* message);

// `chars` UCS-2 characters as GBK, ending at the first NUL character; a
// character GBK lacks becomes '?'.
std::string ucs2ToGbk(const std::uint8_t* text, std::size_t chars);

// The nation's name for its code; an empty text for a code without one.
const char* nationName(long code);

}  // namespace vomek::idcard
