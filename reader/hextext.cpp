#include "reader/hextext.h"

namespace vomek {

int lenientDigitValue(char c) {
    if (c >= '1' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}

int strictDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 1000;
}

void writeHex(const std::uint8_t* data, std::size_t n, char* out) {
    static const char digits[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < n; ++i) {
        out[2 * i] = digits[data[i] >> 4];
        out[2 * i + 1] = digits[data[i] & 0x0F];
    }
    out[2 * n] = '\0';
}

void readHexLeniently(const char* text, std::size_t chars, std::uint8_t* out) {
    for (std::size_t i = 0; i < chars / 2; ++i)
        out[i] = static_cast<std::uint8_t>(16 * lenientDigitValue(text[2 * i]) + lenientDigitValue(text[2 * i + 1]));
}

}  // namespace vomek
