// The device a command goes to: a HID backend and a handle open on it. The
// exports reach theirs through the handle table (linkOf in device.h); the
// PC/SC driver holds its own, one per reader, outside that table.
#pragma once

#include "platform/hid.h"

namespace vomek {

struct Link {
    platform::HidBackend* hid = nullptr;
    platform::HidHandle device = platform::kNoHidHandle;
};

}  // namespace vomek
