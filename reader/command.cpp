#include "reader/command.h"

#include <algorithm>

#include "platform/clock.h"
#include "reader/device.h"
#include "reader/polling.h"

namespace vomek {
namespace {

// A busy reader is given this long before the exchange is abandoned; PSAM
// commands can take seconds, a reader busy for a minute is not coming back.
constexpr std::uint64_t kBusyLimitMs = 60000;
constexpr std::size_t kMaxBody = 0xFFFF;

// Time charged to a wait on a busy reader. Each poll is charged what it
// took on the clock, at least its own pause (so a clock that stands still
// still ends the wait) and at most the protocol's poll: at the protocol's
// pace every poll is charged exactly its 200 ms however long the transfers
// take, as the protocol counts them, and at a faster pace a budget is the
// same time on the clock however short the polls.
class Waited {
public:
    // The pause before the next fetch.
    void pause(std::uint32_t ms) {
        pause_ = ms;
        platform::sleepMs(ms);
    }
    // After the fetch that ends the poll.
    void charge() {
        const std::uint64_t now = platform::nowMs();
        const std::uint64_t most = std::max<std::uint64_t>(pause_, kProtocolPolling.busyPollMs);
        spent_ += std::clamp<std::uint64_t>(now - last_, pause_, most);
        last_ = now;
    }
    std::uint64_t ms() const { return spent_; }

private:
    std::uint64_t last_ = platform::nowMs();
    std::uint32_t pause_ = 0;
    std::uint64_t spent_ = 0;
};

}  // namespace

std::vector<std::uint8_t> frameFor(const Command& c, const Params& params, CallOptions options) {
    if (c.params != kAnyParams && params.size() != static_cast<std::size_t>(c.params)) return {};
    std::vector<std::uint8_t> body{c.code};
    body.insert(body.end(), params.begin(), params.end());
    std::size_t lengthField = body.size();
    Trailer trailer = c.trailer;
    if (trailer == Trailer::ClosingXor) {
        if (options.closingBytes == 0)
            trailer = Trailer::Check;
        else
            lengthField += options.closingBytes;
    }
    if (c.declared != kBodyLength) lengthField = static_cast<std::size_t>(c.declared);
    if (lengthField > kMaxBody) return {};
    return requestFrameDeclaring(static_cast<std::uint16_t>(lengthField), body.data(), body.size(), trailer);
}

namespace {

int judge(const Command& c, const Link& handle, const Report& reply, Output out, std::size_t* received) {
    bool headerOk = true;
    if (c.header == Header::Markers) headerOk = reply[1] == kMarkLast && reply[2] == kReplyMarker;
    if (c.header == Header::ReplyMarker) headerOk = reply[2] == kReplyMarker;
    if (!headerOk) return c.headerFail;
    if (reply[3] != 0) {
        if (c.status == Status::Result) return reply[3];
        if (c.status == Status::Fails) return c.statusFail;
    }
    std::size_t n = 0;
    int r = parse(c.data, handle, reply, out, n);
    if (r != VOMEK_OK) return r;
    if (received) *received = n;
    return c.success == Success::DataLength ? static_cast<int>(n) : VOMEK_OK;
}

// Sends a row's frame and fetches its reply as the row says: 0, or the
// failure of the frame, the transfer or the wait.
int transactRow(const Link& handle, const Command& c, std::vector<std::uint8_t> frame, Report& reply,
                CallOptions options) {
    if (frame.empty()) return VOMEK_E_OUT_OF_RANGE;
    if (c.send == Send::OneReport && frame.size() > platform::kReportSize) return VOMEK_E_OUT_OF_RANGE;

    reply.fill(0);
    if (c.send == Send::Frame) {
        int sent = sendFrame(handle, frame);
        if (sent != VOMEK_OK) return sent;
    }
    switch (c.fetch) {
    case Fetch::None:
        if (c.send == Send::OneReport) sendFrame(handle, frame);  // not tested, as nothing is read
        return VOMEK_OK;
    case Fetch::AtOnce:
        if (c.send == Send::OneReport)
            reply = exchange(handle, frame);
        else
            fetchReport(handle, reply);
        return VOMEK_OK;
    case Fetch::Await:
    case Fetch::Polled:
    case Fetch::Timed:
        if (c.send == Send::OneReport) sendFrame(handle, frame);
        if (c.fetch == Fetch::Timed) return awaitReplyTimed(handle, reply, options.seconds);
        return awaitReply(handle, reply, c.fetch == Fetch::Polled ? FirstFetch::AtOnce : FirstFetch::AfterPause);
    }
    return VOMEK_OK;
}

}  // namespace

int run(int handle, Cmd id, const Params& params, Output out, CallOptions options) {
    return run(handle, command(id), params, out, options);
}

int run(int handle, const Command& c, const Params& params, Output out, CallOptions options) {
    if (checkHandle(handle) != VOMEK_OK) return VOMEK_E_BAD_HANDLE;
    return run(linkOf(handle), c, params, out, options);
}

int run(const Link& handle, Cmd id, const Params& params, Output out, CallOptions options) {
    return run(handle, command(id), params, out, options);
}

int run(const Link& handle, const Command& c, const Params& params, Output out, CallOptions options) {
    Report reply{};
    int r = transactRow(handle, c, frameFor(c, params, options), reply, options);
    if (r != VOMEK_OK || c.fetch == Fetch::None) return r;
    return judge(c, handle, reply, out, options.received);
}

int transact(int handle, Cmd id, const Params& params, Report& reply, CallOptions options) {
    const Command& c = command(id);
    return transactRow(linkOf(handle), c, frameFor(c, params, options), reply, options);
}

int judgeReply(int handle, Cmd id, const Report& reply, Output out, std::size_t* received) {
    return judge(command(id), linkOf(handle), reply, out, received);
}

Report ask(int handle, Cmd id, const Params& params) { return ask(linkOf(handle), id, params); }

Report ask(const Link& handle, Cmd id, const Params& params) {
    const Command& c = command(id);
    std::vector<std::uint8_t> frame = frameFor(c, params);
    if (frame.empty() || frame.size() > platform::kReportSize) return Report{};
    return exchange(handle, frame);
}

int awaitReply(const Link& handle, Report& reply, FirstFetch first) {
    const Polling pace = polling();
    if (first == FirstFetch::AfterPause) platform::sleepMs(pace.firstWaitMs);
    if (!fetchReport(handle, reply)) return VOMEK_E_TRANSFER;
    Waited waited;
    while (reply[3] == kBusyStatus) {
        if (waited.ms() >= kBusyLimitMs) return VOMEK_E_READER;
        waited.pause(pace.busyPollMs);
        // A failed re-fetch keeps the busy status and we poll again.
        Report again;
        if (fetchReport(handle, again)) reply = again;
        waited.charge();
    }
    return VOMEK_OK;
}

int awaitReplyTimed(const Link& handle, Report& reply, std::uint8_t seconds) {
    const Polling pace = polling();
    platform::sleepMs(pace.firstWaitMs);
    if (!fetchReport(handle, reply)) return VOMEK_E_TRANSFER;
    const std::uint64_t budget = seconds * 1000u;
    Waited waited;
    while (reply[3] == kBusyStatus) {
        // The budget is charged with the time before this poll: the reader
        // gets one more look after it runs out.
        const std::uint64_t spent = waited.ms();
        waited.pause(pace.busyPollMs);
        Report again;
        if (fetchReport(handle, again)) reply = again;
        waited.charge();
        // A reply that arrived with the last fetch is taken, not thrown away.
        if (spent >= budget && reply[3] == kBusyStatus) {
            cancelInput(handle, kCancelAfterTimedWait);
            return VOMEK_E_READER;
        }
    }
    return VOMEK_OK;
}

int awaitReply(int handle, Report& reply, FirstFetch first) { return awaitReply(linkOf(handle), reply, first); }
int awaitReplyTimed(int handle, Report& reply, std::uint8_t seconds) {
    return awaitReplyTimed(linkOf(handle), reply, seconds);
}

namespace {

// The rest of ReadReply once the reader is no longer busy.
int takeLongData(int handle, const Report& first, std::uint8_t* out, std::size_t capacity, int& length) {
    if (first[3] != 0) return VOMEK_E_READER;
    std::size_t n = 0;
    int r = parseLong(handle, first, Output(out, capacity), n);
    if (r == VOMEK_OK) length = static_cast<int>(n);
    return r;
}

}  // namespace

int readReply(int handle, std::uint8_t* out, std::size_t capacity, int& length) {
    Report first;
    int r = awaitReply(handle, first);
    return r != VOMEK_OK ? r : takeLongData(handle, first, out, capacity, length);
}

int readReplyTimed(int handle, std::uint8_t* out, std::size_t capacity, int& length, std::uint8_t seconds) {
    Report first;
    int r = awaitReplyTimed(handle, first, seconds);
    return r != VOMEK_OK ? r : takeLongData(handle, first, out, capacity, length);
}

int checkCall(int handle, std::initializer_list<const void*> buffers) {
    if (checkHandle(handle) != VOMEK_OK) return VOMEK_E_BAD_HANDLE;
    for (const void* b : buffers)
        if (b == nullptr) return VOMEK_E_OUT_OF_RANGE;
    return VOMEK_OK;
}

int cancelInput(int handle, std::uint8_t reason) { return run(handle, Cmd::CancelInput, {reason}); }
int cancelInput(const Link& link, std::uint8_t reason) { return run(link, Cmd::CancelInput, {reason}); }

int switchField(int handle, std::uint8_t mode) { return run(handle, Cmd::RfControl, {mode}); }
int switchField(const Link& link, std::uint8_t mode) { return run(link, Cmd::RfControl, {mode}); }

}  // namespace vomek
