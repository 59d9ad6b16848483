#include "platform/hid.h"

namespace platform {
namespace {
HidBackend* installed = nullptr;
}

HidBackend& hid() { return installed ? *installed : osHidBackend(); }

void setHidBackend(HidBackend* backend) { installed = backend; }

}  // namespace platform
