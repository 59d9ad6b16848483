// The resident ID card as the reader's ID card module reads it: the
// identity message (UCS-2 little-endian text in fixed fields padded with
// blanks), the holder's photo in the format of our photo decoder stand-in
// (outside/unpack/README.md, encoded here from that description), the
// fingerprint block and the card's UID and serial number.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sim::idcard {

constexpr std::size_t kMessageSize = 256;
constexpr std::size_t kPhotoSize = 1024;
constexpr std::size_t kFingerprintSize = 1024;

// The fields as the card holds them, in UTF-8; sex and nation as their
// codes ("1" male, "2" female; "01" ... "57").
struct Identity {
    std::string name, sex, nation, birth, address, number, authority, validFrom, validTo;
};

// Where a field lies in the message, by the name control lines use for it.
struct Field {
    const char* name;
    std::string Identity::*text;
    std::size_t at;     // byte offset
    std::size_t chars;  // width in UCS-2 characters
};
const std::vector<Field>& fields();
const Field* findField(const std::string& name);

// The 256-byte message; false, with the reason, when a field holds more
// characters than its width or one beyond UCS-2, or is not UTF-8.
bool encodeMessage(const Identity& id, std::vector<std::uint8_t>& message, std::string& error);
// The characters of a UTF-8 text as UCS-2 code units; false as above.
bool toUcs2(const std::string& utf8, std::vector<std::uint16_t>& units);

// The photo: 34 x 42 pixels, each one of 16 colours (red, green, blue).
struct Picture {
    static constexpr int kWidth = 34;
    static constexpr int kHeight = 42;
    std::array<std::array<std::uint8_t, 3>, 16> palette{};
    std::array<std::uint8_t, kWidth * kHeight> pixels{};  // colour index, top row first

    std::uint8_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y * kWidth + x)]; }
};
// The 1024 bytes the card holds.
std::vector<std::uint8_t> encodePhoto(const Picture& picture);

struct Card {
    Identity identity;
    Picture photo;
    std::vector<std::uint8_t> fingerprint;  // kFingerprintSize bytes
    std::vector<std::uint8_t> uid;          // 8 bytes
    std::string serial;                     // the card's serial number (ASCII)
};

// 程远舟, the holder of the sample social security card, with a drawn
// portrait. `variant` changes the picture's colours, so that tests can tell
// two photos apart.
Card sampleCard(int variant = 0);
Picture samplePortrait(int variant = 0);

}  // namespace sim::idcard
