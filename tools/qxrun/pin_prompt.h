// Tells the person at the counter that the reader's keypad waits for the
// PIN, with the seconds left. The PIN entry polls the reader every 500 ms on
// the clock; this clock passes the time through and counts those polls. The
// countdown is redrawn in place on a terminal only: into a file or a pipe it
// would be 120 lines a minute, so there the prompt is one line.
#pragma once

#include <cstdio>

#include "platform/clock.h"

class PinPromptClock : public platform::Clock {
public:
    PinPromptClock(platform::Clock& inner, bool countdown) : inner_(inner), countdown_(countdown) {}

    void sleepMs(std::uint32_t ms) override {
        if (ms == kPinPollMs) {
            ++polls_;
            if (!countdown_) {
                if (polls_ == 1) std::fputs("  Enter the PIN on the reader's keypad (60 s)\n", stderr);
                inner_.sleepMs(ms);
                return;
            }
            // 60 s of budget, 200 ms charged per poll: 300 polls of 500 ms.
            int left = (kPolls - polls_) * static_cast<int>(kPinPollMs) / 1000;
            if (left < 0) left = 0;
            std::fprintf(stderr, "\r  Enter the PIN on the reader's keypad: %3d s left ", left);
            std::fflush(stderr);
        }
        inner_.sleepMs(ms);
    }
    std::uint64_t nowMs() override { return inner_.nowMs(); }
    platform::LocalTime localTime() override { return inner_.localTime(); }

    // Ends the prompt line, if there was one, before the next output.
    void finish() {
        if (polls_ > 0 && countdown_) std::fputs("\n", stderr);
        polls_ = 0;
    }

private:
    static constexpr std::uint32_t kPinPollMs = 500;
    static constexpr int kPolls = 300;
    platform::Clock& inner_;
    bool countdown_;
    int polls_ = 0;
};
