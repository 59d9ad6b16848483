#include "tools/dialogkit/dialogkit.h"

#include <algorithm>

namespace dialogkit {

// The interface library's texts are in the Chinese ANSI code page,
// whatever the system's own is.
constexpr UINT kGbk = 936;

std::wstring fromGbk(const char* gbk) {
    const int n = MultiByteToWideChar(kGbk, 0, gbk, -1, nullptr, 0);
    if (n <= 1) return {};
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(kGbk, 0, gbk, -1, wide.data(), n);
    wide.resize(static_cast<std::size_t>(n - 1));
    return wide;
}

std::string toGbk(const std::wstring& text) {
    if (text.empty()) return {};
    const int n = WideCharToMultiByte(kGbk, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string gbk(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(kGbk, 0, text.c_str(), -1, gbk.data(), n, nullptr, nullptr);
    gbk.resize(static_cast<std::size_t>(n - 1));
    return gbk;
}

std::wstring text(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    const int n = GetWindowTextLengthW(control);
    if (n <= 0) return {};
    std::wstring t(static_cast<std::size_t>(n) + 1, L'\0');
    const int got = GetWindowTextW(control, t.data(), n + 1);
    t.resize(static_cast<std::size_t>(std::max(got, 0)));
    return t;
}

void setText(HWND dialog, int id, const std::wstring& text) { SetDlgItemTextW(dialog, id, text.c_str()); }

bool Buffer::assign(const std::string& gbk) {
    if (gbk.size() + 1 > bytes_.size()) return false;
    clear();
    std::copy(gbk.begin(), gbk.end(), bytes_.begin());
    return true;
}

bool readField(HWND dialog, int id, Buffer& buffer, const wchar_t* label, const wchar_t* title) {
    if (buffer.assign(toGbk(text(dialog, id)))) return true;
    std::wstring limit = std::to_wstring(buffer.capacity() - 1);
    message(dialog, std::wstring(label) + L"内容过长，最多" + limit + L"字节！", title, MB_ICONWARNING);
    return false;
}

std::wstring format(const wchar_t* pattern, long result, const std::wstring& text) {
    std::wstring out;
    for (const wchar_t* p = pattern; *p; ++p) {
        if (p[0] == L'%' && p[1] == L'd') {
            out += std::to_wstring(result);
            ++p;
        } else if (p[0] == L'%' && p[1] == L'l' && p[2] == L'd') {
            out += std::to_wstring(result);
            p += 2;
        } else if (p[0] == L'%' && p[1] == L's') {
            out += text;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

int message(HWND owner, const std::wstring& text, const wchar_t* title, UINT icon) {
    return MessageBoxW(owner, text.c_str(), title, MB_OK | icon);
}

std::string cardInfoOf(const char* basicRecord) {
    std::vector<std::string> fields;
    std::string rest = basicRecord;
    for (std::size_t bar; fields.size() < 4 && (bar = rest.find('|')) != std::string::npos; rest.erase(0, bar + 1)) {
        fields.push_back(rest.substr(0, bar));
    }
    return fields.size() < 4 ? std::string() : fields[3] + "|" + fields[2] + "|";
}

namespace {

INT_PTR CALLBACK aboutProc(HWND about, UINT msg, WPARAM wParam, LPARAM) {
    if (msg == WM_INITDIALOG) return TRUE;
    if (msg == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(about, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

}  // namespace

void addAboutEntry(HWND main, UINT command, const wchar_t* caption) {
    HMENU menu = GetSystemMenu(main, FALSE);
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, command, caption);
}

bool handleFrame(HWND main, UINT msg, WPARAM wParam, UINT command, int aboutDialog) {
    if (msg == WM_SYSCOMMAND && (wParam & 0xFFF0) == command) {
        DialogBoxW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(aboutDialog), main, aboutProc);
        return true;
    }
    if (msg == WM_CLOSE || (msg == WM_COMMAND && LOWORD(wParam) == IDCANCEL)) {
        EndDialog(main, 0);
        return true;
    }
    return false;
}

long long nowMs() {
    LARGE_INTEGER frequency, count;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&count);
    return count.QuadPart * 1000 / frequency.QuadPart;
}

}  // namespace dialogkit
