// Windows backend: device interfaces of the HID class from SetupAPI, reports
// through hid.dll. The reader has no numbered reports, so byte 0 (report id
// 0) travels with the 32 payload bytes in every call.
#include <windows.h>
#include <setupapi.h>
// mingw's hidsdi.h declares the functions without C linkage.
extern "C" {
#include <hidsdi.h>
}

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/hid.h"

namespace platform {
namespace {

// The detail record's size word is that of the fixed part as the 32-bit
// SetupAPI expects it (a DWORD and one character), not the allocation size.
constexpr DWORD kDetailSizeWord = 5;
constexpr DWORD kDigcfPresentInterface = DIGCF_PRESENT | DIGCF_DEVICEINTERFACE;
// More HID interfaces than any desk has; a set that never ends stops here.
constexpr DWORD kMaxInterfaces = 1024;

HANDLE asHandle(HidHandle h) { return reinterpret_cast<HANDLE>(h); }

// The system's words for an error code, in the ANSI code page, without the
// line break it ends with; the number where it has none.
std::string systemMessage(DWORD error) {
    char text[256] = {};
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                             sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' ')) --n;
    std::string words(text, n);
    return words.empty() ? "error " + std::to_string(error) : words + " (error " + std::to_string(error) + ")";
}

class WindowsHidBackend : public HidBackend {
public:
    std::vector<std::string> enumerate() override {
        std::vector<std::string> paths;
        GUID hidGuid;
        HidD_GetHidGuid(&hidGuid);
        HDEVINFO set = SetupDiGetClassDevsA(&hidGuid, nullptr, nullptr, kDigcfPresentInterface);
        if (set == INVALID_HANDLE_VALUE) return paths;

        for (DWORD index = 0; index < kMaxInterfaces; ++index) {
            SP_DEVICE_INTERFACE_DATA iface{};
            iface.cbSize = sizeof(iface);
            if (!SetupDiEnumDeviceInterfaces(set, nullptr, &hidGuid, index, &iface)) break;

            DWORD needed = 0;
            SetupDiGetDeviceInterfaceDetailA(set, &iface, nullptr, 0, &needed, nullptr);
            // A size too small for the record itself means a broken answer;
            // skip the interface rather than read past the allocation.
            if (needed <= offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) || needed > 65536) continue;
            auto* detail = static_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(std::calloc(1, needed + 1));
            if (!detail) continue;
            detail->cbSize = kDetailSizeWord;
            if (SetupDiGetDeviceInterfaceDetailA(set, &iface, detail, needed, nullptr, nullptr)) {
                const char* path = detail->DevicePath;
                std::size_t room = needed - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath);
                paths.emplace_back(path, strnlen(path, room));
            }
            std::free(detail);
        }
        SetupDiDestroyDeviceInfoList(set);
        return paths;
    }

    HidHandle open(const std::string& path) override {
        HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            lastOpenError_ = systemMessage(GetLastError());
            return kNoHidHandle;
        }
        return reinterpret_cast<HidHandle>(h);
    }
    std::string lastOpenError() override { return lastOpenError_; }

    bool identity(HidHandle h, HidIdentity& out) override {
        HIDD_ATTRIBUTES attributes{};
        attributes.Size = sizeof(attributes);
        if (!HidD_GetAttributes(asHandle(h), &attributes)) return false;
        out.vendor = attributes.VendorID;
        out.product = attributes.ProductID;
        return true;
    }

    bool close(HidHandle h) override { return CloseHandle(asHandle(h)) != FALSE; }

    bool setFeature(HidHandle h, const std::uint8_t* report) override {
        // hid.dll takes a writable buffer; the caller's report stays untouched.
        std::uint8_t buf[kReportSize];
        std::memcpy(buf, report, kReportSize);
        return HidD_SetFeature(asHandle(h), buf, kReportSize) != FALSE;
    }

    bool getFeature(HidHandle h, std::uint8_t* report) override {
        std::uint8_t buf[kReportSize] = {};
        buf[0] = report[0];
        if (!HidD_GetFeature(asHandle(h), buf, kReportSize)) return false;
        std::memcpy(report, buf, kReportSize);
        return true;
    }

private:
    std::string lastOpenError_;
};

static_assert(sizeof(HIDD_ATTRIBUTES) == 12, "HIDD_ATTRIBUTES as hid.dll expects it");
static_assert(sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A) == kDetailSizeWord, "packed as on 32-bit Windows");

}  // namespace

HidBackend& osHidBackend() {
    static WindowsHidBackend backend;
    return backend;
}

}  // namespace platform
