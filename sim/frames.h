// Report-level framing of the reader: request frames come in as 33-byte
// feature reports and are put back together here; replies are laid out into
// reports here. Nothing in this file knows what a command means.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/reader_sim.h"

namespace sim::frames {

constexpr std::size_t kReportSize = 33;
// Byte 1 of every report.
constexpr std::uint8_t kLastReport = 0x02;
constexpr std::uint8_t kMoreReports = 0x82;
// Byte 2 of a request frame and of a reply frame.
constexpr std::uint8_t kRequestMarker = 0x08;
constexpr std::uint8_t kReplyMarker = 0x02;
// Reply status while the reader is still working.
constexpr std::uint8_t kStatusBusy = 0x16;
// Frame bytes a continuation report carries at offsets 2..32.
constexpr std::size_t kContinuationBytes = 31;
// Reply data bytes in the first report of each reply form.
constexpr std::size_t kLongFirstBytes = 27;   // offsets 6..32
constexpr std::size_t kShortBytes = 28;       // offsets 5..32, one report only
constexpr std::size_t kApduFirstBytes = 25;   // offsets 8..32
// Largest request frame: header, a body of 65535 bytes, check byte.
constexpr std::size_t kMaxFrame = 6 + 0xFFFF + 1;

// XOR of n bytes.
std::uint8_t xorOf(const std::uint8_t* p, std::size_t n);

// Puts a request frame back together from its reports. The frame buffer
// starts with the first report whole (report id and report marker included,
// so frame offsets are those of the first report); each continuation report
// appends its 31 bytes. The frame's own end is the command table's business:
// bytes behind it in the last report are whatever the host left there.
class Assembler {
public:
    enum class Step {
        More,      // a report marked "more follow" was taken; keep feeding
        Complete,  // the last report came; frame() holds the frame
        Broken,    // a report marker other than 0x02/0x82, a non-zero report
                   // id, or more bytes than any frame can have
    };

    Step feed(const std::uint8_t* report);
    const std::vector<std::uint8_t>& frame() const { return frame_; }
    std::size_t reports() const { return reports_; }
    // Starts afresh; the next report is the first of a frame.
    void reset();

private:
    std::vector<std::uint8_t> frame_;
    std::size_t reports_ = 0;
    bool collecting_ = false;
};

// The reports that carry a reply, in fetch order.
//  Long:  single report (marker 0x02) for up to 27 data bytes, length LE in
//         bytes 4..5, data from 6. Beyond 27: 27 bytes in a first report
//         marked 0x82, then 31 per report (0x82) while more than 31 remain,
//         then a last report (0x02) with the rest from offset 2 - exactly
//         the number of fetches the host makes for that length.
//  Short: one report, length in byte 4, data from byte 5; data beyond 28
//         bytes is cut off (byte 4 still says the true length, mod 256).
//  Apdu:  data[0..1] are the protocol bytes (bytes 6 and 7), the length in
//         bytes 4..5 counts the response after them (from byte 8); beyond 25
//         response bytes it continues as the long form does.
std::vector<Report> layReply(std::uint8_t status, const std::vector<std::uint8_t>& data, ReplyForm form);

// What the reader answers while it is still working on a command.
Report busyReport();

}  // namespace sim::frames
