// The Windows HID backend against the simulator daemon, through the
// test-only hid.dll and setupapi.dll: what a reader program sees of a reader
// on Windows, and how the stand-ins refuse what a driver would refuse.
#include <windows.h>
#include <setupapi.h>
extern "C" {
#include <hidsdi.h>
}

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/hid.h"
#include "sim/winshim/sim_control.h"

namespace {

using platform::kReportSize;

// What the daemon was started with (--devices=N --identity=VVVV:PPPP).
struct Expected {
    int devices = 1;
    std::uint16_t vendor = 0x072F;
    std::uint16_t product = 0x90D5;
} expected;

GUID hidGuid() {
    GUID g;
    HidD_GetHidGuid(&g);
    return g;
}

// The contactless field switch: a request every reader answers with status 0.
std::vector<std::uint8_t> rfOffReport() {
    std::vector<std::uint8_t> r(kReportSize, 0);
    const std::uint8_t frame[] = {0x00, 0x02, 0x08, 0x00, 0x02, 0x00, 0x4E, 0x00};
    std::memcpy(r.data(), frame, sizeof(frame));
    std::uint8_t check = 0;
    for (std::size_t i = 2; i < sizeof(frame); ++i) check ^= frame[i];
    r[sizeof(frame)] = check;
    return r;
}

class OpenDevice : public ::testing::Test {
protected:
    void SetUp() override {
        paths_ = platform::osHidBackend().enumerate();
        ASSERT_FALSE(paths_.empty());
        handle_ = platform::osHidBackend().open(paths_[0]);
        ASSERT_NE(handle_, platform::kNoHidHandle) << paths_[0];
    }
    void TearDown() override {
        if (handle_ != platform::kNoHidHandle) platform::osHidBackend().close(handle_);
    }
    HANDLE win() const { return reinterpret_cast<HANDLE>(handle_); }

    std::vector<std::string> paths_;
    platform::HidHandle handle_ = platform::kNoHidHandle;
};

TEST(Enumerate, ListsEveryDeviceWithAPathThatOpensAndItsIdentity) {
    auto& hid = platform::osHidBackend();
    std::vector<std::string> paths = hid.enumerate();
    ASSERT_EQ(static_cast<int>(paths.size()), expected.devices);
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        platform::HidHandle h = hid.open(path);
        ASSERT_NE(h, platform::kNoHidHandle);
        platform::HidIdentity id;
        EXPECT_TRUE(hid.identity(h, id));
        EXPECT_EQ(id.vendor, expected.vendor);
        EXPECT_EQ(id.product, expected.product);
        EXPECT_TRUE(hid.close(h));
    }
    // A second enumeration names the same devices the same way.
    EXPECT_EQ(hid.enumerate(), paths);
}

TEST(Enumerate, PathsOfDifferentDevicesReachDifferentDevices) {
    if (expected.devices < 2) GTEST_SKIP() << "one device";
    auto& hid = platform::osHidBackend();
    std::vector<std::string> paths = hid.enumerate();
    ASSERT_GE(paths.size(), 2u);
    EXPECT_NE(paths[0], paths[1]);
    // A control line for device 1 only: device 0's counter must not move.
    std::string before0, before1, after0, after1;
    ASSERT_EQ(winshim::simControl("reports?", &before0, 0), 1);
    ASSERT_EQ(winshim::simControl("reports?", &before1, 1), 1);
    platform::HidHandle h = hid.open(paths[1]);
    ASSERT_NE(h, platform::kNoHidHandle);
    std::vector<std::uint8_t> report = rfOffReport();
    EXPECT_TRUE(hid.setFeature(h, report.data()));
    hid.close(h);
    ASSERT_EQ(winshim::simControl("reports?", &after0, 0), 1);
    ASSERT_EQ(winshim::simControl("reports?", &after1, 1), 1);
    EXPECT_EQ(after0, before0);
    EXPECT_NE(after1, before1);
}

