#include "sim/frames.h"

#include <algorithm>

namespace sim::frames {

std::uint8_t xorOf(const std::uint8_t* p, std::size_t n) {
    std::uint8_t x = 0;
    for (std::size_t i = 0; i < n; ++i) x ^= p[i];
    return x;
}

void Assembler::reset() {
    frame_.clear();
    reports_ = 0;
    collecting_ = false;
}

Assembler::Step Assembler::feed(const std::uint8_t* report) {
    const std::uint8_t marker = report[1];
    if (!collecting_) {
        frame_.assign(report, report + kReportSize);
        reports_ = 1;
    } else {
        frame_.insert(frame_.end(), report + 2, report + kReportSize);
        ++reports_;
    }
    // The host sends report id 0 on every report of a frame.
    if (report[0] != 0x00) {
        collecting_ = false;
        return Step::Broken;
    }
    if (marker == kLastReport) {
        collecting_ = false;
        return Step::Complete;
    }
    if (marker != kMoreReports) {
        collecting_ = false;
        return Step::Broken;
    }
    // A host that never sends the last report must not grow us without end;
    // the last report may still carry up to 31 bytes past the longest frame.
    if (frame_.size() > kMaxFrame + kContinuationBytes) {
        collecting_ = false;
        return Step::Broken;
    }
    collecting_ = true;
    return Step::More;
}

namespace {

Report header(std::uint8_t marker, std::uint8_t status) {
    Report r{};
    r[1] = marker;
    r[2] = kReplyMarker;
    r[3] = status;
    return r;
}

// First report holds `first` data bytes from offset `at`; the rest follows
// in continuation reports as the host reads them.
std::vector<Report> layMulti(Report first, const std::uint8_t* data, std::size_t n, std::size_t at,
                             std::size_t firstBytes) {
    std::vector<Report> out;
    if (n <= firstBytes) {
        std::copy(data, data + n, first.begin() + static_cast<std::ptrdiff_t>(at));
        out.push_back(first);
        return out;
    }
    first[1] = kMoreReports;
    std::copy(data, data + firstBytes, first.begin() + static_cast<std::ptrdiff_t>(at));
    out.push_back(first);
    std::size_t done = firstBytes;
    while (n - done > kContinuationBytes) {
        Report r{};
        r[1] = kMoreReports;
        std::copy(data + done, data + done + kContinuationBytes, r.begin() + 2);
        out.push_back(r);
        done += kContinuationBytes;
    }
    Report last{};
    last[1] = kLastReport;
    std::copy(data + done, data + n, last.begin() + 2);
    out.push_back(last);
    return out;
}

}  // namespace

std::vector<Report> layReply(std::uint8_t status, const std::vector<std::uint8_t>& data, ReplyForm form) {
    switch (form) {
    case ReplyForm::Short: {
        Report r = header(kLastReport, status);
        r[4] = static_cast<std::uint8_t>(data.size() & 0xFF);
        const std::size_t n = std::min(data.size(), kShortBytes);
        std::copy(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n), r.begin() + 5);
        return {r};
    }
    case ReplyForm::Apdu: {
        Report r = header(kLastReport, status);
        std::uint8_t proto[2] = {0, 0};
        for (std::size_t i = 0; i < 2 && i < data.size(); ++i) proto[i] = data[i];
        r[6] = proto[0];
        r[7] = proto[1];
        const std::size_t n = data.size() > 2 ? std::min<std::size_t>(data.size() - 2, 0xFFFF) : 0;
        r[4] = static_cast<std::uint8_t>(n & 0xFF);
        r[5] = static_cast<std::uint8_t>(n >> 8);
        return layMulti(r, data.data() + (data.size() > 2 ? 2 : data.size()), n, 8, kApduFirstBytes);
    }
    case ReplyForm::Long:
        break;
    }
    Report r = header(kLastReport, status);
    const std::size_t n = std::min<std::size_t>(data.size(), 0xFFFF);
    r[4] = static_cast<std::uint8_t>(n & 0xFF);
    r[5] = static_cast<std::uint8_t>(n >> 8);
    return layMulti(r, data.data(), n, 6, kLongFirstBytes);
}

Report busyReport() { return header(kLastReport, kStatusBusy); }

}  // namespace sim::frames
