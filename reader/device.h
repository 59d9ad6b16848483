// Which handles are open: the automatic handle and the port table. Every
// operation that talks to the reader asks checkHandle first. The tables are
// process-wide; the exports reach them under the reader lock.
#pragma once

#include <string>

#include "platform/hid.h"
#include "reader/link.h"

namespace vomek {

int openReader(const char* port);
// Why the last openReader failed ("/dev/hidraw3 (072F:90D5): Permission
// denied"); empty after one that succeeded.
const std::string& lastOpenFailure();
int closeReader(int handle);
// VOMEK_OK when the handle may be used, VOMEK_E_BAD_HANDLE otherwise.
int checkHandle(int handle);

inline platform::HidHandle osHandle(int handle) { return static_cast<platform::HidHandle>(handle); }
// The device behind a handle of the table, on the backend in force.
inline Link linkOf(int handle) { return {&platform::hid(), osHandle(handle)}; }

// Forgets every open handle without closing it (tests start from a clean
// library, as a fresh process would).
void forgetAllHandles();

}  // namespace vomek
