// How long the library waits for a reply: the pause before the first fetch
// and the pause between fetches while the reader answers busy. The
// protocol's own pace (100 ms, then 200 ms) is the default; a caller may
// choose shorter pauses (ICC_Reader_SetPolling, or VOMEK_POLLING in the
// environment at load). A fetch that comes too early is answered busy, so
// shorter pauses change only how soon the reply is taken, never what is
// sent, and the wait budgets stay in milliseconds of the clock.
#pragma once

#include <cstdint>

namespace vomek {

struct Polling {
    std::uint32_t firstWaitMs;  // before the first fetch of a reply
    std::uint32_t busyPollMs;   // between fetches while the reader is busy
};

constexpr Polling kProtocolPolling{100, 200};

// The environment variable read once when the library loads: "FIRST,POLL"
// in milliseconds, e.g. "5,2".
constexpr const char* kPollingVariable = "VOMEK_POLLING";

Polling polling();

// Each value 1 .. its default. VOMEK_OK, or VOMEK_E_OUT_OF_RANGE with the
// mode unchanged.
int setPolling(int firstWaitMs, int busyPollMs);

// Takes "FIRST,POLL" (decimal, nothing else) when it parses and is in
// range; false, the mode unchanged, otherwise.
bool setPollingFrom(const char* text);

// What the library does at load: the variable, when set and good.
void setPollingFromEnvironment();

}  // namespace vomek
