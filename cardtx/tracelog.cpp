#include "cardtx/tracelog.h"

#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "platform/system.h"

namespace trelda {
namespace {

// Length of the longest prefix of text, at most limit bytes, that does not
// end inside a double-byte GBK character.
std::size_t gbkPrefix(const char* text, std::size_t limit) {
    std::size_t i = 0;
    while (text[i] != '\0') {
        std::size_t step = static_cast<unsigned char>(text[i]) >= 0x81 && text[i + 1] != '\0' ? 2 : 1;
        if (i + step > limit) break;
        i += step;
    }
    return i;
}

}  // namespace

void WriteLog(const char* text) {
    if (text == nullptr) text = "";
    char line[kTraceLineSize] = {};
    platform::LocalTime t = platform::clock().localTime();
    int n = std::snprintf(line, sizeof line, "%.4d-%.2d-%.2d %.2d:%.2d:%.2d-->  ", t.year, t.month, t.day, t.hour,
                          t.minute, t.second);
    if (n < 0 || n >= kTraceLineSize) return;
    std::size_t used = static_cast<std::size_t>(n);
    std::size_t room = sizeof line - used - 3;  // CR LF and the terminator
    std::size_t take = gbkPrefix(text, room);
    std::memcpy(line + used, text, take);
    used += take;
    line[used++] = '\r';
    line[used++] = '\n';
    platform::appendToFile(kTraceLogName, line, used);
}

}  // namespace trelda
