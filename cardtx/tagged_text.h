// Reading the tagged input texts of the transactions ("<DF01><EF05><C1>..").
// Nothing is escaped: a value runs to the next "<".
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace trelda {

// The text between the first `open` and the next `close` after it; empty
// when either is missing.
std::string textBetween(const std::string& text, const std::string& open, const std::string& close);

// Name of the element that starts at the next "<" from pos (the text up to
// the following ">"); pos moves behind it. False when there is none.
bool nextElement(const std::string& text, std::size_t& pos, std::string& name);

// An item element "<Cnn>" value "</Cnn>" at or after pos. number is the
// decimal after "<C" (-1 when it is not a number), value the text up to the
// next "<"; pos moves behind the closing element. False when no "<" follows.
bool nextItem(const std::string& text, std::size_t& pos, int& number, std::string& value);

// Decimal as the C library reads it: blanks, a sign, then digits up to the
// first non-digit; no digits is 0. A value beyond the int range saturates.
int decimalValue(const char* text);

// What the PIN-protected reads name: "<DF01><EF05><C02></C02>" gives DF01,
// EF05 and item 2. The first "<" and the ">" after it hold the DF name, the
// next pair the EF name; the item number is the decimal value of the text
// that starts two characters after the third "<" and runs to the third ">". A pair not found leaves its name empty and the
// item 0, as it leaves every one after it.
struct ItemPath {
    std::string df, ef;
    int item = 0;
};
ItemPath itemPathOf(const std::string& input);

// The `length` characters behind the first `tag` (fewer where the text
// ends); false when the tag is missing. The debits' inputs are read so:
// "<YKA065>000004B0" carries its value by length, no closing tag needed.
bool valueAfterTag(const std::string& text, const std::string& tag, std::size_t length, std::string& value);

// Values of the elements that hold one, in order ("<A>1</A><B>2</B>" ->
// 1, 2; a wrapping "<DATA>" holds none).
std::vector<std::string> elementValues(const std::string& text);

}  // namespace trelda
