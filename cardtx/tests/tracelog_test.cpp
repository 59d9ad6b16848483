#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "cardtx/tracelog.h"
#include "platform/clock.h"

namespace {

namespace fs = std::filesystem;

class TraceLog : public ::testing::Test {
protected:
    void SetUp() override {
        home = fs::current_path();
        dir = fs::temp_directory_path() / "trelda-tracelog";
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::current_path(dir);
        platform::setClock(&clock);
    }
    void TearDown() override {
        platform::setClock(nullptr);
        fs::current_path(home);
        fs::remove_all(dir);
    }
    std::string log() const {
        std::ifstream in(dir / trelda::kTraceLogName, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path home, dir;
    platform::VirtualClock clock;
};

constexpr std::size_t kStamp = 24;  // "YYYY-MM-DD hh:mm:ss-->  "

TEST_F(TraceLog, LinesAreStampedAndEndInCrLf) {
    clock.local = {2027, 3, 4, 5, 6, 7};
    trelda::WriteLog("first");
    clock.local.second = 8;
    trelda::WriteLog("");
    trelda::WriteLog(nullptr);
    EXPECT_EQ(log(),
              "2027-03-04 05:06:07-->  first\r\n"
              "2027-03-04 05:06:08-->  \r\n"
              "2027-03-04 05:06:08-->  \r\n");
}

TEST_F(TraceLog, LongMessagesAreCutToTheLine) {
    std::string ascii(1000, 'a');
    trelda::WriteLog(ascii.c_str());
    std::string line = log();
    EXPECT_EQ(line.size(), 255u) << "line, CR LF and terminator in 256 bytes";
    EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
    EXPECT_EQ(line.substr(kStamp, line.size() - kStamp - 2), std::string(229, 'a'));
}

TEST_F(TraceLog, CutNeverSplitsAGbkCharacter) {
    // One ASCII byte first, so that 229 bytes would end inside a character.
    std::string text = "x";
    for (int i = 0; i < 200; ++i) text += "\xD6\xD0";
    trelda::WriteLog(text.c_str());
    std::string line = log();
    std::string body = line.substr(kStamp, line.size() - kStamp - 2);
    EXPECT_EQ(body.size(), 229u);
    EXPECT_EQ(body.back(), '\xD0');
    EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
}

TEST_F(TraceLog, AnUnwritableLogDropsTheLine) {
    fs::create_directories(dir / trelda::kTraceLogName);  // a directory in its place
    trelda::WriteLog("lost");
    SUCCEED();
}

}  // namespace
