// SSCARD without the national interface library beside the bridge: the
// control's S_FALSE (no result, pOutInfo not sent), and the next call after
// the library is put there loads it, without a restart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "calls.h"
#include "platform/system.h"

namespace {

std::string besideThisProgram() {
    std::string self = platform::modulePathOf(reinterpret_cast<const void*>(&besideThisProgram));
    return self.substr(0, self.find_last_of(platform::kPathSeparator) + 1) + platform::sharedLibraryFileName("Kestrin");
}

TEST(SsCardWithoutKestrin, AnswersSFalseThenBindsOnceTheLibraryIsThere) {
    const nlohmann::json call = {{"object", "SSCARD"}, {"member", "iReadCardBas"}, {"args", {1}}};
    const std::string beside = besideThisProgram();
    platform::removeFile(beside);

    bridge::Answer missing = bridge::call(call);
    EXPECT_FALSE(missing.refused);
    EXPECT_EQ(missing.body["hr"], 1);
    EXPECT_TRUE(missing.body["result"].is_null());
    EXPECT_FALSE(missing.body.contains("pOutInfo"));

    std::vector<unsigned char> library;
    ASSERT_TRUE(platform::readFile(QX_KESTRIN_FILE, library, 64u << 20));
    ASSERT_TRUE(platform::writeFile(beside, library.data(), library.size()));
    bridge::Answer bound = bridge::call(call);
    EXPECT_EQ(bound.body["hr"], 0);
    EXPECT_EQ(bound.body["result"], 0);
    EXPECT_NE(bound.body["pOutInfo"].get<std::string>().find("|XY4101002|"), std::string::npos);
}

}  // namespace
