#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "card_fixture.h"
#include "cardtx/tracelog.h"

namespace {

namespace fs = std::filesystem;

// Each test writes its own log, in a directory of its own.
using TraceLog = cardtest::TransactionTest;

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
