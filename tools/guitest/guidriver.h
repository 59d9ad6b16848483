// Drives a dialog program from another process, as a person would: finds
// its windows and controls, types into fields, clicks buttons, reads texts
// and message boxes back, and photographs a window. Every wait is bounded.
#pragma once

#include <windows.h>

#include <string>

namespace guidriver {

// How long any one wait may take.
constexpr DWORD kWaitMs = 10000;

// The program under test, started beside the test program and ended when
// the object goes (closed, or terminated if it will not close).
class App {
public:
    explicit App(const wchar_t* exeName);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    bool started() const { return process_ != nullptr; }
    // A visible top-level window of the program with this title, or null.
    HWND window(const std::wstring& title, DWORD waitMs = kWaitMs) const;
    // The message box of the program on screen now, or null.
    HWND messageBox(DWORD waitMs) const;
    DWORD thread() const { return thread_; }

private:
    HANDLE process_ = nullptr;
    DWORD thread_ = 0;
};

HWND item(HWND dialog, int id);
std::wstring text(HWND control);
void setText(HWND control, const std::wstring& text);
// Clicks and returns once the program has handled the click or shows a
// modal window (a message box or dialog) from it.
void click(HWND button);
// Returns once the window's thread has handled what was sent before.
void sync(HWND window);
// Posts a command (a system-menu entry, a dialog's OK) and syncs.
void command(HWND window, UINT message, WPARAM wParam);

// A message box as shown: title, text and the kind of its icon.
enum class Icon { None, Information, Warning, Error };
struct Box {
    std::wstring title;
    std::wstring text;
    Icon icon = Icon::None;
};
// Reads the message box and presses its OK button; false when none came.
bool takeMessageBox(const App& app, Box& box, DWORD waitMs = kWaitMs);

// Writes the window as it is on screen to a 24-bit BMP file.
bool screenshot(HWND window, const std::wstring& path);

// A text of the national interface library (GBK) as the programs show it.
std::wstring fromGbk(const char* gbk);

// Combo boxes: selection and entries.
int selection(HWND combo);
void select(HWND combo, int index);
int count(HWND combo);
std::wstring entry(HWND combo, int index);

}  // namespace guidriver
