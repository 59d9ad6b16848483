#include <gtest/gtest.h>

#include <string>

#include "platform/system.h"
#include "reader/module_paths.h"

namespace {

// The photo decoder is looked for beside the module that holds the reader
// library (here the test program, which links it in).
TEST(ModulePaths, PhotoDecoderIsBesideTheLibrary) {
    std::string self = platform::modulePathOf(reinterpret_cast<const void*>(&vomek::unpackLibraryPath));
    ASSERT_FALSE(self.empty());
    std::string dir = self.substr(0, self.find_last_of(platform::kPathSeparator));
    EXPECT_EQ(vomek::unpackLibraryPath(), dir + platform::kPathSeparator + platform::sharedLibraryFileName("Unpack"));
}

}  // namespace
