#include <gtest/gtest.h>

#include <string>

#include "platform/system.h"
#include "reader/module_paths.h"

namespace {

// The photo libraries are looked for beside the module that holds the
// reader library (here the test program, which links it in), under the
// file names the stand-ins are built with.
TEST(ModulePaths, PhotoLibrariesAreBesideTheLibrary) {
    std::string self = platform::modulePathOf(reinterpret_cast<const void*>(&vomek::unpackLibraryPath));
    ASSERT_FALSE(self.empty());
    std::string dir = self.substr(0, self.find_last_of(platform::kPathSeparator));
    EXPECT_EQ(vomek::unpackLibraryPath(), dir + platform::kPathSeparator + platform::sharedLibraryFileName("UnPack"));
    EXPECT_EQ(vomek::bmpToJpgLibraryPath(),
              dir + platform::kPathSeparator + platform::sharedLibraryFileName("BmpToJpg"));
}

}  // namespace
