#include "platform/hidraw_lookup.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace platform {
namespace {

bool readNumber(const std::string& file, long& out) {
    FILE* f = std::fopen(file.c_str(), "r");
    if (!f) return false;
    bool ok = std::fscanf(f, "%ld", &out) == 1;
    std::fclose(f);
    return ok;
}

}  // namespace

std::string hidrawNodeOfUsbDevice(const std::string& usbNode) {
    unsigned bus = 0, dev = 0;
    char tail = 0;
    if (std::sscanf(usbNode.c_str(), "/dev/bus/usb/%u/%u%c", &bus, &dev, &tail) != 2) return {};
    std::vector<std::string> nodes;
    if (DIR* dir = opendir("/sys/class/hidraw")) {
        while (dirent* e = readdir(dir))
            if (std::strncmp(e->d_name, "hidraw", 6) == 0) nodes.push_back(e->d_name);
        closedir(dir);
    }
    std::sort(nodes.begin(), nodes.end());
    for (const std::string& node : nodes) {
        char real[PATH_MAX];
        if (!realpath(("/sys/class/hidraw/" + node + "/device").c_str(), real)) continue;
        // Up from the HID device to the USB device, the one with busnum and devnum.
        std::string dir = real;
        for (int up = 0; up < 4 && !dir.empty(); ++up) {
            long b = 0, d = 0;
            if (readNumber(dir + "/busnum", b) && readNumber(dir + "/devnum", d)) {
                if (b == static_cast<long>(bus) && d == static_cast<long>(dev)) return "/dev/" + node;
                break;
            }
            dir.resize(dir.rfind('/') == std::string::npos ? 0 : dir.rfind('/'));
        }
    }
    return {};
}

}  // namespace platform
