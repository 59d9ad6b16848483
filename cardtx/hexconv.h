// Hex text of card data: two upper-case digits per byte.
#pragma once

#include <cstddef>
#include <string>

namespace trelda {

// n bytes as 2*n hex digits, upper or lower case.
std::string hexText(const void* bytes, std::size_t n, bool upper = true);

// Writes len bytes as 2*len digits and a terminator; returns 2*len
// (0 and nothing written when len < 1).
int BytesToHex(char* dst, const unsigned char* src, int len);
// Reads len characters as len/2 digit pairs (an odd last one is ignored);
// returns len/2.
int HexToBytes(unsigned char* dst, const char* hex, int len);
// '1'..'9', 'A'..'F', 'a'..'f' give 1..15; anything else, '0' included, 0.
int HexDigitValue(char ch);

}  // namespace trelda
