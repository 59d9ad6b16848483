// Code 5001: the resident ID card's fields in one line, or the reader
// library's result and message.
#include <gtest/gtest.h>

#include <string>

#include "card_fixture.h"

namespace {

using IdCardTransaction = cardtest::CardTest;

// The sample ID card's fields in GBK.
const std::string kName = "\xb3\xcc\xd4\xb6\xd6\xdb";  // 程远舟
const std::string kAddress =
    "\xc9\xc2\xce\xf7\xca\xa1\xce\xf7\xb0\xb2\xca\xd0\xb1\xae\xc1\xd6\xc7\xf8\xc4\xcf\xb4\xf3\xbd\xd6"
    "12\xba\xc5";
const std::string kAuthority = "\xce\xf7\xb0\xb2\xca\xd0\xb9\xab\xb0\xb2\xbe\xd6\xb1\xae\xc1\xd6\xb7\xd6\xbe\xd6";

TEST_F(IdCardTransaction, TheFieldsInOneLineWithTheTenthEmpty) {
    EXPECT_EQ(run("5001"), 0);
    EXPECT_EQ(std::string(data), "<DATA>" + kName + "|\xc4\xd0|\xba\xba|19780913|" + kAddress +
                                     "|610103197809132471|" + kAuthority + "|20180315|20380315|</DATA>");
    EXPECT_TRUE(untouched(msg));
    // No photo is asked for: request, select, read, the field off.
    std::vector<std::uint8_t> codes;
    for (const sim::ReceivedFrame& f : reader->frames()) codes.push_back(f.code);
    EXPECT_EQ(codes, (std::vector<std::uint8_t>{0xB0, 0xB1, 0xB4, 0x4E}));
}

TEST_F(IdCardTransaction, FailuresCarryTheReadersResultAndMessage) {
    struct Case {
        const char* label;
        const char* line;
        std::string msg;
    };
    const Case cases[] = {
        {"no card", "idcard remove", "<DATA>-2|\xce\xde\xbf\xa8</DATA>"},
        {"not selected", "idcard select fail", "<DATA>-4|\xd1\xa1\xbf\xa8\xca\xa7\xb0\xdc</DATA>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        control("idcard sample");
        control(c.line);
        EXPECT_EQ(run("5001"), 1);
        EXPECT_EQ(std::string(msg), c.msg);
        EXPECT_TRUE(untouched(data));
    }
}

TEST_F(IdCardTransaction, TheLongestLineFitsTheCallersBuffer) {
    // Every field as long as the card can make it in GBK.
    control("idcard widest");
    control("idcard set nation 43");  // 乌孜别克, of the longest names
    control("idcard set sex 5");
    EXPECT_EQ(run("5001"), 0) << msg;
    EXPECT_EQ(std::string(data).size(), 6u + 30 + 4 + 8 + 16 + 70 + 36 + 30 + 16 + 16 + 9 + 7);
    EXPECT_EQ(std::string(data).substr(std::string(data).size() - 8), "|</DATA>");
}

// Without code 1001 the reader library refuses the handle, which the ID
// card read reports as no card.
using IdCardWithoutReader = cardtest::TransactionTest;

TEST_F(IdCardWithoutReader, IsNoCard) {
    EXPECT_EQ(run("5001"), 1);
    EXPECT_EQ(std::string(msg), "<DATA>-2|\xce\xde\xbf\xa8</DATA>");
    EXPECT_TRUE(untouched(data));
}

}  // namespace
