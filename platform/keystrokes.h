// Keystrokes into the window that has the focus, for the keyboard wedge.
// The operating system's sink is chosen by the build (keystrokes_linux.cpp,
// keystrokes_windows.cpp); tests install one of their own with
// setKeystrokeSink.
#pragma once

#include <cstdint>

namespace platform {

class KeystrokeSink {
public:
    virtual ~KeystrokeSink() = default;
    // False when keystrokes cannot reach the system (nothing to type into).
    virtual bool ready() = 0;
    // One key down or up by its Windows virtual-key code: '0'..'9' and
    // 'A'..'Z' are the codes of those characters. False when it was lost.
    virtual bool key(std::uint8_t virtualKey, bool down) = 0;
};

// The sink in force: the one installed last, else the operating system's.
KeystrokeSink& keystrokes();
// nullptr restores the operating system's sink. The caller keeps ownership.
void setKeystrokeSink(KeystrokeSink* sink);
// The operating system's sink (defined by the per-system source file).
KeystrokeSink& osKeystrokeSink();

}  // namespace platform
