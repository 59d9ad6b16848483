// Which handles are open: the automatic handle and the port table. Every
// operation that talks to the reader asks checkHandle first.
#pragma once

#include "platform/hid.h"

namespace vomek {

int openReader(const char* port);
int closeReader(int handle);
// 0 when the handle may be used, kBadHandle otherwise.
int checkHandle(int handle);

inline platform::HidHandle osHandle(int handle) { return static_cast<platform::HidHandle>(handle); }

// Forgets every open handle without closing it (tests start from a clean
// library, as a fresh process would).
void forgetAllHandles();

}  // namespace vomek
