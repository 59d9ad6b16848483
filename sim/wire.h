// The simulator daemon's loopback protocol, shared by the daemon and the
// clients that stand in for the HID layer (the test-only Windows DLLs).
//
// One request, one answer, in order, over one TCP connection.
//   request: op (1 byte), device index (1), payload length (2, LE), payload
//   answer:  ok (1 byte: 1 or 0),           payload length (2, LE), payload
// Ops:
//   'L' list devices. Answer payload: count (1), then per device
//       vendor id (2, LE) and product id (2, LE).
//   'S' set feature report. Request payload: the 33-byte report.
//   'G' get feature report. Answer payload: the 33-byte report.
//   'C' control line (text, see sim/control.h). Answer payload: the reply text;
//       ok is 0 when the line was not understood.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sim::wire {

constexpr char kList = 'L';
constexpr char kSetFeature = 'S';
constexpr char kGetFeature = 'G';
constexpr char kControl = 'C';

constexpr std::size_t kRequestHeader = 4;
constexpr std::size_t kAnswerHeader = 3;
constexpr std::uint16_t kMaxPayload = 4096;

// Environment variable that tells clients where the daemon listens ("PORT"
// or "HOST:PORT"; the host defaults to 127.0.0.1).
constexpr const char* kAddressVariable = "QX_SIM_ADDR";

}  // namespace sim::wire
