#include "tools/guitest/guidriver.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace guidriver {
namespace {

// Sent messages that do not come back within this are given up.
constexpr UINT kSendMs = 5000;

// The static control that holds a message box's text, and its icon.
constexpr int kBoxTextId = 0xFFFF;
constexpr int kBoxIconId = 0x0440;

std::wstring directoryOfThisProgram() {
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p(path, n);
    return p.substr(0, p.find_last_of(L"\\/") + 1);
}

struct Search {
    DWORD thread;
    const std::wstring* title;  // null: any message box
    HWND found;
};

std::wstring className(HWND w) {
    wchar_t name[64] = {};
    GetClassNameW(w, name, 64);
    return name;
}

BOOL CALLBACK findWindow(HWND w, LPARAM param) {
    auto* s = reinterpret_cast<Search*>(param);
    if (GetWindowThreadProcessId(w, nullptr) != s->thread || !IsWindowVisible(w)) return TRUE;
    if (s->title ? text(w) == *s->title : className(w) == L"#32770" && GetDlgItem(w, kBoxTextId) != nullptr) {
        s->found = w;
        return FALSE;
    }
    return TRUE;
}

HWND waitFor(DWORD thread, const std::wstring* title, DWORD waitMs) {
    const ULONGLONG end = GetTickCount64() + waitMs;
    for (;;) {
        Search s{thread, title, nullptr};
        EnumWindows(findWindow, reinterpret_cast<LPARAM>(&s));
        if (s.found || GetTickCount64() >= end) return s.found;
        Sleep(20);
    }
}

// The icon's kind by its colours: red for an error, blue for information,
// yellow for a warning, as the system's icons are drawn.
Icon iconKind(HWND icon) {
    if (icon == nullptr || !IsWindowVisible(icon)) return Icon::None;
    RECT r;
    GetWindowRect(icon, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return Icon::None;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    int red = 0, blue = 0, yellow = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const COLORREF c = GetPixel(memory, x, y);
            const int R = GetRValue(c), G = GetGValue(c), B = GetBValue(c);
            if (R > 150 && G < 100 && B < 100) ++red;
            if (B > 150 && R < 120 && G < 200) ++blue;
            if (R > 180 && G > 150 && B < 90) ++yellow;
        }
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    const int most = red > blue ? (red > yellow ? red : yellow) : (blue > yellow ? blue : yellow);
    if (most < 20) return Icon::None;
    if (most == red) return Icon::Error;
    return most == blue ? Icon::Information : Icon::Warning;
}

BOOL CALLBACK closeWindow(HWND w, LPARAM) {
    if (IsWindowVisible(w)) PostMessageW(w, WM_CLOSE, 0, 0);
    return TRUE;
}

}  // namespace

App::App(const wchar_t* exeName) {
    std::wstring exe = directoryOfThisProgram() + exeName;
    std::wstring commandLine = L"\"" + exe + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        return;
    }
    CloseHandle(pi.hThread);
    process_ = pi.hProcess;
    thread_ = pi.dwThreadId;
    WaitForInputIdle(process_, kWaitMs);
}

App::~App() {
    if (process_ == nullptr) return;
    // Close every window of the program, message boxes first.
    for (int round = 0; round < 10 && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; ++round) {
        Search s{thread_, nullptr, nullptr};
        EnumWindows(findWindow, reinterpret_cast<LPARAM>(&s));
        if (s.found) {
            PostMessageW(s.found, WM_COMMAND, IDOK, 0);
        } else {
            EnumThreadWindows(thread_, closeWindow, 0);
        }
        WaitForSingleObject(process_, 500);
    }
    if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) TerminateProcess(process_, 1);
    WaitForSingleObject(process_, kWaitMs);
    CloseHandle(process_);
}

HWND App::window(const std::wstring& title, DWORD waitMs) const {
    return process_ ? waitFor(thread_, &title, waitMs) : nullptr;
}

HWND App::messageBox(DWORD waitMs) const { return process_ ? waitFor(thread_, nullptr, waitMs) : nullptr; }

HWND item(HWND dialog, int id) { return GetDlgItem(dialog, id); }

