// The texts that take a number or a name. '%' is never a byte of a GBK
// character, so the GBK texts serve as formats.
#include "cardtx/texts.h"

#include <algorithm>
#include <cstdio>

namespace trelda::text {
namespace {

template <typename Value>
std::string filledIn(const char* format, Value value) {
    char out[128];
    int n = std::snprintf(out, sizeof out, format, value);
    if (n < 0) return {};
    return std::string(out, std::min(static_cast<std::size_t>(n), sizeof out - 1));
}

}  // namespace

std::string pinTriesLeft(int n) { return filledIn(kPinTriesLeft, n); }
std::string changeTriesLeft(int n) { return filledIn(kChangeTriesLeft, n); }
std::string authFailed(const char* keyLabel) { return filledIn(kAuthFailed, keyLabel); }
std::string writeFailed(const std::string& file) { return filledIn(kWriteFailed, file.c_str()); }

}  // namespace trelda::text
