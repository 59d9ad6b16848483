#include <iconv.h>

#include <cerrno>

#include "platform/text.h"

namespace platform {
namespace {

// How many bytes to step over when `p` starts something that did not
// convert: one character of the source encoding if it looks like one, else
// one byte, so that a stray byte never swallows the ASCII after it.
std::size_t badLength(const unsigned char* p, std::size_t left, bool fromUtf8) {
    if (fromUtf8) {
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

bool convert(const char* to, const char* from, const std::string& in, std::string& out) {
    out.clear();
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        out.assign(in.size(), '?');
        return in.empty();
    }
    const bool fromUtf8 = from[0] == 'U';
    bool clean = true;
    char buffer[256];
    char* src = const_cast<char*>(in.data());
    std::size_t left = in.size();
    while (left > 0) {
        char* dst = buffer;
        std::size_t room = sizeof buffer;
        const std::size_t r = iconv(cd, &src, &left, &dst, &room);
        out.append(buffer, static_cast<std::size_t>(dst - buffer));
        if (r != static_cast<std::size_t>(-1)) continue;
        if (errno == E2BIG) continue;
        // EILSEQ (not valid, or no counterpart) and EINVAL (cut off at the end).
        const std::size_t skip = badLength(reinterpret_cast<const unsigned char*>(src), left, fromUtf8);
        src += skip;
        left -= skip;
        out += '?';
        clean = false;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    return clean;
}

}  // namespace

bool utf8ToGbk(const std::string& utf8, std::string& gbk) { return convert("GBK", "UTF-8", utf8, gbk); }
bool gbkToUtf8(const std::string& gbk, std::string& utf8) { return convert("UTF-8", "GBK", gbk, utf8); }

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
