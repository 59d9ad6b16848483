#include "pcsc/device_names.h"

#include "platform/hid_daemon.h"
#include "platform/hidraw_lookup.h"

namespace ifd {

std::string devicePath(const std::string& name) {
    if (platform::isDaemonPath(name) || name.rfind("/dev/hidraw", 0) == 0) return name;
    if (name.rfind("usb:", 0) != 0) return {};
    // The last field is the USB device's node, after the interface number.
    const std::string marker = ":libudev:";
    std::size_t at = name.find(marker);
    if (at == std::string::npos) return {};
    std::size_t node = name.find(':', at + marker.size());
    if (node == std::string::npos) return {};
    return platform::hidrawNodeOfUsbDevice(name.substr(node + 1));
}

}  // namespace ifd
