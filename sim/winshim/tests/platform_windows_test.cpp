// The Windows system layer as the libraries use it: loading outside DLLs,
// finding their own file, the trace log's appends, the clock, and the HID
// backend where no reader is attached.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/clock.h"
#include "platform/hid.h"
#include "platform/system.h"

namespace {

std::string tempPath(const char* name) {
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    return std::string(dir) + name;
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(Libraries, LoadFindAndRelease) {
    EXPECT_EQ(platform::sharedLibraryFileName("Kestrin"), "Kestrin.dll");
    void* kernel = platform::loadLibrary("kernel32.dll");
    ASSERT_NE(kernel, nullptr);
    EXPECT_NE(platform::findSymbol(kernel, "GetTickCount"), nullptr);
    EXPECT_EQ(platform::findSymbol(kernel, "NoSuchFunctionHere"), nullptr);
    platform::freeLibrary(kernel);

    EXPECT_EQ(platform::loadLibrary("qx-no-such-library.dll"), nullptr);
    platform::LoadedLibrary missing("qx-no-such-library.dll");
    EXPECT_FALSE(missing);
    EXPECT_EQ(missing.symbol("Anything"), nullptr);
}

TEST(Libraries, ModulePathOfAnAddressNamesItsFile) {
    std::string self = platform::modulePathOf(reinterpret_cast<const void*>(&readAll));
    char expected[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, expected, MAX_PATH);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(self, std::string(expected, n));
    EXPECT_NE(self.find(platform::kPathSeparator), std::string::npos);

    std::string kernel = platform::modulePathOf(reinterpret_cast<const void*>(&GetTickCount));
    EXPECT_NE(kernel.find("kernel32"), std::string::npos) << kernel;
    EXPECT_EQ(platform::modulePathOf(nullptr), "");
}

TEST(AppendToFile, AppendsBytesAsTheyAre) {
    std::string path = tempPath("qx-append-test.txt");
    DeleteFileA(path.c_str());
    const char first[] = "line one\r\n";
    const char second[] = "\xB2\xE2\xCA\xD4 two\r\n";  // GBK text passes untouched
    ASSERT_TRUE(platform::appendToFile(path.c_str(), first, sizeof(first) - 1));
    ASSERT_TRUE(platform::appendToFile(path.c_str(), second, sizeof(second) - 1));
    ASSERT_TRUE(platform::appendToFile(path.c_str(), "", 0));
    EXPECT_EQ(readAll(path), std::string(first) + second);
    DeleteFileA(path.c_str());
}

TEST(AppendToFile, FailsWhereNoFileCanBe) {
    const char text[] = "x";
    EXPECT_FALSE(platform::appendToFile(tempPath("qx-no-such-dir\\log.txt").c_str(), text, 1));
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    EXPECT_FALSE(platform::appendToFile(temp, text, 1)) << "a directory";
}

TEST(Clock, SleepsAndCounts) {
    platform::Clock& c = platform::systemClock();
    std::uint64_t before = c.nowMs();
    c.sleepMs(50);
    std::uint64_t after = c.nowMs();
    // The tick count is updated in steps (about 16 ms; under wine by a
    // thread that a loaded machine delays), so it may read one step late.
    EXPECT_GE(after - before, 50u - 20u);
    EXPECT_LT(after - before, 2000u);

    platform::LocalTime t = c.localTime();
    EXPECT_GE(t.year, 2020);
    EXPECT_TRUE(t.month >= 1 && t.month <= 12);
    EXPECT_TRUE(t.day >= 1 && t.day <= 31);
    EXPECT_TRUE(t.hour >= 0 && t.hour <= 23);
    EXPECT_TRUE(t.minute >= 0 && t.minute <= 59);
    EXPECT_TRUE(t.second >= 0 && t.second <= 60);
}

TEST(Hid, WithoutAReaderNothingOpens) {
    auto& hid = platform::osHidBackend();
    hid.enumerate();  // whatever wine offers; it must not fail
    for (const char* path : {"", "\\\\?\\hid#vid_072f&pid_90d5#none", "C:\\qx-no-such-dir\\device"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(hid.open(path), platform::kNoHidHandle);
    }
}

}  // namespace
