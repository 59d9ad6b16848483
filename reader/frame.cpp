#include "reader/frame.h"

#include <algorithm>
#include <cstring>

#include "platform/clock.h"
#include "reader/device.h"
#include "reader/errors.h"

namespace vomek {
namespace {

constexpr std::size_t kHeader = 6;  // report id, marker, request marker, status, length
constexpr std::uint32_t kFirstFetchDelayMs = 100;
constexpr std::uint32_t kBusyPollMs = 200;
// A busy reader is given this long before the exchange is abandoned; PSAM
// commands can take seconds, a reader busy for a minute is not coming back.
constexpr std::uint32_t kBusyLimitMs = 60000;

bool setReport(int handle, const std::uint8_t* report) { return platform::hid().setFeature(osHandle(handle), report); }

bool getReport(int handle, Report& report) {
    report.fill(0);
    return platform::hid().getFeature(osHandle(handle), report.data());
}

}  // namespace

// Nothing lands in out unless the declared length fits capacity and the
// report markers are ones the reader sends.
int collectReply(int handle, const Report& first, std::uint8_t* out, std::size_t capacity, int& length) {
    std::size_t n;
    if (first[1] == kMarkLast) {
        n = first[4];
        if (n > kFirstReportData) return kBadReply;
    } else if (first[1] == kMarkMore) {
        n = first[4] | (first[5] << 8);
    } else {
        return kBadReply;
    }
    if (n > capacity) return kBadReply;
    length = static_cast<int>(n);

    std::size_t first_part = std::min(n, kFirstReportData);
    if (first_part) std::memcpy(out, first.data() + kHeader, first_part);
    if (first[1] == kMarkLast) return kOk;

    std::size_t done = first_part;
    Report next;
    // Then full reports while more than one report's worth remains, and one
    // last report (which may carry nothing).
    while (n - done > kNextReportData) {
        if (!getReport(handle, next)) return kTransferFailed;
        if (next[1] != kMarkMore && next[1] != kMarkLast) return kBadReply;
        std::memcpy(out + done, next.data() + 2, kNextReportData);
        done += kNextReportData;
    }
    if (!getReport(handle, next)) return kTransferFailed;
    if (next[1] != kMarkMore && next[1] != kMarkLast) return kBadReply;
    if (n > done) std::memcpy(out + done, next.data() + 2, n - done);
    return kOk;
}

std::uint8_t xorOf(const std::uint8_t* bytes, std::size_t n) {
    std::uint8_t x = 0;
    for (std::size_t i = 0; i < n; ++i) x ^= bytes[i];
    return x;
}

std::vector<std::uint8_t> requestFrameDeclaring(std::uint16_t lengthField, const std::uint8_t* body, std::size_t n) {
    std::vector<std::uint8_t> f(kHeader + n + 1, 0);
    f[1] = kMarkLast;
    f[2] = kRequestMarker;
    f[4] = static_cast<std::uint8_t>(lengthField & 0xFF);
    f[5] = static_cast<std::uint8_t>(lengthField >> 8);
    if (n) std::memcpy(f.data() + kHeader, body, n);
    f[kHeader + n] = xorOf(f.data() + 2, kHeader - 2 + n);
    return f;
}

std::vector<std::uint8_t> requestFrame(const std::uint8_t* body, std::size_t n) {
    return requestFrameDeclaring(static_cast<std::uint16_t>(n), body, n);
}

std::vector<std::uint8_t> requestFrame(std::initializer_list<std::uint8_t> body) {
    return requestFrame(body.begin(), body.size());
}

int sendFrame(int handle, std::vector<std::uint8_t>& frame) {
    const std::size_t total = frame.size();
    Report report{};
    if (total <= platform::kReportSize) {
        std::memcpy(report.data(), frame.data(), total);
        return setReport(handle, report.data()) ? kOk : kTransferFailed;
    }
    frame[1] = kMarkMore;
    if (!setReport(handle, frame.data())) return kTransferFailed;
    std::size_t sent = platform::kReportSize;
    // The report is not cleared between reports: bytes behind the last
    // report's data are left over from the one before, as the reader expects
    // nothing there.
    while (total - sent > kNextReportData) {
        report[0] = 0x00;
        report[1] = kMarkMore;
        std::memcpy(report.data() + 2, frame.data() + sent, kNextReportData);
        if (!setReport(handle, report.data())) return kTransferFailed;
        sent += kNextReportData;
    }
    report[0] = 0x00;
    report[1] = kMarkLast;
    std::memcpy(report.data() + 2, frame.data() + sent, total - sent);
    return setReport(handle, report.data()) ? kOk : kTransferFailed;
}

int readReply(int handle, std::uint8_t* out, std::size_t capacity, int& length) {
    Report r;
    platform::sleepMs(kFirstFetchDelayMs);
    if (!getReport(handle, r)) return kTransferFailed;
    std::uint32_t waited = 0;
    while (r[3] == kBusyStatus) {
        if (waited >= kBusyLimitMs) return kReaderFailed;
        platform::sleepMs(kBusyPollMs);
        waited += kBusyPollMs;
        // A failed re-fetch keeps the busy status and we poll again.
        Report again;
        if (getReport(handle, again)) r = again;
    }
    if (r[3] != 0) return kReaderFailed;
    return collectReply(handle, r, out, capacity, length);
}

int readReplyTimed(int handle, std::uint8_t* out, std::size_t capacity, int& length, std::uint8_t seconds) {
    Report r;
    platform::sleepMs(kFirstFetchDelayMs);
    if (!getReport(handle, r)) return kTransferFailed;
    int budget = seconds * 1000;
    while (r[3] == kBusyStatus) {
        platform::sleepMs(kBusyPollMs);
        Report again;
        if (getReport(handle, again)) r = again;
        // A reply that arrived with the last fetch is taken, not thrown away.
        if (budget <= 0 && r[3] == kBusyStatus) {
            cancelInput(handle, 2);
            return kReaderFailed;
        }
        budget -= static_cast<int>(kBusyPollMs);
    }
    if (r[3] != 0) return kReaderFailed;
    return collectReply(handle, r, out, capacity, length);
}

int cancelInput(int handle, std::uint8_t reason) {
    if (checkHandle(handle) != kOk) return kBadHandle;
    Report reply = exchange(handle, requestFrame({0xB3, reason}));
    return reply[3] != 0 ? -2 : kOk;
}

Report exchange(int handle, const std::vector<std::uint8_t>& frame) {
    Report report{};
    std::memcpy(report.data(), frame.data(), std::min(frame.size(), report.size()));
    setReport(handle, report.data());
    Report reply;
    getReport(handle, reply);
    return reply;
}

int headerTest(const Report& reply, int headerFail, int statusFail, bool spanning) {
    bool markerOk = reply[1] == kMarkLast || (spanning && reply[1] == kMarkMore);
    if (!markerOk || reply[2] != kReplyMarker) return headerFail;
    return reply[3] != 0 ? statusFail : kOk;
}

}  // namespace vomek
