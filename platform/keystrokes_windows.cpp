// Keystrokes on Windows: keybd_event, as a keyboard would send them.
#include <windows.h>

#include "platform/keystrokes.h"

namespace platform {
namespace {

// The scan code the wedge has always sent with each key.
constexpr BYTE kScanCode = 1;

class KeybdEventSink : public KeystrokeSink {
public:
    bool ready() override { return true; }
    bool key(std::uint8_t virtualKey, bool down) override {
        keybd_event(virtualKey, kScanCode, down ? 0 : KEYEVENTF_KEYUP, 0);
        return true;
    }
};

}  // namespace

KeystrokeSink& osKeystrokeSink() {
    static KeybdEventSink sink;
    return sink;
}

}  // namespace platform
