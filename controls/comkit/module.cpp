#include "controls/comkit/module.h"

namespace comkit {
namespace {
LONG locks = 0;
HINSTANCE instance = nullptr;
}  // namespace

void lockModule() { InterlockedIncrement(&locks); }
void unlockModule() { InterlockedDecrement(&locks); }
bool moduleInUse() { return InterlockedCompareExchange(&locks, 0, 0) != 0; }

void setModuleInstance(HINSTANCE h) { instance = h; }
HINSTANCE moduleInstance() { return instance; }

std::wstring modulePath() {
    // Long paths exist; grow until the whole name fits.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(instance, &path[0], static_cast<DWORD>(path.size()));
        if (n == 0) return std::wstring();
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

}  // namespace comkit
