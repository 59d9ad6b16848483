// Hex text as the reader library reads and writes it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vomek {

// '1'..'9', 'A'..'F', 'a'..'f' give 1..15; everything else, '0' included,
// gives 0 (the lenient mapping of StrToHex).
int lenientDigitValue(char c);

// '0'..'9', 'A'..'F', 'a'..'f' give 0..15; anything else gives 1000, so a
// byte built from it is visibly out of range (memory-card commands).
int strictDigitValue(char c);

// n bytes as 2n upper-case digits and a NUL.
void writeHex(const std::uint8_t* data, std::size_t n, char* out);

// chars/2 digit pairs into bytes by the lenient mapping; an odd last digit
// is ignored.
void readHexLeniently(const char* text, std::size_t chars, std::uint8_t* out);

}  // namespace vomek
