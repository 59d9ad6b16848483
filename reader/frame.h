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
#include "reader/link.h"

namespace vomek {

using Report = std::array<std::uint8_t, platform::kReportSize>;

constexpr std::uint8_t kMarkLast = 0x02;
constexpr std::uint8_t kMarkMore = 0x82;
constexpr std::uint8_t kRequestMarker = 0x08;
constexpr std::uint8_t kReplyMarker = 0x02;
constexpr std::uint8_t kBusyStatus = 0x16;

// Report id, report marker, request or reply marker, status, two length bytes.
constexpr std::size_t kFrameHeader = 6;
// Data bytes a reply report carries: 27 in the first (from offset 6),
// 31 in each following one (from offset 2).
constexpr std::size_t kFirstReportData = 27;
constexpr std::size_t kNextReportData = 31;
// Short-form replies carry their data from offset 5.
constexpr std::size_t kShortReportData = 28;

// What follows the body of a request.
enum class Trailer : std::uint8_t {
    Check,       // the XOR check byte, straight after the last body byte
    ClosingXor,  // the XOR of the frame so far, zeros up to the declared length, then the check byte (0)
    None,        // nothing: the frame ends with its last body byte
};

// XOR of n bytes.
std::uint8_t xorOf(const std::uint8_t* bytes, std::size_t n);

// A request frame: report id, marker, request marker, status, length field,
// body, trailer. The length field normally counts the body; a few commands
// declare another value (their command rows say which).
std::vector<std::uint8_t> requestFrame(std::initializer_list<std::uint8_t> body);
std::vector<std::uint8_t> requestFrame(const std::uint8_t* body, std::size_t n);
std::vector<std::uint8_t> requestFrameDeclaring(std::uint16_t lengthField, const std::uint8_t* body, std::size_t n,
                                                Trailer trailer = Trailer::Check);

// Sends a frame of any length, split over reports. 0 or VOMEK_E_TRANSFER.
int sendFrame(int handle, std::vector<std::uint8_t>& frame);

// Fetches one report into a zeroed buffer; false when the transfer failed.
bool fetchReport(int handle, Report& report);

// One report out, one report back, for commands that fit a single report.
// As on the wire, transfer results are not tested: a failed fetch leaves a
// zeroed reply, which the command's reply test judges.
Report exchange(int handle, const std::vector<std::uint8_t>& frame);

// The same on a device the caller holds (the handle forms use the table's).
int sendFrame(const Link& link, std::vector<std::uint8_t>& frame);
bool fetchReport(const Link& link, Report& report);
Report exchange(const Link& link, const std::vector<std::uint8_t>& frame);

}  // namespace vomek
