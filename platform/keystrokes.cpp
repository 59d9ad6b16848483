#include "platform/keystrokes.h"

namespace platform {
namespace {
KeystrokeSink* installed = nullptr;
}

KeystrokeSink& keystrokes() { return installed ? *installed : osKeystrokeSink(); }

void setKeystrokeSink(KeystrokeSink* sink) { installed = sink; }

}  // namespace platform
