// Keystrokes on Linux: a virtual keyboard made through uinput, created the
// first time it is needed and kept for the life of the process (a desktop
// takes a moment to notice a new keyboard, so one per call would lose the
// first keys). Where /dev/uinput cannot be opened (no permission, no
// module) the sink is not ready and says so.
#include <fcntl.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>

#include "platform/keystrokes.h"

namespace platform {
namespace {

struct KeyCode {
    char virtualKey;
    int code;
};

// The keys the wedge types: digits and letters, by their Windows codes.
constexpr KeyCode kKeys[] = {
    {'0', KEY_0}, {'1', KEY_1}, {'2', KEY_2}, {'3', KEY_3}, {'4', KEY_4}, {'5', KEY_5}, {'6', KEY_6},
    {'7', KEY_7}, {'8', KEY_8}, {'9', KEY_9}, {'A', KEY_A}, {'B', KEY_B}, {'C', KEY_C}, {'D', KEY_D},
    {'E', KEY_E}, {'F', KEY_F}, {'G', KEY_G}, {'H', KEY_H}, {'I', KEY_I}, {'J', KEY_J}, {'K', KEY_K},
    {'L', KEY_L}, {'M', KEY_M}, {'N', KEY_N}, {'O', KEY_O}, {'P', KEY_P}, {'Q', KEY_Q}, {'R', KEY_R},
    {'S', KEY_S}, {'T', KEY_T}, {'U', KEY_U}, {'V', KEY_V}, {'W', KEY_W}, {'X', KEY_X}, {'Y', KEY_Y},
    {'Z', KEY_Z},
};

int codeOf(std::uint8_t virtualKey) {
    for (const KeyCode& k : kKeys)
        if (static_cast<std::uint8_t>(k.virtualKey) == virtualKey) return k.code;
    return -1;
}

class UinputSink : public KeystrokeSink {
public:
    ~UinputSink() override {
        if (fd_ >= 0) {
            ioctl(fd_, UI_DEV_DESTROY);
            close(fd_);
        }
    }

    bool ready() override { return fd_ >= 0 || create(); }

    bool key(std::uint8_t virtualKey, bool down) override {
        const int code = codeOf(virtualKey);
        if (code < 0 || !ready()) return false;
        return emit(EV_KEY, code, down ? 1 : 0) && emit(EV_SYN, SYN_REPORT, 0);
    }

private:
    bool create() {
        int fd = open("/dev/uinput", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return false;
        bool ok = ioctl(fd, UI_SET_EVBIT, EV_KEY) == 0 && ioctl(fd, UI_SET_EVBIT, EV_SYN) == 0;
        for (const KeyCode& k : kKeys) ok = ok && ioctl(fd, UI_SET_KEYBIT, k.code) == 0;
        uinput_setup setup{};
        setup.id.bustype = BUS_VIRTUAL;
        std::strncpy(setup.name, "Vomek keyboard wedge", UINPUT_MAX_NAME_SIZE - 1);
        ok = ok && ioctl(fd, UI_DEV_SETUP, &setup) == 0 && ioctl(fd, UI_DEV_CREATE) == 0;
        if (!ok) {
            close(fd);
            return false;
        }
        fd_ = fd;
        return true;
    }

    bool emit(int type, int code, int value) {
        input_event e{};
        e.type = static_cast<decltype(e.type)>(type);
        e.code = static_cast<decltype(e.code)>(code);
        e.value = value;
        return write(fd_, &e, sizeof e) == static_cast<ssize_t>(sizeof e);
    }

    int fd_ = -1;
};

}  // namespace

KeystrokeSink& osKeystrokeSink() {
    static UinputSink sink;
    return sink;
}

}  // namespace platform
