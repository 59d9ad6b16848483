// Command APDUs to the holder's card or the PSAM through the reader library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace trelda {

constexpr int kUserSlot = 1;
constexpr int kPsamSlot = 17;

// A card's answer: the response bytes with SW1 SW2 at the end, or a
// negative reader error in `result`.
struct Answer {
    int result = 0;
    // Room for the longest answer the reader library hands back (256 data
    // bytes and the status words), with a margin.
    std::uint8_t bytes[272] = {};

    int length() const { return result > 0 ? result : 0; }
    // SW1, the byte before the last; 0 when there is none.
    std::uint8_t sw1() const { return result >= 2 ? bytes[result - 2] : 0; }
    // The response without the status words.
    std::string data() const;
    // Every response byte as hex digits (status words included).
    std::string hex(bool upper = true) const;
    // The response without the status words as hex digits: values are cut
    // from this, so a short answer never passes its status words off as data.
    std::string dataHex(bool upper = true) const;
};

Answer sendApdu(int slot, const std::vector<std::uint8_t>& apdu);

// "DDF1" is selected by name, any other four-character name ("DF01",
// "EF0A") by the identifier its characters spell in hex.
std::vector<std::uint8_t> selectCommand(const char* name, std::uint8_t p1 = 0x00);
std::vector<std::uint8_t> readRecordByTag(std::uint8_t tag, std::uint8_t le);
std::vector<std::uint8_t> readRecordByNumber(std::uint8_t record, std::uint8_t le);

// The part of s from pos on, at most n characters; empty when s is shorter
// than pos.
std::string slice(const std::string& s, std::size_t pos, std::size_t n = std::string::npos);
// s up to its first zero byte.
std::string untilZero(const std::string& s);

}  // namespace trelda