TEST_F(OpenDevice, RequestAndReplyTravelAsFeatureReports) {
    auto& hid = platform::osHidBackend();
    std::vector<std::uint8_t> report = rfOffReport();
    const std::vector<std::uint8_t> sent = report;
    ASSERT_TRUE(hid.setFeature(handle_, report.data()));
    EXPECT_EQ(report, sent) << "the caller's report must stay as it was";
    std::vector<std::uint8_t> reply(kReportSize, 0xEE);
    reply[0] = 0;
    ASSERT_TRUE(hid.getFeature(handle_, reply.data()));
    EXPECT_EQ(reply[2], 0x02) << "reply marker";
    EXPECT_EQ(reply[3], 0x00) << "status";
}

TEST_F(OpenDevice, ManyExchangesStayQuick) {
    auto& hid = platform::osHidBackend();
    std::vector<std::uint8_t> report = rfOffReport();
    std::vector<std::uint8_t> reply(kReportSize, 0);
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(hid.setFeature(handle_, report.data()));
        ASSERT_TRUE(hid.getFeature(handle_, reply.data()));
    }
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    std::printf("100 exchanges: %lld ms\n", static_cast<long long>(ms));
    // Nagle's delay would cost 40 ms or more per exchange.
    EXPECT_LT(ms, 2000);
}

TEST_F(OpenDevice, ReportsOfAnyOtherLengthAreRefused) {
    std::uint8_t buf[64] = {};
    for (ULONG length : {0UL, 1UL, 32UL, 34UL, 64UL}) {
        SCOPED_TRACE(length);
        EXPECT_FALSE(HidD_SetFeature(win(), buf, length));
        EXPECT_FALSE(HidD_GetFeature(win(), buf, length));
    }
    EXPECT_FALSE(HidD_SetFeature(win(), nullptr, kReportSize));
    EXPECT_FALSE(HidD_GetFeature(win(), nullptr, kReportSize));
}

TEST(Handles, WhatIsNotAnOpenDeviceIsRefused) {
    char temp[MAX_PATH];
    ASSERT_GT(GetTempPathA(MAX_PATH, temp), 0u);
    std::string plainPath = std::string(temp) + "qx-not-a-device.txt";
    HANDLE plain = CreateFileA(plainPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    ASSERT_NE(plain, INVALID_HANDLE_VALUE);

    std::vector<std::string> paths = platform::osHidBackend().enumerate();
    ASSERT_FALSE(paths.empty());
    platform::HidHandle closed = platform::osHidBackend().open(paths[0]);
    ASSERT_NE(closed, platform::kNoHidHandle);
    ASSERT_TRUE(platform::osHidBackend().close(closed));

    struct Row {
        const char* label;
        HANDLE handle;
    } rows[] = {
        {"invalid handle value", INVALID_HANDLE_VALUE},
        {"null", nullptr},
        {"an ordinary file", plain},
        {"a closed device handle", reinterpret_cast<HANDLE>(closed)},
        {"a made-up value", reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(0x7FF0))},
    };
    std::uint8_t report[kReportSize] = {};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        HIDD_ATTRIBUTES attributes{};
        attributes.Size = sizeof(attributes);
        EXPECT_FALSE(HidD_GetAttributes(row.handle, &attributes));
        EXPECT_FALSE(HidD_SetFeature(row.handle, report, kReportSize));
        EXPECT_FALSE(HidD_GetFeature(row.handle, report, kReportSize));
    }
    CloseHandle(plain);
}

