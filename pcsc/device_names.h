// From the device name pcscd hands the driver to the path the platform HID
// layer opens:
//   sim:[HOST:]PORT[#INDEX]                 the simulator daemon (reader.conf)
//   /dev/hidrawN                            a hidraw node (reader.conf)
//   usb:VVVV/PPPP:libudev:IF:/dev/bus/usb/BBB/DDD
//                                           pcscd's hotplug: the hidraw node
//                                           of that USB device
#pragma once

#include <string>

namespace ifd {

// Empty when the name is none of these or its device has no hidraw node.
std::string devicePath(const std::string& name);

}  // namespace ifd
