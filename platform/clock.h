// Time as the libraries see it: sleeping, a monotonic clock and the local
// calendar time. Tests install a VirtualClock so that protocol waits of
// minutes take no real time.
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

struct LocalTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual void sleepMs(std::uint32_t ms) = 0;
    virtual std::uint64_t nowMs() = 0;
    // The same in microseconds, for measuring device times below a
    // millisecond; a clock that knows no finer time counts whole ones.
    virtual std::uint64_t nowUs() { return nowMs() * 1000u; }
    virtual LocalTime localTime() = 0;
};

Clock& clock();
// nullptr restores the system clock. The caller keeps ownership.
void setClock(Clock* c);
Clock& systemClock();

inline void sleepMs(std::uint32_t ms) { clock().sleepMs(ms); }
inline std::uint64_t nowMs() { return clock().nowMs(); }
inline std::uint64_t nowUs() { return clock().nowUs(); }

// Advances only when someone sleeps on it. Counts what was slept so tests
// and benchmarks can tell protocol waits from work.
class VirtualClock : public Clock {
public:
    void sleepMs(std::uint32_t ms) override {
        nowUs_ += std::uint64_t{ms} * 1000u;
        slept_ += ms;
        ++sleeps_;
        if (onSleep) onSleep(ms);
    }
    std::uint64_t nowMs() override { return nowUs_ / 1000u; }
    std::uint64_t nowUs() override { return nowUs_; }
    LocalTime localTime() override { return local; }

    void advance(std::uint64_t ms) { nowUs_ += ms * 1000u; }
    // Time that passes while something works rather than sleeps, e.g. a
    // simulated report transfer.
    void advanceUs(std::uint64_t us) { nowUs_ += us; }
    std::uint64_t sleptMs() const { return slept_; }
    std::uint64_t sleeps() const { return sleeps_; }
    void resetCounters() { slept_ = 0; sleeps_ = 0; }

    LocalTime local{2026, 1, 2, 3, 4, 5};
    // Called after every sleep, e.g. to let a simulated device move on.
    std::function<void(std::uint32_t)> onSleep;

private:
    std::uint64_t nowUs_ = 0;
    std::uint64_t slept_ = 0;
    std::uint64_t sleeps_ = 0;
};

// Installs a clock for the lifetime of the guard.
class ScopedClock {
public:
    explicit ScopedClock(Clock& c) { setClock(&c); }
    ~ScopedClock() { setClock(nullptr); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;
};

}  // namespace platform
