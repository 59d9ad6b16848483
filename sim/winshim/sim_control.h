// For Windows test programs: scripting the simulator (busy replies, hostile
// answers, counters) through the test-only hid.dll beside the program.
#pragma once

#include <windows.h>

#include <string>

namespace winshim {

// Sends one control line to the simulated device `device` and returns 1 when
// the simulator understood it, 0 when not, -1 when there is no simulator
// (or the hid.dll in use is not the test-only one). The reply text goes to
// `reply` when given.
inline int simControl(const std::string& line, std::string* reply = nullptr, int device = 0) {
    using ControlAt = int(__stdcall*)(int, const char*, char*, int);
    HMODULE hid = GetModuleHandleA("hid.dll");
    if (!hid) hid = LoadLibraryA("hid.dll");
    auto fn = hid ? reinterpret_cast<ControlAt>(reinterpret_cast<void*>(GetProcAddress(hid, "QxSimControlAt")))
                  : nullptr;
    if (reply) reply->clear();
    if (!fn) return -1;
    static char text[4097];
    int rc = fn(device, line.c_str(), text, sizeof(text));
    if (reply && rc >= 0) *reply = text;
    return rc;
}

}  // namespace winshim
