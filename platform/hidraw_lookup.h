// Which hidraw node belongs to a USB device, on Linux: pcscd's hotplug names
// a reader by its USB device node, the HID layer opens its hidraw node.
#pragma once

#include <string>

namespace platform {

// The first hidraw node of the USB device whose node is usbNode
// ("/dev/bus/usb/001/004"); empty when there is none.
std::string hidrawNodeOfUsbDevice(const std::string& usbNode);

}  // namespace platform
