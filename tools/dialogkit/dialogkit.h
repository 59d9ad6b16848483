// What both dialog programs do with their fields and messages: GBK texts
// for the national interface library, bounded copies of field texts into
// the programs' fixed buffers, and the formats of their messages.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

namespace dialogkit {

// Every output of the interface library goes into a zeroed buffer of this
// size, the largest any of the programs' calls was given, so that no
// output can run past a smaller one.
constexpr std::size_t kOutputSize = 20480;

std::wstring fromGbk(const char* gbk);
std::string toGbk(const std::wstring& text);

std::wstring text(HWND dialog, int id);
void setText(HWND dialog, int id, const std::wstring& text);

// A fixed-size text buffer of the program.
class Buffer {
public:
    explicit Buffer(std::size_t capacity) : bytes_(capacity, '\0') {}
    char* data() { return bytes_.data(); }
    std::size_t capacity() const { return bytes_.size(); }
    bool empty() const { return bytes_[0] == '\0'; }
    void clear() { std::fill(bytes_.begin(), bytes_.end(), '\0'); }
    // The GBK text if it fits with its NUL; false leaves the buffer as it was.
    bool assign(const std::string& gbk);

private:
    std::vector<char> bytes_;
};

// Copies a field into the buffer; a text that does not fit is refused with
// a message naming the field and its limit, and nothing is copied.
bool readField(HWND dialog, int id, Buffer& buffer, const wchar_t* label, const wchar_t* title);

// Fills "%d"/"%ld" with the result and "%s" with the text.
std::wstring format(const wchar_t* pattern, long result, const std::wstring& text = {});

int message(HWND owner, const std::wstring& text, const wchar_t* title, UINT icon);

// The card information of a basic record (fields each ended by "|"): its
// fourth field and "|", then its third and "|". Empty when the record has
// fewer than four fields.
std::string cardInfoOf(const char* basicRecord);

// The main window's frame, alike in both programs: a system-menu entry
// `command` that opens the about dialog `aboutDialog`, and closing.
void addAboutEntry(HWND main, UINT command, const wchar_t* caption);
// True when it handled the message.
bool handleFrame(HWND main, UINT msg, WPARAM wParam, UINT command, int aboutDialog);

// Milliseconds of a monotonic clock.
long long nowMs();

}  // namespace dialogkit
