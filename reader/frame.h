// Request and reply frames of the reader, carried in 33-byte HID feature
// reports.
//
// Request: 00 | marker | 08 | 00 | length (2, LE) | body | XOR check
// Reply:   00 | marker | 02 | status | length (2, LE) | data
// The report marker is 0x82 when more reports of the frame follow and 0x02
// on the only or last one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "platform/hid.h"

namespace vomek {

using Report = std::array<std::uint8_t, platform::kReportSize>;

constexpr std::uint8_t kMarkLast = 0x02;
constexpr std::uint8_t kMarkMore = 0x82;
constexpr std::uint8_t kRequestMarker = 0x08;
constexpr std::uint8_t kReplyMarker = 0x02;
constexpr std::uint8_t kBusyStatus = 0x16;

// Data bytes a reply report carries: 27 in the first (from offset 6),
// 31 in each following one (from offset 2).
constexpr std::size_t kFirstReportData = 27;
constexpr std::size_t kNextReportData = 31;
// Short-form replies carry their data from offset 5.
constexpr std::size_t kShortReportData = 28;

// XOR of n bytes.
std::uint8_t xorOf(const std::uint8_t* bytes, std::size_t n);

// A request frame: report id, marker, request marker, status, length,
// body, check byte. The length field normally counts the body; a few
// commands declare another value, and their check byte still follows the
// last body byte.
std::vector<std::uint8_t> requestFrame(std::initializer_list<std::uint8_t> body);
std::vector<std::uint8_t> requestFrame(const std::uint8_t* body, std::size_t n);
std::vector<std::uint8_t> requestFrameDeclaring(std::uint16_t lengthField, const std::uint8_t* body, std::size_t n);

// Sends a frame of any length, split over reports. 0 or kTransferFailed.
int sendFrame(int handle, std::vector<std::uint8_t>& frame);

// Fetches a long-form reply of at most `capacity` data bytes into out and
// sets length. 0, kTransferFailed, kReaderFailed (status non-zero, or busy
// for longer than the reader may take), kBadReply (malformed, or longer
// than capacity: nothing copied).
int readReply(int handle, std::uint8_t* out, std::size_t capacity, int& length);

// Collects the data of a long-form reply whose first report has been
// fetched and judged ready; the rest as readReply.
int collectReply(int handle, const Report& first, std::uint8_t* out, std::size_t capacity, int& length);

// As readReply, but the reader may stay busy for `seconds` only; then the
// wait is cancelled on the reader (reason 2) and kReaderFailed returned.
int readReplyTimed(int handle, std::uint8_t* out, std::size_t capacity, int& length, std::uint8_t seconds);

// Ends a pending keypad or timed wait on the reader. 0, or -2 when the
// reader refuses.
int cancelInput(int handle, std::uint8_t reason);

// One report out, one report back, for commands that fit a single report.
// As on the wire, transfer results are not tested: a failed fetch leaves a
// zeroed reply, which the command's reply test judges.
Report exchange(int handle, const std::vector<std::uint8_t>& frame);

// Reply tests of single-report commands.
// Header: markers 0x02/0x02 (0x82 allowed where `spanning`), else
// headerFail; status non-zero gives statusFail.
int headerTest(const Report& reply, int headerFail, int statusFail, bool spanning = false);

}  // namespace vomek
