#include <iconv.h>

#include <cstdio>

#include "display.h"

std::string forTerminal(const std::string& gbk) {
    iconv_t cd = iconv_open("UTF-8", "GBK");
    if (cd == reinterpret_cast<iconv_t>(-1)) return gbk;
    std::string out;
    std::size_t i = 0;
    while (i < gbk.size()) {
        char buf[256];
        char* in = const_cast<char*>(gbk.data() + i);
        std::size_t inLeft = gbk.size() - i;
        char* o = buf;
        std::size_t oLeft = sizeof buf;
        std::size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(buf, static_cast<std::size_t>(o - buf));
        std::size_t used = static_cast<std::size_t>(in - (gbk.data() + i));
        i += used;
        if (r == static_cast<std::size_t>(-1) && used == 0 && o == buf) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02X", static_cast<unsigned char>(gbk[i]));
            out += esc;
            ++i;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}
