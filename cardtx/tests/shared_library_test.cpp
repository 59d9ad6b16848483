// The shared libraries as an integrator's program loads them: Run from
// libTrelda, which reaches the reader through libVomek.
#include <gtest/gtest.h>

#include <string>

#include "platform/system.h"

namespace {

std::string beside(const char* name) {
    std::string self = platform::modulePathOf(reinterpret_cast<const void*>(&beside));
    return self.substr(0, self.find_last_of(platform::kPathSeparator) + 1) + platform::sharedLibraryFileName(name);
}

TEST(SharedLibraries, ExportTheirEntryPointsByName) {
    platform::LoadedLibrary vomek(beside("Vomek"));
    ASSERT_TRUE(vomek);
    for (const char* name : {"ICC_Reader_Open", "ICC_Reader_Close", "ICC_Reader_pre_PowerOn", "ICC_Reader_Application",
                             "ICC_GetInputPass", "ICC_Reader_GetDeviceSN", "ICC_PassSetKeyLen", "Rcard", "HexToStr",
                             "PICC_Reader_ReadIDPhotoInfo", "PICC_Reader_ID_ReadMsgEx", "base64_encode"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(vomek.symbol(name), nullptr);
    }
    // Internals stay inside.
    EXPECT_EQ(vomek.symbol("_ZN5vomek11checkHandleEi"), nullptr);
}

TEST(SharedLibraries, TheTransactionLibraryExportsTheNationalInterface) {
    platform::LoadedLibrary trelda(beside("Trelda"));
    ASSERT_TRUE(trelda);
    for (const char* name : {"Run", "iReadCardBas", "iReadCard", "iWriteCard_HSM_Step2", "iDoDebit", "iReadSFZ",
                             "iGetDeviceInfo"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(trelda.symbol(name), nullptr);
    }
    // The forwarder reaches the stand-in beside it, not itself.
    using DeviceInfoFn = int (*)(char*);
    auto deviceInfo = reinterpret_cast<DeviceInfoFn>(trelda.symbol("iGetDeviceInfo"));
    ASSERT_NE(deviceInfo, nullptr);
    char out[260] = {};
    EXPECT_EQ(deviceInfo(out), 0);
    EXPECT_STREQ(out, "DAZ1KESTRIN-SIM|1.0|KT000001|");
}

// Released at the end, the libraries are unloaded (in the clang build;
// gcc's unique symbols keep them): LeakSanitizer then reports anything they
// left on the heap, as the reader lock once was.
TEST(SharedLibraries, RunAnswersThroughTheLibrary) {
    platform::LoadedLibrary trelda(beside("Trelda"));
    ASSERT_TRUE(trelda);
    using RunFn = int (*)(const char*, char*, char*);
    auto run = reinterpret_cast<RunFn>(trelda.symbol("Run"));
    ASSERT_NE(run, nullptr);
    char data[256] = {}, msg[256] = {};
    EXPECT_EQ(run("0", data, msg), 0);
    EXPECT_STREQ(data, "<DATA>QX</DATA>");
    EXPECT_EQ(run("1234", data, msg), -1000);
    // Before 1001 every reader call is refused by the reader library.
    EXPECT_EQ(run("2003", data, msg), 1);
    EXPECT_STREQ(msg, "<DATA>99</DATA>");
}

}  // namespace
