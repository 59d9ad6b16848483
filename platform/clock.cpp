#include "platform/clock.h"

namespace platform {
namespace {
Clock* installed = nullptr;
}

Clock& clock() { return installed ? *installed : systemClock(); }

void setClock(Clock* c) { installed = c; }

}  // namespace platform
