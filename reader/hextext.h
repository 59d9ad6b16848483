// Hex text as the reader library reads and writes it.
#pragma once

namespace vomek {

// '1'..'9', 'A'..'F', 'a'..'f' give 1..15; everything else, '0' included,
// gives 0 (the lenient mapping of StrToHex).
int lenientDigitValue(char c);

// '0'..'9', 'A'..'F', 'a'..'f' give 0..15; anything else gives 1000, so a
// byte built from it is visibly out of range (memory-card commands).
int strictDigitValue(char c);

}  // namespace vomek
