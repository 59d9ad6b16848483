#include "reader/reply.h"

#include <algorithm>
#include <cstring>

#include "reader/device.h"
#include "reader/vomek_results.h"

namespace vomek {
namespace {

constexpr std::size_t kShortDataAt = 5;
constexpr std::size_t kLongDataAt = 6;
constexpr std::size_t kNextDataAt = 2;

std::size_t length16(const Report& r) { return static_cast<std::size_t>(r[4] | (r[5] << 8)); }

bool isReportMarker(std::uint8_t marker) { return marker == kMarkLast || marker == kMarkMore; }

}  // namespace

bool Output::put(std::size_t offset, const std::uint8_t* from, std::size_t n) {
    if (offset > capacity_ || n > capacity_ - offset) return false;
    if (n) std::memcpy(at_ + offset, from, n);
    return true;
}

int parseShort(const Report& reply, Output out, std::size_t& n) {
    std::size_t length = reply[4];
    if (length > kShortReportData || !out.holds(length)) return VOMEK_E_BAD_REPLY;
    out.put(0, reply.data() + kShortDataAt, length);
    n = length;
    return VOMEK_OK;
}

int parseSingleReport(const Report& reply, Output out, std::size_t& n) {
    std::size_t length = length16(reply);
    if (length > kFirstReportData || !out.holds(length)) return VOMEK_E_BAD_REPLY;
    out.put(0, reply.data() + kLongDataAt, length);
    n = length;
    return VOMEK_OK;
}

// Nothing lands in out unless the declared length fits and the first
// report's marker is one the reader sends.
int parseLong(const Link& link, const Report& first, Output out, std::size_t& n) {
    std::size_t length;
    if (first[1] == kMarkLast) {
        // A reply that fits one report fills only the low length byte.
        length = first[4];
        if (length > kFirstReportData) return VOMEK_E_BAD_REPLY;
    } else if (first[1] == kMarkMore) {
        length = length16(first);
    } else {
        return VOMEK_E_BAD_REPLY;
    }
    if (!out.holds(length)) return VOMEK_E_BAD_REPLY;
    n = length;

    std::size_t done = std::min(length, kFirstReportData);
    out.put(0, first.data() + kLongDataAt, done);
    if (first[1] == kMarkLast) return VOMEK_OK;

    // Then full reports while more than one report's worth remains, and one
    // last report (which may carry nothing).
    Report next;
    while (length - done > kNextReportData) {
        if (!fetchReport(link, next)) return VOMEK_E_TRANSFER;
        if (!isReportMarker(next[1])) return VOMEK_E_BAD_REPLY;
        out.put(done, next.data() + kNextDataAt, kNextReportData);
        done += kNextReportData;
    }
    if (!fetchReport(link, next)) return VOMEK_E_TRANSFER;
    if (!isReportMarker(next[1])) return VOMEK_E_BAD_REPLY;
    out.put(done, next.data() + kNextDataAt, length - done);
    return VOMEK_OK;
}

int parse(Form form, const Link& handle, const Report& reply, Output out, std::size_t& n) {
    n = 0;
    switch (form) {
    case Form::None: return VOMEK_OK;
    case Form::Short: return parseShort(reply, out, n);
    case Form::SingleReport: return parseSingleReport(reply, out, n);
    case Form::Long: return parseLong(handle, reply, out, n);
    }
    return VOMEK_E_BAD_REPLY;
}

int parseLong(int handle, const Report& first, Output out, std::size_t& n) {
    return parseLong(linkOf(handle), first, out, n);
}

int parse(Form form, int handle, const Report& reply, Output out, std::size_t& n) {
    return parse(form, linkOf(handle), reply, out, n);
}

}  // namespace vomek
