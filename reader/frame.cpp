#include "reader/frame.h"

#include <algorithm>
#include <cstring>

#include "reader/device.h"
#include "reader/vomek_results.h"

namespace vomek {
namespace {

bool setReport(const Link& link, const std::uint8_t* report) { return link.hid->setFeature(link.device, report); }

}  // namespace

std::uint8_t xorOf(const std::uint8_t* bytes, std::size_t n) {
    std::uint8_t x = 0;
    for (std::size_t i = 0; i < n; ++i) x ^= bytes[i];
    return x;
}

std::vector<std::uint8_t> requestFrameDeclaring(std::uint16_t lengthField, const std::uint8_t* body, std::size_t n,
                                                Trailer trailer) {
    // The closing XOR byte and its zeros fill the declared body; the other
    // trailers follow the real one.
    std::size_t bodyBytes = n;
    if (trailer == Trailer::ClosingXor) bodyBytes = std::max<std::size_t>(lengthField, n + 1);
    std::size_t size = kFrameHeader + bodyBytes + (trailer == Trailer::None ? 0 : 1);
    std::vector<std::uint8_t> f(size, 0);
    f[1] = kMarkLast;
    f[2] = kRequestMarker;
    f[4] = static_cast<std::uint8_t>(lengthField & 0xFF);
    f[5] = static_cast<std::uint8_t>(lengthField >> 8);
    if (n) std::memcpy(f.data() + kFrameHeader, body, n);
    const std::size_t end = kFrameHeader + n;
    switch (trailer) {
    case Trailer::Check: f[end] = xorOf(f.data() + 2, end - 2); break;
    case Trailer::ClosingXor:
        f[end] = xorOf(f.data() + 2, end - 2);
        f.back() = xorOf(f.data() + 2, f.size() - 3);  // 0: the closing byte cancels the rest
        break;
    case Trailer::None: break;
    }
    return f;
}

std::vector<std::uint8_t> requestFrame(const std::uint8_t* body, std::size_t n) {
    return requestFrameDeclaring(static_cast<std::uint16_t>(n), body, n);
}

std::vector<std::uint8_t> requestFrame(std::initializer_list<std::uint8_t> body) {
    return requestFrame(body.begin(), body.size());
}

int sendFrame(const Link& link, std::vector<std::uint8_t>& frame) {
    const std::size_t total = frame.size();
    Report report{};
    if (total <= platform::kReportSize) {
        std::memcpy(report.data(), frame.data(), total);
        return setReport(link, report.data()) ? VOMEK_OK : VOMEK_E_TRANSFER;
    }
    frame[1] = kMarkMore;
    if (!setReport(link, frame.data())) return VOMEK_E_TRANSFER;
    std::size_t sent = platform::kReportSize;
    // Quirk: the report is not cleared between reports, so the bytes behind
    // the last report's data are left over from the one before; the reader
    // reads no further than the frame's length.
    while (total - sent > kNextReportData) {
        report[0] = 0x00;
        report[1] = kMarkMore;
        std::memcpy(report.data() + 2, frame.data() + sent, kNextReportData);
        if (!setReport(link, report.data())) return VOMEK_E_TRANSFER;
        sent += kNextReportData;
    }
    report[0] = 0x00;
    report[1] = kMarkLast;
    std::memcpy(report.data() + 2, frame.data() + sent, total - sent);
    return setReport(link, report.data()) ? VOMEK_OK : VOMEK_E_TRANSFER;
}

bool fetchReport(const Link& link, Report& report) {
    report.fill(0);
    return link.hid->getFeature(link.device, report.data());
}

Report exchange(const Link& link, const std::vector<std::uint8_t>& frame) {
    Report report{};
    std::memcpy(report.data(), frame.data(), std::min(frame.size(), report.size()));
    setReport(link, report.data());
    Report reply;
    fetchReport(link, reply);
    return reply;
}

int sendFrame(int handle, std::vector<std::uint8_t>& frame) { return sendFrame(linkOf(handle), frame); }
bool fetchReport(int handle, Report& report) { return fetchReport(linkOf(handle), report); }
Report exchange(int handle, const std::vector<std::uint8_t>& frame) { return exchange(linkOf(handle), frame); }

}  // namespace vomek
