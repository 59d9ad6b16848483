#include "reader/identity.h"

#include <cstdlib>

#include "platform/text.h"
#include "reader/texts.h"
#include "reader/vomek.h"

namespace vomek::idcard {
namespace {

// A field: where it lies in the message and how long it is, in characters.
struct Field {
    std::size_t at;
    std::size_t chars;
};

constexpr Field kName{0, 15};
constexpr Field kSex{30, 1};
constexpr Field kNation{32, 2};
constexpr Field kBirth{36, 8};
constexpr Field kAddress{52, 35};
constexpr Field kNumber{122, 18};
constexpr Field kAuthority{158, 15};
constexpr Field kValidFrom{188, 8};
constexpr Field kValidTo{204, 8};
// 220..255: reserved, never shown.

// A character gives at most two GBK bytes: each text fits its caller's buffer.
constexpr bool fits(Field f, std::size_t size) { return 2 * f.chars < size; }
static_assert(fits(kName, VOMEK_ID_NAME_SIZE) && fits(kAddress, VOMEK_ID_ADDRESS_SIZE) &&
                  fits(kNumber, VOMEK_ID_NUMBER_SIZE) && fits(kAuthority, VOMEK_ID_AUTHORITY_SIZE) &&
                  fits(kBirth, VOMEK_ID_DATE_SIZE) && fits(kValidFrom, VOMEK_ID_DATE_SIZE) &&
                  fits(kValidTo, VOMEK_ID_DATE_SIZE),
              "a field's text must fit the size vomek.h gives its output");
static_assert(kValidTo.at + 2 * kValidTo.chars + 36 == kMessageSize, "the fields and the reserved part fill the message");

std::string textOf(const std::uint8_t* message, Field f) { return ucs2ToGbk(message + f.at, f.chars); }

// Name, address and authority are padded with blanks: the text ends at the first.
std::string cutAtBlank(std::string text) {
    std::size_t blank = text.find(' ');
    if (blank != std::string::npos) text.resize(blank);
    return text;
}

void appendUtf8(std::string& out, unsigned c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::string ucs2ToGbk(const std::uint8_t* text, std::size_t chars) {
    std::string utf8;
    for (std::size_t i = 0; i < chars; ++i) {
        unsigned c = text[2 * i] | (text[2 * i + 1] << 8);
        if (c == 0) break;
        // UCS-2 has no surrogates: one on its own is no character.
        if (c >= 0xD800 && c <= 0xDFFF)
            utf8 += '?';
        else
            appendUtf8(utf8, c);
    }
    return platform::utf8ToGbk(utf8);
}

const char* nationName(long code) { return code >= 1 && code < text::kNationsCount ? text::kNations[code] : ""; }

Identity decodeIdentity(const std::uint8_t* message) {
    Identity id;
    id.name = cutAtBlank(textOf(message, kName));
    const std::string sex = textOf(message, kSex);
    id.sex = sex == "1" ? text::kMale : sex == "2" ? text::kFemale : text::kSexUnknown;
    // Two decimal digits; text that is no number is code 0.
    id.nation = nationName(std::strtol(textOf(message, kNation).c_str(), nullptr, 10));
    id.birth = textOf(message, kBirth);
    id.address = cutAtBlank(textOf(message, kAddress));
    id.number = textOf(message, kNumber);
    id.authority = cutAtBlank(textOf(message, kAuthority));
    id.validFrom = textOf(message, kValidFrom);
    id.validTo = textOf(message, kValidTo);
    return id;
}

}  // namespace vomek::idcard
