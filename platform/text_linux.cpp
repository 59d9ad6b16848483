#include <iconv.h>

#include <cerrno>

#include "platform/text.h"
#include "platform/text_sequences.h"

namespace platform {
namespace {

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
        const std::size_t skip = undecodableLength(reinterpret_cast<const unsigned char*>(src), left, fromUtf8);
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

}  // namespace platform
