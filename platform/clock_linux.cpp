#include <ctime>

#include "platform/clock.h"

namespace platform {
namespace {

class PosixClock : public Clock {
public:
    void sleepMs(std::uint32_t ms) override {
        timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
        while (nanosleep(&ts, &ts) != 0) {
        }
    }
    std::uint64_t nowMs() override {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec / 1000000);
    }
    std::uint64_t nowUs() override {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<std::uint64_t>(ts.tv_sec) * 1000000u + static_cast<std::uint64_t>(ts.tv_nsec / 1000);
    }
    LocalTime localTime() override {
        time_t t = time(nullptr);
        tm parts{};
        localtime_r(&t, &parts);
        return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec};
    }
};

}  // namespace

Clock& systemClock() {
    static PosixClock c;
    return c;
}

}  // namespace platform
