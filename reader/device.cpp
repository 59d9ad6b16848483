#include "reader/device.h"

#include <cstdio>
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

// The present devices that match, in enumeration order, and the first
// device that could not be opened to ask its identity (a reader the user may
// not open looks like no reader at all, unless this is told).
struct Search {
    std::vector<std::string> found;
    std::string unopened;  // "path: the system's reason"
    int unopenedCount = 0;
};

// Each candidate is opened briefly to read its identity.
template <typename Match>
Search matchingDevices(Match match) {
    platform::HidBackend& hid = platform::hid();
    Search search;
    for (const std::string& path : hid.enumerate()) {
        if (search.found.size() >= kMaxListedDevices) break;
        platform::HidHandle probe = hid.open(path);
        if (probe == platform::kNoHidHandle) {
            if (search.unopenedCount++ == 0) search.unopened = path + ": " + hid.lastOpenError();
            continue;
        }
        platform::HidIdentity id;
        if (hid.identity(probe, id) && match(id)) search.found.push_back(path);
        hid.close(probe);
    }
    return search;
}

// Why the last open failed, in words; empty after one that succeeded.
std::string openFailure;

// Handle value of a device that did not open.
constexpr int kNotOpened = 0;

// Opens the first device found; kNotOpened, with the reason kept, when there
// is none or it will not open. `wanted` names the identity sought.
int openFirst(const Search& search, const std::string& wanted) {
    if (search.found.empty()) {
        openFailure = "no HID device reports " + wanted;
        if (search.unopenedCount > 0)
            openFailure += "; " + std::to_string(search.unopenedCount) +
                           " HID device(s) could not be opened to ask, the first " + search.unopened;
        return kNotOpened;
    }
    const std::string& path = search.found.front();
    platform::HidHandle h = platform::hid().open(path);
    if (h == platform::kNoHidHandle) {
        openFailure = path + " (" + wanted + "): " + platform::hid().lastOpenError();
        return kNotOpened;
    }
    // A handle must be positive and fit the 32-bit result.
    if (h < 1 || h > 0x7FFFFFFF) {
        platform::hid().close(h);
        openFailure = path + " (" + wanted + "): the system's handle does not fit the result";
        return kNotOpened;
    }
    openFailure.clear();
    return static_cast<int>(h);
}

std::string identityText(Identity id) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X:%04X", id.vendor, id.product);
    return text;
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
        int h = openFirst(matchingDevices(isAnyReader), "a reader identity (072F:90D5, 072E:90D4, 372F:B0D5)");
        if (h == kNotOpened) return VOMEK_E_NO_READER;
        handles.autoHandle = h;
        return h;
    }
    if (std::strncmp(port, "USB", 3) != 0) {
        openFailure = "the port name is neither AUTO nor USB and a digit";
        return VOMEK_E_OUT_OF_RANGE;
    }
    int digit = portDigit(port);
    Identity want = identityForPort(digit);
    int h = openFirst(matchingDevices([want](const platform::HidIdentity& id) {
        return id.vendor == want.vendor && id.product == want.product;
    }), identityText(want));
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

const std::string& lastOpenFailure() { return openFailure; }

void forgetAllHandles() {
    handles = Handles{};
    openFailure.clear();
}

}  // namespace vomek
