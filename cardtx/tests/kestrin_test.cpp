#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cardtx/kestrin.h"
#include "cardtx/session.h"

namespace {

TEST(Kestrin, PathIsBesideThisModule) {
    const std::string& path = trelda::kestrinPath();
    ASSERT_FALSE(trelda::moduleDir().empty());
    EXPECT_EQ(path.rfind(trelda::moduleDir(), 0), 0u);
    EXPECT_EQ(path.substr(trelda::moduleDir().size() + 1), platform::sharedLibraryFileName("Kestrin"));
    EXPECT_EQ(trelda::encryptorBasePath(), path);
}

TEST(Kestrin, CallsGoThroughTheLibraryLoadedPerCall) {
    char out[50];
    std::memset(out, 0, sizeof out);
    ASSERT_EQ(trelda::kestrin::call(trelda::kestrin::iReadBankNO, 1, out), 0);
    EXPECT_STREQ(out, "6217000010012345678");
    EXPECT_NE(trelda::kestrin::call(trelda::kestrin::iReadBankNO, 2, out), 0) << "its own results pass through";
}

TEST(Kestrin, MissingEntryIsUnavailable) {
    constexpr trelda::kestrin::Entry<trelda::kestrin::Out> missing{"iNoSuchEntry"};
    char out[16] = {};
    EXPECT_EQ(trelda::kestrin::call(missing, out), trelda::kKestrinUnavailable);
}

}  // namespace
