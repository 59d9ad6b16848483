#include "cardtx/hexconv.h"

namespace trelda {

int BytesToHex(char* dst, const unsigned char* src, int len) {
    static const char digits[] = "0123456789ABCDEF";
    if (len < 1) return 0;
    for (int i = 0; i < len; ++i) {
        dst[2 * i] = digits[src[i] >> 4];
        dst[2 * i + 1] = digits[src[i] & 0x0F];
    }
    dst[2 * len] = '\0';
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
