// How the test-only setupapi.dll names a simulated device and how hid.dll
// recognises it again from the handle that kernel32's CreateFileA returned.
// Each device is a real empty file, so CreateFileA and CloseHandle stay
// the system's own.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace winshim {

// "hid#vid_072f&pid_90d5#3.dev": the identity is for people reading paths;
// only the index after the last '#' counts.
inline std::string deviceFileName(int index, std::uint16_t vendor, std::uint16_t product) {
    char name[64];
    std::snprintf(name, sizeof(name), "hid#vid_%04x&pid_%04x#%d.dev", vendor, product, index);
    return name;
}

// The device index a path names, or -1 when the path is not one of ours.
inline int deviceIndexFromPath(const char* path) {
    if (!path) return -1;
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/') name = p + 1;
    if (std::strncmp(name, "hid#vid_", 8) != 0) return -1;
    const char* hash = std::strrchr(name, '#');
    if (!hash || hash == name + 3) return -1;
    const char* digits = hash + 1;
    if (*digits < '0' || *digits > '9') return -1;
    char* end = nullptr;
    long index = std::strtol(digits, &end, 10);
    if (std::strcmp(end, ".dev") != 0 || index < 0 || index > 255) return -1;
    return static_cast<int>(index);
}

}  // namespace winshim
