#include "display.h"

#include <cstdio>

#include "platform/text.h"

std::string forTerminal(const std::string& gbk) {
    const std::string utf8 = platform::gbkToUtf8(gbk);
    std::string shown;
    for (unsigned char c : utf8) {
        if (c < 0x20 || c == 0x7F) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            shown += escaped;
        } else {
            shown += static_cast<char>(c);
        }
    }
    return shown;
}
