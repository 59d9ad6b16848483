#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cardtx/hexconv.h"

namespace {

TEST(HexConv, BytesToHexText) {
    const unsigned char bytes[] = {0x00, 0x0A, 0xFF};
    char out[8];
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(trelda::BytesToHex(out, bytes, 3), 6);
    EXPECT_STREQ(out, "000AFF");
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(trelda::BytesToHex(out, bytes, 0), 0);
    EXPECT_EQ(trelda::BytesToHex(out, bytes, -1), 0);
    EXPECT_EQ(out[0], 'x');
}

TEST(HexConv, HexTextToBytes) {
    struct Case {
        const char* hex;
        int len;
        std::vector<unsigned char> bytes;
    };
    const Case cases[] = {
        {"0a1", 3, {0x0A}},
        {"FFee", 4, {0xFF, 0xEE}},
        {"G7", 2, {0x07}},
        {"1", 1, {}},
        {"", 0, {}},
        {"12", -3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        unsigned char out[4];
        std::memset(out, 0xEE, sizeof out);
        EXPECT_EQ(trelda::HexToBytes(out, c.hex, c.len), static_cast<int>(c.bytes.size()));
        EXPECT_EQ(std::vector<unsigned char>(out, out + c.bytes.size()), c.bytes);
        EXPECT_EQ(out[c.bytes.size()], 0xEE);
    }
}

TEST(HexConv, DigitValues) {
    const char in[] = "0123456789AFafGg ";
    const int want[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 10, 15, 0, 0, 0};
    for (std::size_t i = 0; i < sizeof want / sizeof want[0]; ++i) {
        SCOPED_TRACE(in[i]);
        EXPECT_EQ(trelda::HexDigitValue(in[i]), want[i]);
    }
}

}  // namespace
