#include <windows.h>

#include "platform/text.h"
#include "platform/text_sequences.h"

namespace platform {
namespace {

// Chinese (simplified) GBK, named explicitly: the ANSI code page of the
// machine may be anything.
constexpr UINT kGbk = 936;

// Strict decoding of a whole piece; false when any byte is not valid.
bool toWide(UINT page, const char* p, std::size_t n, std::wstring& out) {
    out.clear();
    if (n == 0) return true;
    const int want = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, p, static_cast<int>(n), nullptr, 0);
    if (want <= 0) return false;
    out.resize(static_cast<std::size_t>(want));
    return MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, p, static_cast<int>(n), &out[0], want) == want;
}

// false when a character has no counterpart in the target page (it becomes '?').
bool fromWide(UINT page, const std::wstring& in, std::string& out) {
    out.clear();
    if (in.empty()) return true;
    BOOL usedDefault = FALSE;
    // UTF-8 takes no default character; everything a wide string holds fits it.
    BOOL* flag = page == CP_UTF8 ? nullptr : &usedDefault;
    const char* fallback = page == CP_UTF8 ? nullptr : "?";
    const int want = WideCharToMultiByte(page, 0, in.data(), static_cast<int>(in.size()), nullptr, 0, fallback, flag);
    if (want <= 0) {
        out.assign(in.size(), '?');
        return false;
    }
    out.resize(static_cast<std::size_t>(want));
    WideCharToMultiByte(page, 0, in.data(), static_cast<int>(in.size()), &out[0], want, fallback, flag);
    return usedDefault == FALSE;
}

bool convert(UINT to, UINT from, const std::string& in, std::string& out) {
    std::wstring wide;
    if (toWide(from, in.data(), in.size(), wide) && fromWide(to, wide, out)) return true;
    // Something did not convert: go character by character, so that each bad
    // one costs one '?' (a character beyond the BMP is two wide characters).
    out.clear();
    std::size_t at = 0;
    while (at < in.size()) {
        const std::size_t n =
            undecodableLength(reinterpret_cast<const unsigned char*>(in.data()) + at, in.size() - at, from == CP_UTF8);
        std::string piece;
        if (toWide(from, in.data() + at, n, wide) && fromWide(to, wide, piece))
            out += piece;
        else
            out += '?';
        at += n;
    }
    return false;
}

}  // namespace

bool utf8ToGbk(const std::string& utf8, std::string& gbk) { return convert(kGbk, CP_UTF8, utf8, gbk); }
bool gbkToUtf8(const std::string& gbk, std::string& utf8) { return convert(CP_UTF8, kGbk, gbk, utf8); }

}  // namespace platform
