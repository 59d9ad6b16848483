#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "reader/hextext.h"
#include "reader/vomek.h"

namespace {

TEST(HexText, BytesToText) {
    const unsigned char bytes[] = {0x0A, 0xFF, 0x00};
    char out[16];
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(HexToStr(bytes, 2, out), 0);
    EXPECT_STREQ(out, "0AFF");
    EXPECT_EQ(HexToStr(bytes, 3, out), 0);
    EXPECT_STREQ(out, "0AFF00");
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(HexToStr(bytes, 0, out), 0);
    EXPECT_EQ(HexToStr(bytes, -4, out), 0);
    EXPECT_EQ(out[0], 'x') << "nothing written for an empty input";
}

TEST(HexText, TextToBytes) {
    struct Case {
        const char* text;
        int len;
        std::vector<unsigned char> bytes;
    };
    const Case cases[] = {
        {"0aFf", 4, {0x0A, 0xFF}},
        {"1G", 2, {0x10}},
        {"ABC", 3, {0xAB}},
        {"  zz", 4, {0x00, 0x00}},
        {"12", 1, {}},
        {"1234", -2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        unsigned char out[8];
        std::memset(out, 0xEE, sizeof out);
        EXPECT_EQ(StrToHex(c.text, c.len, out), 0);
        EXPECT_EQ(std::vector<unsigned char>(out, out + c.bytes.size()), c.bytes);
        EXPECT_EQ(out[c.bytes.size()], 0xEE) << "no terminator, nothing more";
    }
}

TEST(HexText, StrictDigitsMarkStrangers) {
    EXPECT_EQ(vomek::strictDigitValue('0'), 0);
    EXPECT_EQ(vomek::strictDigitValue('9'), 9);
    EXPECT_EQ(vomek::strictDigitValue('f'), 15);
    EXPECT_EQ(vomek::strictDigitValue('F'), 15);
    EXPECT_EQ(vomek::strictDigitValue('g'), 1000);
    EXPECT_EQ(vomek::strictDigitValue(' '), 1000);
    EXPECT_EQ(vomek::lenientDigitValue('0'), 0);
    EXPECT_EQ(vomek::lenientDigitValue('g'), 0);
}

}  // namespace
