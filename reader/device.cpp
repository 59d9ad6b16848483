#include "reader/device.h"

#include <cstring>
#include <string>
#include <vector>

#include "reader/vomek_results.h"

namespace vomek {
namespace {

struct Identity {
    std::uint16_t vendor;
    std::uint16_t product;
};

// The port digit picks the identity the reader must report.
constexpr Identity kDefaultIdentity{0x072F, 0x90D5};
constexpr Identity kPort2Identity{0x072E, 0x90D4};
constexpr Identity kPort3Identity{0x372F, 0xB0D5};

Identity identityForPort(int digit) {
    switch (digit) {
    case 2: return kPort2Identity;
    case 3: return kPort3Identity;
    default: return kDefaultIdentity;
    }
}

// "AUTO" takes the first reader of any known identity.
bool isAnyReader(const platform::HidIdentity& id) {
    for (Identity known : {kDefaultIdentity, kPort2Identity, kPort3Identity})
        if (id.vendor == known.vendor && id.product == known.product) return true;
    return false;
}

constexpr std::size_t kMaxListedDevices = 10;
constexpr int kPorts = 10;

struct PortSlot {
    int handle = 0;
    bool inUse = false;
};

struct Handles {
    bool automatic = false;
    int autoHandle = 0;
    PortSlot ports[kPorts];
};

Handles handles;

int portDigit(const char* port) {
    char c = port[3];
    return (c >= '0' && c <= '9') ? c - '0' : 0;
}

// Paths of the present devices that match, in enumeration order. Each
// candidate is opened briefly to read its identity.
template <typename Match>
std::vector<std::string> matchingDevices(Match match) {
    platform::HidBackend& hid = platform::hid();
    std::vector<std::string> found;
    for (const std::string& path : hid.enumerate()) {
        if (found.size() >= kMaxListedDevices) break;
        platform::HidHandle probe = hid.open(path);
        if (probe == platform::kNoHidHandle) continue;
        platform::HidIdentity id;
        if (hid.identity(probe, id) && match(id)) found.push_back(path);
        hid.close(probe);
    }
    return found;
}

// Handle value of a device that did not open.
constexpr int kNotOpened = 0;

// Opens the first listed device; kNotOpened when there is none or it will not open.
int openFirst(const std::vector<std::string>& devices) {
    if (devices.empty()) return kNotOpened;
    platform::HidHandle h = platform::hid().open(devices.front());
    // A handle must be positive and fit the 32-bit result.
    if (h == platform::kNoHidHandle || h < 1 || h > 0x7FFFFFFF) {
        if (h != platform::kNoHidHandle) platform::hid().close(h);
        return kNotOpened;
    }
    return static_cast<int>(h);
}

bool heldByOpenPort(int handle) {
    for (const PortSlot& slot : handles.ports)
        if (slot.inUse && slot.handle == handle) return true;
    return false;
}

}  // namespace

int openReader(const char* port) {
    if (port == nullptr) return VOMEK_E_OUT_OF_RANGE;
    if (std::strcmp(port, "AUTO") == 0) {
        handles.automatic = true;
        if (handles.autoHandle > 0) return handles.autoHandle;
        int h = openFirst(matchingDevices(isAnyReader));
        if (h == kNotOpened) return VOMEK_E_NO_READER;
        handles.autoHandle = h;
        return h;
    }
    if (std::strncmp(port, "USB", 3) != 0) return VOMEK_E_OUT_OF_RANGE;
    int digit = portDigit(port);
    Identity want = identityForPort(digit);
    int h = openFirst(matchingDevices([want](const platform::HidIdentity& id) {
        return id.vendor == want.vendor && id.product == want.product;
    }));
    if (h == kNotOpened) return VOMEK_E_NO_READER;
    handles.ports[digit] = {h, true};
    return h;
}

// Slot 0 is searched too: USB0 and "USB" with a non-digit open it, and a
// handle that every later call rejected would be a failed open reported as
// success. A handle opened on a port while the automatic handle is set is
// accepted for the same reason.
int checkHandle(int handle) {
    if (handle < 1) return VOMEK_E_BAD_HANDLE;
    if (handles.automatic && handle == handles.autoHandle) return VOMEK_OK;
    return heldByOpenPort(handle) ? VOMEK_OK : VOMEK_E_BAD_HANDLE;
}

int closeReader(int handle) {
    if (checkHandle(handle) != VOMEK_OK) return VOMEK_E_BAD_HANDLE;
    // A handle the system will not close stays registered; the caller is
    // still told 0 as before.
    if (!platform::hid().close(osHandle(handle))) return VOMEK_OK;
    if (handles.automatic && handle == handles.autoHandle) {
        handles.automatic = false;
        handles.autoHandle = 0;
    }
    // Forget the value as well as the flag: the system hands closed values
    // out again, and a stale slot must not shadow a later open.
    for (PortSlot& slot : handles.ports)
        if (slot.handle == handle) slot = PortSlot{};
    return VOMEK_OK;
}

void forgetAllHandles() { handles = Handles{}; }

}  // namespace vomek
