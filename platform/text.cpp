#include "platform/text.h"

#include "platform/text_sequences.h"

namespace platform {

std::size_t undecodableLength(const unsigned char* p, std::size_t left, bool utf8) {
    if (utf8) {
        std::size_t n = 1;
        if (p[0] >= 0xC2 && p[0] <= 0xDF)
            n = 2;
        else if (p[0] >= 0xE0 && p[0] <= 0xEF)
            n = 3;
        else if (p[0] >= 0xF0 && p[0] <= 0xF4)
            n = 4;
        // A sequence cut short is one bad character with what there is of it.
        std::size_t i = 1;
        while (i < n && i < left && (p[i] & 0xC0) == 0x80) ++i;
        return i;
    }
    // GBK: a lead byte 81..FE takes a trail byte 40..FE with it.
    if (p[0] >= 0x81 && p[0] <= 0xFE && left >= 2 && p[1] >= 0x40 && p[1] <= 0xFE && p[1] != 0x7F) return 2;
    return 1;
}

std::string utf8ToGbk(const std::string& utf8) {
    std::string out;
    utf8ToGbk(utf8, out);
    return out;
}

std::string gbkToUtf8(const std::string& gbk) {
    std::string out;
    gbkToUtf8(gbk, out);
    return out;
}

}  // namespace platform
