#include "controls/comkit/gbk.h"


namespace comkit {
namespace {
constexpr UINT kGbk = 936;
}

std::string toGbk(BSTR text) {
    const int length = static_cast<int>(SysStringLen(text));
    if (length == 0) return std::string();
    const int want = WideCharToMultiByte(kGbk, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (want <= 0) return std::string();
    std::string out(static_cast<std::size_t>(want), '\0');
    WideCharToMultiByte(kGbk, 0, text, length, &out[0], want, nullptr, nullptr);
    // The text ends at its first NUL, as the C side will read it.
    out.resize(out.find('\0') == std::string::npos ? out.size() : out.find('\0'));
    return out;
}

BSTR fromGbk(const char* text) {
    const int bytes = static_cast<int>(std::char_traits<char>::length(text));
    if (bytes == 0) return SysAllocStringLen(L"", 0);
    const int want = MultiByteToWideChar(kGbk, 0, text, bytes, nullptr, 0);
    if (want <= 0) return SysAllocStringLen(L"", 0);
    BSTR out = SysAllocStringLen(nullptr, static_cast<UINT>(want));
    if (out) MultiByteToWideChar(kGbk, 0, text, bytes, out, want);
    return out;
}

BSTR newBstr(const wchar_t* text) { return SysAllocString(text); }

}  // namespace comkit
