#include "cardtx/hexconv.h"

namespace trelda {

std::string hexText(const void* bytes, std::size_t n, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    const unsigned char* b = static_cast<const unsigned char*>(bytes);
    std::string out;
    out.reserve(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        out += digits[b[i] >> 4];
        out += digits[b[i] & 0x0F];
    }
    return out;
}

int BytesToHex(char* dst, const unsigned char* src, int len) {
    if (len < 1) return 0;
    std::string text = hexText(src, static_cast<std::size_t>(len));
    text.copy(dst, text.size());
    dst[text.size()] = '\0';
    return 2 * len;
}

int HexToBytes(unsigned char* dst, const char* hex, int len) {
    if (len < 2) return 0;
    for (int i = 0; i < len / 2; ++i)
        dst[i] = static_cast<unsigned char>(16 * HexDigitValue(hex[2 * i]) + HexDigitValue(hex[2 * i + 1]));
    return len / 2;
}

int HexDigitValue(char ch) {
    if (ch >= '1' && ch <= '9') return ch - '0';
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    return 0;
}

}  // namespace trelda