TEST(SetupDi, RefusesWhatSetupApiRefuses) {
    GUID guid = hidGuid();
    HDEVINFO set = SetupDiGetClassDevsA(&guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    ASSERT_NE(set, INVALID_HANDLE_VALUE);
    SP_DEVICE_INTERFACE_DATA iface{};
    iface.cbSize = sizeof(iface);
    ASSERT_TRUE(SetupDiEnumDeviceInterfaces(set, nullptr, &guid, 0, &iface));

    // The detail's size word must be the structure's, 5 on 32-bit Windows.
    std::vector<char> buffer(1024, 0);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(buffer.data());
    DWORD needed = 0;
    EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailA(set, &iface, nullptr, 0, &needed, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    ASSERT_GT(needed, 5u);
    for (DWORD sizeWord : {0UL, 4UL, 8UL, 1024UL}) {
        SCOPED_TRACE(sizeWord);
        detail->cbSize = sizeWord;
        EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailA(set, &iface, detail, buffer.size(), nullptr, nullptr));
    }
    detail->cbSize = 5;
    EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailA(set, &iface, detail, needed - 1, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_TRUE(SetupDiGetDeviceInterfaceDetailA(set, &iface, detail, needed, nullptr, nullptr));
    EXPECT_EQ(std::strlen(detail->DevicePath) + 5, needed);

    // Past the last interface, and another class: nothing more.
    SP_DEVICE_INTERFACE_DATA past{};
    past.cbSize = sizeof(past);
    EXPECT_FALSE(SetupDiEnumDeviceInterfaces(set, nullptr, &guid, expected.devices, &past));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
    GUID other = guid;
    other.Data1 ^= 1;
    EXPECT_FALSE(SetupDiEnumDeviceInterfaces(set, nullptr, &other, 0, &past));

    ASSERT_TRUE(SetupDiDestroyDeviceInfoList(set));
    // A destroyed set, and one never made, are unknown handles.
    HDEVINFO made_up = reinterpret_cast<HDEVINFO>(static_cast<std::intptr_t>(0x1234));
    for (HDEVINFO bad : {set, made_up, static_cast<HDEVINFO>(INVALID_HANDLE_VALUE)}) {
        EXPECT_FALSE(SetupDiEnumDeviceInterfaces(bad, nullptr, &guid, 0, &iface));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailA(bad, &iface, detail, needed, nullptr, nullptr));
        EXPECT_FALSE(SetupDiDestroyDeviceInfoList(bad));
    }
}

TEST(SetupDi, OtherClassesAndFlagsEnumerateNothing) {
    GUID other = hidGuid();
    other.Data1 ^= 1;
    GUID hid = hidGuid();
    struct Row {
        const char* label;
        GUID guid;
        DWORD flags;
    } rows[] = {
        {"another class", other, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE},
        {"devices, not interfaces", hid, DIGCF_PRESENT},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        GUID guid = row.guid;
        HDEVINFO set = SetupDiGetClassDevsA(&guid, nullptr, nullptr, row.flags);
        ASSERT_NE(set, INVALID_HANDLE_VALUE);
        SP_DEVICE_INTERFACE_DATA iface{};
        iface.cbSize = sizeof(iface);
        EXPECT_FALSE(SetupDiEnumDeviceInterfaces(set, nullptr, &guid, 0, &iface));
        EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
    }
}

TEST(Control, TheSimulatorAnswersControlLines) {
    std::string reply;
    EXPECT_EQ(winshim::simControl("reports?", &reply), 1);
    EXPECT_FALSE(reply.empty());
    EXPECT_EQ(winshim::simControl("no-such-control-line", &reply), 0);
    EXPECT_EQ(winshim::simControl("reports?", &reply, 200), 0) << "no device 200";
}

TEST(Control, RepliesLongerThanTheBufferAreCut) {
    using Control = int(__stdcall*)(const char*, char*, int);
    auto fn = reinterpret_cast<Control>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("hid.dll"), "QxSimControl")));
    ASSERT_NE(fn, nullptr);
    char small[3] = {'x', 'x', 'x'};
    EXPECT_EQ(fn("reports?", small, 2), 1);
    EXPECT_EQ(small[1], '\0');
    EXPECT_EQ(small[2], 'x');
    EXPECT_EQ(fn(nullptr, small, sizeof(small)), -1);
    EXPECT_EQ(fn("reports?", nullptr, 0), 1);
}

// Run with nobody listening at QX_SIM_ADDR.
TEST(NoDaemon, NoDevicesAndEveryCallEndsQuickly) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(platform::osHidBackend().enumerate().empty());
    EXPECT_EQ(winshim::simControl("reports?"), -1);
    EXPECT_EQ(platform::osHidBackend().open("\\\\?\\hid#vid_072f&pid_90d5#0"), platform::kNoHidHandle);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(ms, 10000);
}

std::uint16_t hex16(const char* text) { return static_cast<std::uint16_t>(std::strtoul(text, nullptr, 16)); }

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--devices=", 10) == 0) {
            expected.devices = std::atoi(argv[i] + 10);
        } else if (std::strncmp(argv[i], "--identity=", 11) == 0 && std::strlen(argv[i]) == 20) {
            expected.vendor = hex16(argv[i] + 11);
            expected.product = hex16(argv[i] + 16);
        }
    }
    return RUN_ALL_TESTS();
}
