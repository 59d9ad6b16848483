// A tiny line vocabulary to script and observe a simulated reader, for tests
// and for the daemon's control op. One line in, one reply text out; `ok` is
// false when the line was not understood (the reply then says why).
//
// Numbers are decimal unless said otherwise; hex is two digits per byte,
// upper or lower case, and may be split over several words.
//
//   busy N                  the next N fetches of the next reply answer busy (0x16)
//   reply long SS HEX...    the next command is answered with status SS (hex)
//   reply short SS HEX...     and these data bytes, in the long, short or
//   reply apdu SS HEX...      APDU form (apdu: the first two bytes are the
//                             protocol bytes); no data is allowed
//   raw R [R...]            the next command is answered with exactly these
//                           reports, 66 hex digits (33 bytes) each
//   fail-set N              the next N set-report calls fail
//   fail-get N              the next N get-report calls fail
//   clear                   forgets frames, report and cancel counts
//
// Questions (no change to the reader):
//   rf?           last RF control mode, decimal: "0", "1", "255" before any
//   cancels?      "COUNT REASON": cancel requests seen and the last reason
//   frames?       number of frames received (good and bad)
//   last-frame?   hex of the last frame from the request marker on, "" if none
//   last-command? export name(s) of the last frame, "-" if no row took it
//   reports?      "SET FETCHED": reports received and handed out
//   dfu?          "1" in firmware-update mode, else "0"
//   resets?       machine resets seen
//
// Commands answer "ok".
#pragma once

#include <string>

#include "sim/reader_sim.h"

namespace sim {

std::string control(ReaderSim& reader, const std::string& line, bool& ok);

}  // namespace sim
