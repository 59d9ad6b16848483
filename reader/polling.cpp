#include "reader/polling.h"

#include <atomic>
#include <cstdlib>

#include "reader/vomek_results.h"

namespace vomek {
namespace {

// Both pauses in one word, so that a reader never sees half of a change.
std::uint64_t pack(Polling p) { return std::uint64_t{p.firstWaitMs} << 32 | p.busyPollMs; }

std::atomic<std::uint64_t> current{std::uint64_t{kProtocolPolling.firstWaitMs} << 32 | kProtocolPolling.busyPollMs};

bool inRange(long value, std::uint32_t most) { return value >= 1 && value <= static_cast<long>(most); }

// A decimal number of at most four digits ending at `stop`.
bool number(const char*& at, char stop, long& value) {
    value = 0;
    int digits = 0;
    for (; *at >= '0' && *at <= '9'; ++at) {
        if (++digits > 4) return false;
        value = value * 10 + (*at - '0');
    }
    if (digits == 0 || *at != stop) return false;
    if (stop != '\0') ++at;
    return true;
}

// Read when the library is loaded, before any caller can reach it.
[[maybe_unused]] const bool loaded = (setPollingFromEnvironment(), true);

}  // namespace

Polling polling() {
    const std::uint64_t p = current.load(std::memory_order_relaxed);
    return {static_cast<std::uint32_t>(p >> 32), static_cast<std::uint32_t>(p & 0xFFFFFFFFu)};
}

int setPolling(int firstWaitMs, int busyPollMs) {
    if (!inRange(firstWaitMs, kProtocolPolling.firstWaitMs) || !inRange(busyPollMs, kProtocolPolling.busyPollMs))
        return VOMEK_E_OUT_OF_RANGE;
    current.store(pack({static_cast<std::uint32_t>(firstWaitMs), static_cast<std::uint32_t>(busyPollMs)}),
                  std::memory_order_relaxed);
    return VOMEK_OK;
}

bool setPollingFrom(const char* text) {
    if (text == nullptr) return false;
    long first = 0, poll = 0;
    const char* at = text;
    if (!number(at, ',', first) || !number(at, '\0', poll)) return false;
    return setPolling(static_cast<int>(first), static_cast<int>(poll)) == VOMEK_OK;
}

void setPollingFromEnvironment() {
    setPollingFrom(std::getenv(kPollingVariable));
}

}  // namespace vomek
