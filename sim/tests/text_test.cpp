// Text between UTF-8 and GBK, as card images and card texts need it.
#include <gtest/gtest.h>

#include "platform/text.h"

namespace {

TEST(Text, KnownCharactersConvertBothWays) {
    const struct {
        const char* label;
        std::string utf8;
        std::string gbk;
    } cases[] = {
        {"one character", "张", "\xD5\xC5"},
        {"the DDF1 name", "sx1.sh.社会保障", "sx1.sh.\xC9\xE7\xBB\xE1\xB1\xA3\xD5\xCF"},
        {"ASCII stays as it is", "K70315826 <C01>", "K70315826 <C01>"},
        {"empty", "", ""},
        {"full-width digits and punctuation", "１２，", "\xA3\xB1\xA3\xB2\xA3\xAC"},
        {"a zero byte passes", std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string gbk, utf8;
        EXPECT_TRUE(platform::utf8ToGbk(c.utf8, gbk));
        EXPECT_EQ(gbk, c.gbk);
        EXPECT_TRUE(platform::gbkToUtf8(c.gbk, utf8));
        EXPECT_EQ(utf8, c.utf8);
        EXPECT_EQ(platform::gbkToUtf8(platform::utf8ToGbk(c.utf8)), c.utf8);
    }
}

TEST(Text, WhatDoesNotConvertBecomesOneQuestionMarkAndIsReported) {
    const struct {
        const char* label;
        bool toGbk;
        std::string in;
        std::string out;
    } cases[] = {
        {"a character GBK lacks", true, "a\xF0\x9F\x98\x80" "b", "a?b"},  // U+1F600
        {"a stray continuation byte", true, "a\x80" "b", "a?b"},
        {"a sequence cut short keeps the ASCII after it", true, "\xE5\xBC(", "?("},
        {"cut off at the end", true, "ab\xE5", "ab?"},
        {"a lead byte without its trail", false, "\xD5", "?"},
        {"a lead byte before ASCII keeps the ASCII", false, "\xD5" "1", "?1"},
        {"0xFF is no GBK byte", false, "x\xFFy", "x?y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string out = "stale";
        EXPECT_FALSE(c.toGbk ? platform::utf8ToGbk(c.in, out) : platform::gbkToUtf8(c.in, out));
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(c.toGbk ? platform::utf8ToGbk(c.in) : platform::gbkToUtf8(c.in), c.out);
    }
}

TEST(Text, LongTextsConvertWhole) {
    std::string utf8;
    for (int i = 0; i < 500; ++i) utf8 += "陕西省西安市碑林区";
    std::string gbk;
    ASSERT_TRUE(platform::utf8ToGbk(utf8, gbk));
    EXPECT_EQ(gbk.size(), 500u * 9 * 2);
    EXPECT_EQ(platform::gbkToUtf8(gbk), utf8);
}

}  // namespace