std::wstring text(HWND control) {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(control, WM_GETTEXTLENGTH, 0, 0, SMTO_BLOCK, kSendMs, &length)) return L"<no answer>";
    std::wstring t(length + 1, L'\0');
    DWORD_PTR got = 0;
    SendMessageTimeoutW(control, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(t.data()), SMTO_BLOCK, kSendMs,
                        &got);
    t.resize(got);
    return t;
}

void setText(HWND control, const std::wstring& text) {
    DWORD_PTR ignored;
    SendMessageTimeoutW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_BLOCK, kSendMs,
                        &ignored);
}

void sync(HWND window) {
    DWORD_PTR ignored;
    SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_BLOCK, kSendMs, &ignored);
}

// Sent, not posted: the program handles sent messages in the order they
// came, so the sync after it waits for the click.
void click(HWND button) {
    SendNotifyMessageW(button, BM_CLICK, 0, 0);
    sync(button);
}

void command(HWND window, UINT message, WPARAM wParam) {
    SendNotifyMessageW(window, message, wParam, 0);
    sync(window);
}

bool takeMessageBox(const App& app, Box& box, DWORD waitMs) {
    HWND w = app.messageBox(waitMs);
    if (w == nullptr) return false;
    // Drawn before its icon is looked at.
    sync(w);
    Sleep(50);
    box.title = text(w);
    box.text = text(GetDlgItem(w, kBoxTextId));
    box.icon = iconKind(GetDlgItem(w, kBoxIconId));
    PostMessageW(w, WM_COMMAND, IDOK, 0);
    const ULONGLONG end = GetTickCount64() + waitMs;
    while (IsWindow(w) && GetTickCount64() < end) Sleep(10);
    return true;
}

bool screenshot(HWND window, const std::wstring& path) {
    RECT r;
    if (!GetWindowRect(window, &r)) return false;
    const int w = r.right - r.left, h = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    SelectObject(memory, old);

    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = w;
    info.biHeight = h;
    info.biPlanes = 1;
    info.biBitCount = 24;
    const DWORD stride = (static_cast<DWORD>(w) * 3 + 3) & ~3u;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(stride) * h);
    GetDIBits(memory, bitmap, 0, static_cast<UINT>(h), pixels.data(), reinterpret_cast<BITMAPINFO*>(&info),
              DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);

    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
    FILE* f = _wfopen(path.c_str(), L"wb");
    if (f == nullptr) return false;
    bool ok = std::fwrite(&file, sizeof file, 1, f) == 1 && std::fwrite(&info, sizeof info, 1, f) == 1 &&
              std::fwrite(pixels.data(), 1, pixels.size(), f) == pixels.size();
    return std::fclose(f) == 0 && ok;
}

std::wstring fromGbk(const char* gbk) {
    const int n = MultiByteToWideChar(936, 0, gbk, -1, nullptr, 0);
    if (n <= 1) return {};
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(936, 0, gbk, -1, w.data(), n);
    w.resize(static_cast<std::size_t>(n - 1));
    return w;
}

int selection(HWND combo) {
    DWORD_PTR index = 0;
    SendMessageTimeoutW(combo, CB_GETCURSEL, 0, 0, SMTO_BLOCK, kSendMs, &index);
    return static_cast<int>(static_cast<LRESULT>(index));
}

void select(HWND combo, int index) {
    DWORD_PTR ignored;
    SendMessageTimeoutW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0, SMTO_BLOCK, kSendMs, &ignored);
}

int count(HWND combo) {
    DWORD_PTR n = 0;
    SendMessageTimeoutW(combo, CB_GETCOUNT, 0, 0, SMTO_BLOCK, kSendMs, &n);
    return static_cast<int>(n);
}

std::wstring entry(HWND combo, int index) {
    DWORD_PTR length = 0;
    SendMessageTimeoutW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0, SMTO_BLOCK, kSendMs, &length);
    std::wstring t(length + 1, L'\0');
    DWORD_PTR got = 0;
    SendMessageTimeoutW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(t.data()),
                        SMTO_BLOCK, kSendMs, &got);
    t.resize(got == static_cast<DWORD_PTR>(CB_ERR) ? 0 : got);
    return t;
}

}  // namespace guidriver
