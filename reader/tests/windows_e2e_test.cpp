// Vomek.dll as a Windows program uses it: the reader found through SetupAPI,
// reports moved through hid.dll, here the test-only ones that reach the
// simulator daemon.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader/vomek.h"
#include "sim/winshim/sim_control.h"

namespace {

using Bytes = std::vector<unsigned char>;

std::string ask(const std::string& line) {
    std::string reply;
    EXPECT_EQ(winshim::simControl(line, &reply), 1) << line;
    return reply;
}

std::string hexOf(const Bytes& b) {
    static const char d[] = "0123456789ABCDEF";
    std::string s;
    for (unsigned char c : b) {
        s += d[c >> 4];
        s += d[c & 15];
    }
    return s;
}

class VomekOnWindows : public ::testing::Test {
protected:
    void SetUp() override {
        handle = ICC_Reader_Open("USB1");
        ASSERT_GT(handle, 0);
        ask("clear");
    }
    void TearDown() override { ICC_Reader_Close(handle); }
    int handle = 0;
};

TEST_F(VomekOnWindows, LongFramesAndRepliesSpanReports) {
    Bytes data(60);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(0xA0 + i);
    // 60 data bytes make a 72-byte frame: three reports.
    ASSERT_EQ(ICC_Reader_WriteEEPROM(handle, 100, 60, data.data()), 0);
    std::string stored = ask("eeprom? 100 60");
    EXPECT_EQ(stored, hexOf(data));
    ask("clear");
    Bytes out(60, 0);
    ASSERT_EQ(ICC_Reader_ReadEEPROM(handle, 100, 60, out.data()), 60);
    EXPECT_EQ(out, data);
    // One report out; 27 + 31 + 2 bytes back in three.
    EXPECT_EQ(ask("reports?"), "1 3");
}

TEST_F(VomekOnWindows, BusyReaderIsPolledUntilItAnswers) {
    ask("busy 2");
    Bytes out(8);
    ASSERT_EQ(ICC_Reader_ReadEEPROM(handle, 0, 8, out.data()), 8);
    EXPECT_EQ(ask("reports?"), "1 3") << "fetched twice busy, then the answer";
}

TEST_F(VomekOnWindows, HostileRepliesAreRefusedWithoutCopying) {
    // One report claiming 200 data bytes, a spanning reply of 256 bytes for
    // 16 asked, an unknown report marker.
    ask("raw 000202" "00C8" + std::string(56, '0'));
    Bytes out(16, 0xEE);
    EXPECT_EQ(ICC_Reader_ReadEEPROM(handle, 0, 16, out.data()), -100);
    EXPECT_EQ(out, Bytes(16, 0xEE));
    ask("raw 008202" "000001" + std::string(54, '0'));
    EXPECT_EQ(ICC_Reader_ReadEEPROM(handle, 0, 16, out.data()), -100);
    EXPECT_EQ(out, Bytes(16, 0xEE));
    ask("raw 005502" "0004" + std::string(56, '0'));
    EXPECT_EQ(ICC_Reader_ReadEEPROM(handle, 0, 16, out.data()), -100);
}

TEST_F(VomekOnWindows, CardAnswersTravelAsApdus) {
    unsigned char atr[64] = {};
    ASSERT_EQ(ICC_Reader_pre_PowerOn(handle, 1, atr), 13);
    EXPECT_EQ(atr[0], 0x3B);
    char answer[600] = {};
    // The application select answers 61 xx; GET RESPONSE fetches the rest.
    int n = ICC_Reader_ApplicationHEX(handle, 1, "00A404000F7378312E73682EC9E7BBE1B1A3D5CF", answer);
    ASSERT_GT(n, 4);
    EXPECT_EQ(std::string(answer).substr(static_cast<std::size_t>(n) - 4), "9000");
    EXPECT_EQ(ICC_Reader_PowerOff(handle, 1), 0);
}

}  // namespace
