#include <windows.h>

#include "platform/clock.h"

namespace platform {
namespace {

class WindowsClock : public Clock {
public:
    void sleepMs(std::uint32_t ms) override { Sleep(ms); }
    // Does not wrap after 49 days as GetTickCount does.
    std::uint64_t nowMs() override { return GetTickCount64(); }
    LocalTime localTime() override {
        SYSTEMTIME t{};
        GetLocalTime(&t);
        return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
    }
};

}  // namespace

Clock& systemClock() {
    static WindowsClock c;
    return c;
}

}  // namespace platform
