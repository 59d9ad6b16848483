// Power-on and the basic reads through Run, end to end on the simulated
// reader: codes 1000, 2000 to 2005 and 8001.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "card_fixture.h"

namespace {

using namespace cardtest;
using Bytes = std::vector<std::uint8_t>;

const Bytes kOk{0x90, 0x00};
const Bytes kMore{0x61, 0x12};  // a directory selected, its FCI waiting
const Bytes kSampleAtr{0x3B, 0x69, 0x00, 0x00, 0x80, 0x56, 0x4D, 0x53, 0x53, 0x43, 0x33, 0x30, 0x31};

// DDF1's name as hex, so that image texts stay ASCII.
const std::string kDdf1 = "df DDF1 name 7378312E73682EC9E7BBE1B1A3D5CF\n";

// A reply report in the long form announcing more data than any APDU
// answer may hold.
sim::Report oversizedAnswer() {
    sim::Report r{};
    r[1] = 0x82;
    r[2] = 0x02;
    r[4] = 0x00;
    r[5] = 0x04;  // 1024 bytes
    return r;
}

class BasicReads : public CardTest {
protected:
    // Answers the power-on of the next transaction (the RF field switched
    // off, then the reset) with this answer to reset; the card still resets.
    void scriptPowerOn(const Bytes& atr) {
        reader->scriptReply(0x00, {});
        reader->scriptReply(0x00, atr, sim::ReplyForm::Short);
    }
    // Frames of this command code that went to the reader, as their slot codes.
    std::vector<std::uint8_t> resetsOf(std::uint8_t code) const {
        std::vector<std::uint8_t> slots;
        for (const sim::ReceivedFrame& f : reader->frames())
            if (f.code == code && f.body.size() >= 2) slots.push_back(f.body[1]);
        return slots;
    }
    void rememberMarkers() {
        trelda::SessionState& s = trelda::session();
        s.atrHex = "OLDATR";
        std::memset(s.atrTail, 0xEE, sizeof s.atrTail);
        s.cardIdCode = "OLDID";
    }
    // Powers the card as code 1000 does, whatever the card holds.
    void powerOn() {
        run("1000");
        reader->clearObservations();
    }
    std::string tail() const { return hex(Bytes(trelda::session().atrTail, trelda::session().atrTail + 8)); }
};

// --- 1000 -------------------------------------------------------------------

TEST_F(BasicReads, PowerOnRemembersTheCard) {
    ASSERT_EQ(run("1000"), 0);
    EXPECT_STREQ(data, "<DATA>3B69000080564D535343333031</DATA>");
    EXPECT_TRUE(untouched(msg));
    const trelda::SessionState& s = trelda::session();
    EXPECT_EQ(s.atrHex, "3B69000080564D535343333031");
    EXPECT_EQ(tail(), "564D535343333031") << "the 6th to the 13th byte";
    EXPECT_EQ(s.cardIdCode, "61010000D15600000586321045279013");
    EXPECT_EQ(resetsOf(0x74), Bytes{0x0C}) << "a cold reset of the holder's card";
    EXPECT_EQ(apdus(), (std::vector<std::string>{std::string("0C ") + kSelectDdf1, "0C 00A4000002EF05",
                                                 "0C 00B2010012"}));
}

TEST_F(BasicReads, PowerOnKeepsAnswersOfEveryLength) {
    struct Case {
        const char* atr;
        const char* tail;
    };
    const Case cases[] = {
        {"3B00", "3B00000000000000"},  // shorter than the tail: the rest stays zero
        {"3B0541424344 45", "3B05414243444500"},
        {"3B06414243444546", "3B06414243444546"},
        {"3B0F101112131415161718191A1B1C1D1E1F20212223242526272829", "22232425 26272829"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.atr);
        rememberMarkers();
        control(std::string("atr card ") + c.atr);
        ASSERT_EQ(run("1000"), 0);
        std::string atr = c.atr, expectedTail = c.tail;
        atr.erase(std::remove(atr.begin(), atr.end(), ' '), atr.end());
        expectedTail.erase(std::remove(expectedTail.begin(), expectedTail.end(), ' '), expectedTail.end());
        EXPECT_EQ(std::string(data), "<DATA>" + atr + "</DATA>");
        EXPECT_EQ(trelda::session().atrHex, atr);
        EXPECT_EQ(tail(), expectedTail);
    }
    EXPECT_EQ(trelda::session().atrHex.size(), 56u) << "28 bytes, as many as one reply report carries";
}

TEST_F(BasicReads, PowerOnWithAnEmptyAnswerToReset) {
    rememberMarkers();
    scriptPowerOn({});
    ASSERT_EQ(run("1000"), 0);
    EXPECT_STREQ(data, "<DATA></DATA>");
    EXPECT_EQ(trelda::session().atrHex, "");
    EXPECT_EQ(tail(), "0000000000000000");
    EXPECT_EQ(trelda::session().cardIdCode, "61010000D15600000586321045279013");
}

TEST_F(BasicReads, PowerOnFailuresOfTheReset) {
    struct Case {
        const char* label;
        const char* msg;
    };
    const Case cases[] = {
        {"no card", "-4"},
        {"an answer to reset longer than a report", "-100"},
        {"reader closed", "-12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string label = c.label;
        if (label == "no card") control("remove-card");
        if (label == "an answer to reset longer than a report") {
            control("insert-card");
            sim::Report r{};
            r[1] = 0x02;
            r[2] = 0x02;
            r[4] = 40;
            reader->scriptReply(0x00, {});
            reader->scriptRawReports({r});
        }
        if (label == "reader closed") {
            ASSERT_EQ(run("1002"), 0);
        }
        rememberMarkers();
        EXPECT_EQ(run("1000"), 1);
        EXPECT_STREQ(data, "<DATA>99</DATA>");
        EXPECT_STREQ(msg, c.msg);
        EXPECT_EQ(trelda::session().atrHex, "OLDATR");
        EXPECT_EQ(tail(), "EEEEEEEEEEEEEEEE");
        EXPECT_EQ(trelda::session().cardIdCode, "OLDID");
    }
}

TEST_F(BasicReads, PowerOnEndsSilentlyWithoutTheApplication) {
    struct Case {
        const char* label;
        bool scripted;
    };
    for (const Case& c : {Case{"card without it", false}, Case{"answered 90 00", true}}) {
        SCOPED_TRACE(c.label);
        if (c.scripted) {
            loadImage("[card]\natr 3B 02 41 42\n" + kDdf1);
            scriptPowerOn({0x3B, 0x02, 0x41, 0x42});
            scriptAnswers({kOk});
        } else {
            loadImage("[card]\natr 3B 02 41 42\n");
        }
        rememberMarkers();
        EXPECT_EQ(run("1000"), 1);
        EXPECT_TRUE(untouched(data));
        EXPECT_TRUE(untouched(msg));
        EXPECT_EQ(trelda::session().atrHex, "3B024142") << "the answer to reset is taken before the select";
        EXPECT_EQ(trelda::session().cardIdCode, "OLDID");
        EXPECT_EQ(apdus().back(), std::string("0C ") + kSelectDdf1);
        reader->clearObservations();
    }
}

TEST_F(BasicReads, PowerOnOfABlankCard) {
    struct Case {
        const char* label;
        Bytes answer;  // to the read of the card identification code; empty: the card's own
    };
    const Case cases[] = {
        {"record missing", {}},
        {"status other than 90", {0x01, 0x10, 0x62, 0x83}},
        {"one byte", {0x90}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        loadImage("[card]\natr 3B 02 41 42\n" + kDdf1 + "ef EF05 tlv\nrec 07 \"K7031\"\n");
        if (!c.answer.empty()) {
            scriptPowerOn({0x3B, 0x02, 0x41, 0x42});
            scriptAnswers({kMore, kOk, c.answer});
        }
        rememberMarkers();
        EXPECT_EQ(run("1000"), 1);
        EXPECT_TRUE(untouched(data));
        EXPECT_STREQ(msg, kCardBlank);
        EXPECT_EQ(trelda::session().cardIdCode, "OLDID");
    }
    reader->scriptReply(0x00, {});
    reader->scriptReply(0x00, {0x3B, 0x02, 0x41, 0x42}, sim::ReplyForm::Short);
    scriptAnswers({kMore, kOk});
    reader->scriptRawReports({oversizedAnswer()});
    EXPECT_EQ(run("1000"), 1) << "a reader error";
    EXPECT_STREQ(msg, kCardBlank);
}

TEST_F(BasicReads, PowerOnWithAShortIdentificationCode) {
    struct Case {
        Bytes answer;
        const char* code;
    };
    // The digits are cut from the response data: a short answer gives what
    // there is of the code, never its status words.
    const Case cases[] = {
        {{0x90, 0x00}, ""},
        {{0x01, 0x90, 0x00}, ""},
        {{0x01, 0x10, 0x90, 0x00}, ""},
        {{0x01, 0x10, 0xAB, 0xCD, 0x90, 0x00}, "ABCD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        rememberMarkers();
        scriptPowerOn(kSampleAtr);
        scriptAnswers({kMore, kOk, c.answer});
        ASSERT_EQ(run("1000"), 0);
        EXPECT_EQ(trelda::session().cardIdCode, c.code);
        EXPECT_STREQ(data, "<DATA>3B69000080564D535343333031</DATA>");
    }
}

// --- 2000 -------------------------------------------------------------------

TEST_F(BasicReads, PsamPublicData) {
    ASSERT_EQ(run("2000"), 0);
    EXPECT_STREQ(data, "<DATA>610100002405000001070102010000</DATA>");
    EXPECT_TRUE(untouched(msg));
    EXPECT_EQ(resetsOf(0x74), Bytes{0x0D}) << "a cold reset of SAM slot 1";
    EXPECT_EQ(apdus(), (std::vector<std::string>{"0D 00A40000020015", "0D 00B000000F"}));
}

TEST_F(BasicReads, PsamFailures) {
    loadImage("[psam]\natr 3B 02 41 42\n");
    EXPECT_EQ(run("2000"), 1) << "no public data file";
    EXPECT_TRUE(untouched(data));
    EXPECT_STREQ(msg, kPsamBlank);

    reader->scriptReply(0x00, {});
    reader->scriptReply(0x00, {0x3B, 0x02, 0x41, 0x42}, sim::ReplyForm::Short);
    scriptAnswers({kOk});
    reader->scriptRawReports({oversizedAnswer()});
    EXPECT_EQ(run("2000"), 1) << "a reader error";
    EXPECT_STREQ(msg, kPsamBlank);

    control("remove-psam");
    EXPECT_EQ(run("2000"), 1);
    EXPECT_STREQ(data, "<DATA>99</DATA>");
    EXPECT_STREQ(msg, kInsertPsam);
}

TEST_F(BasicReads, PsamAnswersOfOtherLengths) {
    struct Case {
        Bytes answer;
        const char* data;
    };
    const Case cases[] = {
        {kOk, "<DATA></DATA>"},
        {{0xAB, 0x90, 0x00}, "<DATA>AB</DATA>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        reader->scriptReply(0x00, {});
        reader->scriptReply(0x00, {0x3B, 0x02, 0x41, 0x42}, sim::ReplyForm::Short);
        scriptAnswers({kOk, c.answer});
        ASSERT_EQ(run("2000"), 0);
        EXPECT_STREQ(data, c.data);
    }
}

// --- 2001 -------------------------------------------------------------------

TEST_F(BasicReads, CardNumberAfterAReset) {
    rememberMarkers();
    ASSERT_EQ(run("2001"), 0);
    EXPECT_STREQ(data, "<DATA>K70315826</DATA>");
    EXPECT_TRUE(untouched(msg));
    EXPECT_EQ(resetsOf(0x75), Bytes{0x0C}) << "a warm reset first";
    EXPECT_EQ(apdus(), (std::vector<std::string>{std::string("0C ") + kSelectDdf1, "0C 00A4000002EF05",
                                                 "0C 00B207000B"}));
    EXPECT_EQ(trelda::session().atrHex, "OLDATR") << "the card fields stay as code 1000 left them";
    EXPECT_EQ(trelda::session().cardIdCode, "OLDID");
}

TEST_F(BasicReads, CardNumberKeepsItsZeroBytes) {
    loadImage("[card]\natr 3B 02 41 42\n" + kDdf1 + "ef EF05 tlv\nrec 07 \"K7031\"\n");
    ASSERT_EQ(run("2001"), 0);
    const char expected[] = "<DATA>K7031\0\0\0\0</DATA>";
    EXPECT_EQ(std::memcmp(data, expected, sizeof expected), 0) << "the nine bytes go in as stored";
}

TEST_F(BasicReads, CardNumberFailures) {
    loadImage("[card]\natr 3B 02 41 42\n");
    EXPECT_EQ(run("2001"), 1) << "no application";
    EXPECT_TRUE(untouched(data));
    EXPECT_TRUE(untouched(msg));

    loadImage("[card]\natr 3B 02 41 42\n" + kDdf1 + "ef EF05 tlv\n");
    EXPECT_EQ(run("2001"), 0) << "a missing record is no reader error";
    EXPECT_STREQ(data, "<DATA></DATA>");

    reader->scriptReply(0x00, {});
    reader->scriptReply(0x00, {0x3B, 0x02, 0x41, 0x42}, sim::ReplyForm::Short);
    scriptAnswers({kMore, kOk});
    reader->scriptRawReports({oversizedAnswer()});
    EXPECT_EQ(run("2001"), 1);
    EXPECT_TRUE(untouched(data));
    EXPECT_STREQ(msg, "-100");

    control("remove-card");
    EXPECT_EQ(run("2001"), 1);
    EXPECT_STREQ(data, "Data =<DATA></DATA>");
    EXPECT_STREQ(msg, kResetFailed);
}

TEST_F(BasicReads, CardNumberFromAShortAnswer) {
    reader->scriptReply(0x00, {});
    reader->scriptReply(0x00, {0x3B, 0x02, 0x41, 0x42}, sim::ReplyForm::Short);
    scriptAnswers({kMore, kOk, {0x07, 0x09, 'K', '7', 0x90, 0x00}});
    ASSERT_EQ(run("2001"), 0);
    EXPECT_STREQ(data, "<DATA>K7</DATA>") << "the status words are no part of the number";
}

// --- 2002 -------------------------------------------------------------------

TEST_F(BasicReads, SocialSecurityNumber) {
    powerOn();
    ASSERT_EQ(run("2002"), 0);
    EXPECT_STREQ(data, "<DATA>610103197809132471</DATA>");
    EXPECT_TRUE(untouched(msg));
    EXPECT_EQ(apdus(), (std::vector<std::string>{std::string("0C ") + kSelectDdf1, "0C 00A4000002EF06",
                                                 "0C 00B2080014"}));
}

TEST_F(BasicReads, SocialSecurityNumberFromOddAnswers) {
    struct Case {
        const char* label;
        Bytes answer;
        const char* data;
    };
    const Case cases[] = {
        {"cut short", {0x08, 0x12, '6', '1', 0x90, 0x00}, "<DATA>61</DATA>"},
        {"ends at a zero byte", {0x08, 0x12, '6', 0x00, '1', 0x90, 0x00}, "<DATA>6</DATA>"},
        {"tag only", {0x08, 0x90, 0x00}, "<DATA></DATA>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        scriptAnswers({kMore, kOk, c.answer});
        ASSERT_EQ(run("2002"), 0);
        EXPECT_STREQ(data, c.data);
    }
}

TEST_F(BasicReads, SocialSecurityNumberFailures) {
    control("remove-card");
    EXPECT_EQ(run("2002"), 1);
    EXPECT_TRUE(untouched(data));
    EXPECT_STREQ(msg, "-20");

    ASSERT_EQ(run("1002"), 0);
    EXPECT_EQ(run("2002"), 1);
    EXPECT_STREQ(msg, "-12");
}

// --- 2003 -------------------------------------------------------------------

TEST_F(BasicReads, ReaderSerialNumber) {
    for (const char* serial : {"QX2024000123", "123456789012345678901234567"}) {
        SCOPED_TRACE(serial);
        control(std::string("serial ") + serial);
        ASSERT_EQ(run("2003"), 0);
        EXPECT_EQ(std::string(data), std::string("<DATA>DAZ1") + serial + "</DATA>");
        EXPECT_TRUE(untouched(msg));
    }
    ASSERT_EQ(run("1002"), 0);
    EXPECT_EQ(run("2003"), 1);
    EXPECT_TRUE(untouched(data));
    EXPECT_STREQ(msg, "<DATA>99</DATA>") << "the failure envelope goes to msg";
}

// --- 2004 -------------------------------------------------------------------

TEST_F(BasicReads, CardIdentification) {
    powerOn();
    ASSERT_EQ(run("2004"), 0);
    EXPECT_STREQ(data,
                 "<DATA><C01>61010000D15600000586321045279013</C01><C02>3</C02><C03>3.00</C03>"
                 "<C04>610100000000201803000001</C04><C05>20210315</C05><C06>20310314</C06>"
                 "<C07>K70315826</C07></DATA>");
    EXPECT_TRUE(untouched(msg));
    EXPECT_EQ(apdus(), (std::vector<std::string>{
                           std::string("0C ") + kSelectDdf1, "0C 00A4000002EF05", "0C 00B2010012", "0C 00B2020003",
                           "0C 00B2030006", "0C 00B204000E", "0C 00B2050006", "0C 00B2060006", "0C 00B207000B"}));
}

TEST_F(BasicReads, CardIdentificationWithItemsMissing) {
    loadImage("[card]\natr 3B 02 41 42\n" + kDdf1 + "ef EF05 tlv\nrec 01 00112233445566778899AABBCCDDEEFF\nrec 07 \"K7031\"\n");
    powerOn();
    ASSERT_EQ(run("2004"), 0) << "only the first read decides";
    EXPECT_STREQ(data,
                 "<DATA><C01>00112233445566778899AABBCCDDEEFF</C01><C02></C02><C03></C03><C04></C04><C05></C05>"
                 "<C06></C06><C07>K7031</C07></DATA>");
}

TEST_F(BasicReads, CardIdentificationFromShortAnswers) {
    scriptAnswers({kMore, kOk,
                   {0x01, 0x10, 0xAB, 0x90, 0x00},                    // hex items leave the status words out
                   {0x02, 0x01, 0x90, 0x00},                          // the type byte missing
                   {0x03, 0x04, '3', 0x90, 0x00},
                   kOk,
                   {0x05, 0x04, 0x20, 0x21, 0x03, 0x15, 0x90, 0x00},
                   {0x6A, 0x83},
                   {0x07, 0x09, 'K', 0x00, 'X', 0x90, 0x00}});
    ASSERT_EQ(run("2004"), 0);
    EXPECT_STREQ(data,
                 "<DATA><C01>AB</C01><C02></C02><C03>3</C03><C04></C04><C05>20210315</C05><C06></C06>"
                 "<C07>K</C07></DATA>");
}

TEST_F(BasicReads, CardTypeGoesOutAsStored) {
    // C02 is taken byte for byte, a zero byte included, where C03 and C07
    // end at their first zero byte.
    scriptAnswers({kMore, kOk, {0x01, 0x10, 0xAB, 0x90, 0x00}, {0x02, 0x01, 0x00, 0x90, 0x00},
                   {0x03, 0x04, '3', 0x00, '0', '0', 0x90, 0x00}});
    ASSERT_EQ(run("2004"), 0);
    const char expected[] = "<DATA><C01>AB</C01><C02>\0</C02><C03>3</C03>";
    EXPECT_EQ(std::memcmp(data, expected, sizeof expected - 1), 0);
}

TEST_F(BasicReads, CardIdentificationFailures) {
    scriptAnswers({kMore, kOk});
    reader->scriptRawReports({oversizedAnswer()});
    EXPECT_EQ(run("2004"), 1);
    EXPECT_TRUE(untouched(data));
    EXPECT_STREQ(msg, "-100");

    control("remove-card");
    EXPECT_EQ(run("2004"), 1);
    EXPECT_STREQ(msg, "-20");

    // A later read failing gives an empty item and the transaction goes on.
    control("insert-card");
    ASSERT_EQ(run("1000"), 0);
    scriptAnswers({kMore, kOk, {0x01, 0x02, 0xAA, 0xBB, 0x90, 0x00}});
    reader->scriptRawReports({oversizedAnswer()});
    ASSERT_EQ(run("2004"), 0);
    EXPECT_EQ(std::string(data).substr(0, 30), "<DATA><C01>AABB</C01><C02></C0");
}

// --- 2005 -------------------------------------------------------------------

TEST_F(BasicReads, HolderData) {
    powerOn();
    ASSERT_EQ(run("2005"), 0);
    EXPECT_STREQ(data,
                 "<DATA><C01>610103197809132471</C01><C02>\xB3\xCC\xD4\xB6\xD6\xDB</C02><C03></C03>"
                 "<C04>1</C04><C05>\x01</C05><C06>610103</C06><C07>19780913</C07></DATA>");
    EXPECT_TRUE(untouched(msg));
    EXPECT_EQ(apdus(), (std::vector<std::string>{
                           std::string("0C ") + kSelectDdf1, "0C 00A4020002EF06", "0C 00B2080014", "0C 00B2090020",
                           "0C 00B24E0016", "0C 00B20A0003", "0C 00B20B0003", "0C 00B20C0005", "0C 00B20D0006"}));
}

TEST_F(BasicReads, HolderDataEncodings) {
    loadImage("[card]\natr 3B 02 41 42\n" + kDdf1 +
              "ef EF06 tlv\nrec 08 \"X\"\nrec 0B 41\nrec 0C 6A0B1C\nrec 0D ABCDEF01\n");
    powerOn();
    ASSERT_EQ(run("2005"), 0);
    EXPECT_STREQ(data,
                 "<DATA><C01>X</C01><C02></C02><C03></C03><C04></C04>"
                 "<C05>A</C05><C06>6a0b1c</C06><C07>ABCDEF01</C07></DATA>")
        << "the ethnic group as the stored byte, the place of birth in lower case";
}

TEST_F(BasicReads, HolderDataFailures) {
    control("remove-card");
    EXPECT_EQ(run("2005"), 1);
    EXPECT_TRUE(untouched(data));
    EXPECT_STREQ(msg, "-20");
}

// --- 2002, 2004, 2005 on a card without the application ----------------

// 1000 ends silently on such a card; the reads after it must not report its
// empty records as the holder's data.
TEST_F(BasicReads, ReadsOfACardWithoutTheApplication) {
    struct Card {
        const char* label;
        std::string image;
    };
    const Card cards[] = {
        {"DDF1 missing", "[card]\natr 3B 02 41 42\n"},
        {"DDF1 without its files", "[card]\natr 3B 02 41 42\n" + kDdf1},
    };
    for (const Card& card : cards) {
        loadImage(card.image);
        powerOn();
        for (const char* code : {"2002", "2004", "2005"}) {
            SCOPED_TRACE(std::string(card.label) + ", " + code);
            resetBuffers();
            EXPECT_EQ(run(code), 1);
            EXPECT_TRUE(untouched(data));
            EXPECT_STREQ(msg, kCardBlank);
        }
    }
    // A refused first read says the same whatever its status word; a
    // later one still gives an empty item.
    for (const char* code : {"2002", "2004", "2005"}) {
        SCOPED_TRACE(code);
        scriptAnswers({kMore, kOk, {0x6A, 0x83}});
        resetBuffers();
        EXPECT_EQ(run(code), 1);
        EXPECT_STREQ(msg, kCardBlank);
    }
}

// --- 8001 -------------------------------------------------------------------

TEST_F(BasicReads, BankCardNumber) {
    ASSERT_EQ(run("8001"), 0);
    EXPECT_STREQ(data, "<DATA><YHKH>6217000010012345678</YHKH></DATA>");
    EXPECT_TRUE(untouched(msg));
    EXPECT_EQ(reader->frames().size(), 0u) << "the outside library does the reading";
}

}  // namespace
