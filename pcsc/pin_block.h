// The PIN pad commands of PC/SC part 10 as the driver takes them: the
// application's PIN_VERIFY_STRUCTURE or PIN_MODIFY_STRUCTURE gives an APDU
// template and how to lay the PIN into it; the driver collects the PIN on
// the reader's pad and fills it in, so the PIN never passes the application.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ifd {

// How one PIN is laid into the APDU's data (after Lc).
struct PinFormat {
    bool unitsAreBytes = true;      // the PIN position counts bytes (else bits)
    unsigned pinPosition = 0;       // in those units, from the block's start
    bool rightJustified = false;
    enum class Coding : std::uint8_t { Binary, Bcd, Ascii } coding = Coding::Bcd;
    unsigned lengthBits = 0;        // the PIN length field's size; 0 for none
    bool lengthUnitsAreBytes = false;
    unsigned lengthPosition = 0;    // in its own units, from the block's start
    unsigned blockBytes = 0;        // 0: the block ends where the PIN ends
    unsigned minDigits = 0, maxDigits = 0;
};

struct PinRequest {
    std::uint8_t timeoutSeconds = 0;  // 0: the driver's default
    PinFormat format;
    // Modify only: where each block starts in the data, and which entries
    // the holder makes (current PIN, new PIN, new PIN again).
    bool modify = false;
    unsigned oldOffset = 0, newOffset = 0;
    bool enterOld = false, confirmNew = false;
    std::vector<std::uint8_t> apdu;  // the template: header, Lc, data
};

enum class Parse {
    Ok,
    BadSize,   // the structure's own lengths disagree, or it is too short
    Refused,   // well formed, but not something this reader can build
};

Parse parseVerify(const std::uint8_t* in, std::size_t n, PinRequest& out);
Parse parseModify(const std::uint8_t* in, std::size_t n, PinRequest& out);

// The PIN as the pad delivered it: key values 0..9, or ASCII digits (a
// byte in 11..63 marks the ASCII form, as the transaction library reads it).
// False for anything else.
bool padDigits(const std::uint8_t* data, std::size_t n, std::string& digits);

// Lays one PIN into apdu as the format and the block offset say (the
// template's data grows when the block ends with the PIN). False when the
// PIN does not fit the block, the data or the template.
bool layPin(const PinFormat& f, unsigned blockOffset, const std::string& digits, std::vector<std::uint8_t>& apdu);

// Status words the reader answers in place of the card's (PC/SC part 10).
constexpr std::uint8_t kSwTimeout[2] = {0x64, 0x00};
constexpr std::uint8_t kSwCancelled[2] = {0x64, 0x01};
constexpr std::uint8_t kSwMismatch[2] = {0x64, 0x02};
constexpr std::uint8_t kSwBadLength[2] = {0x64, 0x03};
constexpr std::uint8_t kSwBadStructure[2] = {0x6B, 0x80};

}  // namespace ifd
