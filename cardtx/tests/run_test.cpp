#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "card_fixture.h"
#include "cardtx/session.h"
#include "cardtx/trelda.h"

namespace {

// Each test in a directory of its own, on a virtual clock, with the
// simulated HID layer and no reader opened yet.
using RunTest = cardtest::TransactionTest;

TEST_F(RunTest, CodesAreReadAsDecimalText) {
    struct Case {
        const char* code;
        const char* data;  // expected result
    };
    const Case cases[] = {
        {"0", "<DATA>QX</DATA>"},   {"", "<DATA>QX</DATA>"},    {"abc", "<DATA>QX</DATA>"},
        {"  +0", "<DATA>QX</DATA>"}, {"-0", "<DATA>QX</DATA>"},  {"1002", "<DATA>00</DATA>"},
        {" 1002xyz", "<DATA>00</DATA>"}, {"0001002", "<DATA>00</DATA>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(::Run(c.code, data, msg), 0);
        EXPECT_STREQ(data, c.data);
    }
}

TEST_F(RunTest, CodesOutsideTheTableTouchNothing) {
    for (const char* code : {"1234", "-1001", "1", "99999999999999999999", "4294968297", "2147483647"}) {
        SCOPED_TRACE(code);
        char before[256];
        std::memcpy(before, data, sizeof data);
        EXPECT_NE(::Run(code, data, msg), 0);
        EXPECT_EQ(std::memcmp(before, data, sizeof data), 0);
        EXPECT_EQ(msg[0], '#');
    }
    EXPECT_NE(::Run(nullptr, data, msg), 0);
    EXPECT_NE(::Run("0", nullptr, msg), 0);
    EXPECT_NE(::Run("0", data, nullptr), 0);
    EXPECT_TRUE(log().empty());
}

TEST_F(RunTest, OpenAndCloseTheReader) {
    sim::ReaderSim& reader = devices.addReader();
    EXPECT_EQ(::Run("1001abc", data, msg), 0);
    EXPECT_STREQ(data, "<DATA>100</DATA>");
    int h = trelda::session().readerHandle;
    EXPECT_GT(h, 0);
    EXPECT_EQ(devices.openHandles(), 1u);
    EXPECT_EQ(::Run("1002", data, msg), 0);
    EXPECT_STREQ(data, "<DATA>00</DATA>");
    EXPECT_EQ(trelda::session().readerHandle, -1);
    EXPECT_EQ(devices.openHandles(), 0u);
    EXPECT_EQ(reader.frames().size(), 0u) << "opening and closing send no command";
    EXPECT_EQ(msg[0], '#');
}

TEST_F(RunTest, OpenWithoutAReaderPassesTheErrorOn) {
    devices.addReader(0x072E, 0x90D4);  // USB1 wants another identity
    EXPECT_EQ(::Run("1001", data, msg), -11);
    EXPECT_STREQ(data, "<DATA>99</DATA>");
    EXPECT_EQ(trelda::session().readerHandle, -11);
    EXPECT_EQ(::Run("1002", data, msg), 0) << "closing without an open reader still succeeds";
    EXPECT_STREQ(data, "<DATA>00</DATA>");
}

// -11 alone cannot tell "not plugged in" from "not allowed": the log keeps why.
TEST_F(RunTest, AFailedOpenLogsItsReason) {
    clock.local = {2026, 12, 1, 9, 5, 7};
    ASSERT_EQ(::Run("1001", data, msg), -11);
    devices.addReader();
    devices.setOpenFails(true);
    ASSERT_EQ(::Run("1001", data, msg), -11);
    devices.setOpenFails(false);
    ASSERT_EQ(::Run("1001", data, msg), 0);
    EXPECT_EQ(log(),
              "2026-12-01 09:05:07-->  1001 USB1 -11: no HID device reports 072F:90D5\r\n"
              "2026-12-01 09:05:07-->  1001 USB1 -11: no HID device reports 072F:90D5; 1 HID device(s) could "
              "not be opened to ask, the first sim:hid#0: Permission denied\r\n")
        << "a successful open logs nothing";
}

TEST_F(RunTest, IdentifyWritesOneLogLinePerCall) {
    clock.local = {2026, 12, 1, 9, 5, 7};
    ASSERT_EQ(::Run("0", data, msg), 0);
    ASSERT_EQ(::Run("0", data, msg), 0);
    // "0000执行成功" in GBK
    const std::string line = "2026-12-01 09:05:07-->  0000\xD6\xB4\xD0\xD0\xB3\xC9\xB9\xA6\r\n";
    EXPECT_EQ(log(), line + line);
}

}  // namespace
