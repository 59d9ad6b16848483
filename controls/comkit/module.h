// What keeps a control library loaded: its live objects, its class objects
// held by clients and the server locks, counted with interlocked operations
// because any apartment of the process may release one.
#pragma once

#include <windows.h>

#include <string>

namespace comkit {

void lockModule();
void unlockModule();
bool moduleInUse();

// The library's own handle, set by DllMain, and its full path.
void setModuleInstance(HINSTANCE instance);
HINSTANCE moduleInstance();
std::wstring modulePath();

}  // namespace comkit
