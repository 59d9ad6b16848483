// Test-only setupapi.dll: enumerates the simulator's devices as HID device
// interfaces. Each device gets a real empty file whose path is its device
// path, so that kernel32's own CreateFileA opens it and hid.dll can tell the
// device from the handle.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sim/winshim/device_files.h"

extern "C" __stdcall int QxSimList(USHORT* ids, int maxDevices);

namespace {

constexpr DWORD kDigcfPresent = 0x02;
constexpr DWORD kDigcfAllClasses = 0x04;
constexpr DWORD kDigcfDeviceInterface = 0x10;
constexpr DWORD kSpintActive = 0x01;
constexpr int kMaxDevices = 64;

constexpr GUID kHidGuid = {0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};

// The 32-bit SetupAPI structures, packed as there.
#pragma pack(push, 1)
struct InterfaceData {
    DWORD cbSize;
    GUID InterfaceClassGuid;
    DWORD Flags;
    ULONG_PTR Reserved;
};
struct InterfaceDetailA {
    DWORD cbSize;
    CHAR DevicePath[1];
};
#pragma pack(pop)
static_assert(sizeof(InterfaceData) == 28, "SP_DEVICE_INTERFACE_DATA of 32-bit Windows");
static_assert(sizeof(InterfaceDetailA) == 5, "SP_DEVICE_INTERFACE_DETAIL_DATA_A of 32-bit Windows");

struct DeviceSet {
    GUID guid{};
    std::vector<std::string> paths;
};

SRWLOCK lock = SRWLOCK_INIT;
std::vector<DeviceSet*> liveSets;
std::vector<std::string> createdFiles;
std::string directory;

bool sameGuid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

// Holds the lock: whether a set handle is one this DLL gave out and has not destroyed.
DeviceSet* findSet(HANDLE set) {
    for (DeviceSet* s : liveSets)
        if (s == set) return s;
    return nullptr;
}

// Holds the lock. The directory is this process's, so parallel tests never
// share device files.
const std::string& deviceDirectory() {
    if (directory.empty()) {
        char temp[MAX_PATH] = {};
        DWORD n = GetTempPathA(MAX_PATH, temp);
        if (n == 0 || n >= MAX_PATH) return directory;
        char name[64];
        std::snprintf(name, sizeof(name), "qx-winshim-%lu", static_cast<unsigned long>(GetCurrentProcessId()));
        std::string dir = std::string(temp) + name;
        if (!CreateDirectoryA(dir.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return directory;
        directory = dir;
    }
    return directory;
}

// Holds the lock. Full path of the device's file, created when missing.
std::string deviceFile(int index, USHORT vendor, USHORT product) {
    const std::string& dir = deviceDirectory();
    if (dir.empty()) return {};
    std::string path = dir + "\\" + winshim::deviceFileName(index, vendor, product);
    HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return {};
    CloseHandle(f);
    bool known = false;
    for (const std::string& p : createdFiles) known = known || p == path;
    if (!known) createdFiles.push_back(path);
    return path;
}

void removeDeviceFiles() {
    for (const std::string& p : createdFiles) DeleteFileA(p.c_str());
    if (!directory.empty()) RemoveDirectoryA(directory.c_str());
}

}  // namespace

extern "C" {

__stdcall HANDLE SetupDiGetClassDevsA(const GUID* classGuid, const char* enumerator, HWND parent, DWORD flags) {
    if (!classGuid && !(flags & kDigcfAllClasses)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    auto* set = new DeviceSet;
    if (classGuid) set->guid = *classGuid;
    // Only present HID interfaces exist here; other classes enumerate empty.
    bool wantsHid = (flags & kDigcfDeviceInterface) && (flags & kDigcfPresent) && classGuid &&
                    sameGuid(*classGuid, kHidGuid) && enumerator == nullptr;
    USHORT ids[2 * kMaxDevices] = {};
    int count = wantsHid ? QxSimList(ids, kMaxDevices) : 0;
    if (count > kMaxDevices) count = kMaxDevices;

    AcquireSRWLockExclusive(&lock);
    for (int i = 0; i < count; ++i) {
        std::string path = deviceFile(i, ids[2 * i], ids[2 * i + 1]);
        if (!path.empty()) set->paths.push_back(path);
    }
    liveSets.push_back(set);
    ReleaseSRWLockExclusive(&lock);
    return set;
}

__stdcall BOOL SetupDiEnumDeviceInterfaces(HANDLE setHandle, void* deviceInfo, const GUID* interfaceGuid, DWORD index,
                                          InterfaceData* data) {
    AcquireSRWLockShared(&lock);
    DeviceSet* set = findSet(setHandle);
    DWORD error = ERROR_SUCCESS;
    if (!set) {
        error = ERROR_INVALID_HANDLE;
    } else if (!interfaceGuid || !data) {
        error = ERROR_INVALID_PARAMETER;
    } else if (data->cbSize != sizeof(InterfaceData)) {
        error = ERROR_INVALID_USER_BUFFER;
    } else if (!sameGuid(*interfaceGuid, set->guid) || index >= set->paths.size()) {
        error = ERROR_NO_MORE_ITEMS;
    } else {
        data->InterfaceClassGuid = *interfaceGuid;
        data->Flags = kSpintActive;
        // Where this interface sits in the set, for the detail call.
        data->Reserved = index + 1;
    }
    ReleaseSRWLockShared(&lock);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    return TRUE;
}

__stdcall BOOL SetupDiGetDeviceInterfaceDetailA(HANDLE setHandle, const InterfaceData* data, InterfaceDetailA* detail,
                                               DWORD detailSize, DWORD* requiredSize, void* deviceInfo) {
    AcquireSRWLockShared(&lock);
    DeviceSet* set = findSet(setHandle);
    DWORD error = ERROR_SUCCESS;
    std::string path;
    if (!set) {
        error = ERROR_INVALID_HANDLE;
    } else if (!data || data->cbSize != sizeof(InterfaceData) || data->Reserved == 0 ||
               data->Reserved > set->paths.size()) {
        error = ERROR_INVALID_PARAMETER;
    } else {
        path = set->paths[data->Reserved - 1];
    }
    ReleaseSRWLockShared(&lock);

    if (error == ERROR_SUCCESS) {
        DWORD needed = static_cast<DWORD>(offsetof(InterfaceDetailA, DevicePath) + path.size() + 1);
        if (requiredSize) *requiredSize = needed;
        if (!detail) {
            error = detailSize == 0 ? ERROR_INSUFFICIENT_BUFFER : ERROR_INVALID_PARAMETER;
        } else if (detail->cbSize != sizeof(InterfaceDetailA)) {
            // The size word names the structure, not the buffer; Windows
            // refuses anything else.
            error = ERROR_INVALID_USER_BUFFER;
        } else if (detailSize < needed) {
            error = ERROR_INSUFFICIENT_BUFFER;
        } else {
            std::memcpy(detail->DevicePath, path.c_str(), path.size() + 1);
        }
    }
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    return TRUE;
}

__stdcall BOOL SetupDiDestroyDeviceInfoList(HANDLE setHandle) {
    AcquireSRWLockExclusive(&lock);
    DeviceSet* set = nullptr;
    for (auto it = liveSets.begin(); it != liveSets.end(); ++it) {
        if (*it == setHandle) {
            set = *it;
            liveSets.erase(it);
            break;
        }
    }
    ReleaseSRWLockExclusive(&lock);
    if (!set) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    delete set;
    return TRUE;
}

}  // extern "C"

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    // Files of devices still open stay behind; the directory is per process.
    if (reason == DLL_PROCESS_DETACH) removeDeviceFiles();
    return TRUE;
}
