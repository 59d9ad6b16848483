// The trace log "Debugqx.txt" in the current directory: one time-stamped
// line per event, the file opened and closed for every line.
#pragma once

namespace trelda {

constexpr const char* kTraceLogName = "Debugqx.txt";
// A line, its CR LF and a terminator fit in this many bytes.
constexpr int kTraceLineSize = 256;

// Appends "YYYY-MM-DD hh:mm:ss-->  " text CR LF. A text too long for the
// line is cut (never inside a GBK character). A log that cannot be opened
// drops the line.
void WriteLog(const char* text);

}  // namespace trelda
