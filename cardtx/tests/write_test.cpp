// Code 3001 end to end on the simulated reader: items written under PSAM
// key authentication, checked in the card's records; and the shared
// authentication and record-writing routines on their own.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "sample_card.h"
#include "cardtx/psam_auth.h"
#include "cardtx/record_writers.h"
#include "cardtx/cardmap.h"
#include "cardtx/item_reads.h"

namespace {

using namespace cardtest;
using Bytes = std::vector<std::uint8_t>;

// GBK texts.
const std::string kNoSuchEf = "\xB8\xC3" "EF\xCE\xC4\xBC\xFE\xB2\xBB\xB4\xE6\xD4\xDA";
const std::string kNotSupported = "\xB8\xC3\xCE\xC4\xBC\xFE\xB2\xBB\xD6\xA7\xB3\xD6";
const std::string kAuthFailed = "\xC8\xCF\xD6\xA4\xCA\xA7\xB0\xDC!";  // follows the key's name
std::string writeFailed(const std::string& ef) { return "\xD0\xB4\xC8\xEB" + ef + "\xCA\xA7\xB0\xDC"; }

const std::string kFailure = "<DATA>99</DATA>";
const std::string kDone = "<DATA>00</DATA>";

// Hex of n zero bytes.
std::string zeros(std::size_t n) { return std::string(2 * n, '0'); }

class CardWrite : public SampleCardTest {
protected:
    int write(const std::string& input) {
        resetBuffers();
        std::strcpy(data, input.c_str());
        return ::Run("3001", data, msg);
    }
    // "DF01 EF07 29": the record as the card holds it, in hex.
    std::string record(const std::string& which) { return ask("record? " + which); }

    // The keys the call authenticated with, in order: "4843/84" for the
    // PSAM's key 48 43 and the card's key 84; "4842" when the card was
    // never asked.
    std::vector<std::string> authentications() const {
        std::vector<std::string> keys;
        for (const std::string& a : apdus()) {
            if (a.compare(0, 7, "0D BFDE") == 0) keys.push_back(a.substr(7, 4));
            if (a.compare(0, 7, "0C 0082") == 0) {
                if (keys.empty()) keys.emplace_back();
                keys.back() += "/" + a.substr(9, 2);
            }
        }
        return keys;
    }
};

// --- Success ------------------------------------------------------------------

TEST_F(CardWrite, OneItemSendsExactlyTheseCommands) {
    ASSERT_EQ(write("<DF01><EF07><C1>1</C1></EF07>"), 0);
    EXPECT_EQ(std::string(data), kDone);
    EXPECT_TRUE(untouched(msg));
    const std::string challenge = ask("challenge?");
    const std::vector<std::string> sent = apdus();
    ASSERT_EQ(sent.size(), 9u);
    EXPECT_EQ(sent[0], "0C 00A4000002DF01");
    EXPECT_EQ(sent[1], "0C 0084000008");
    EXPECT_EQ(sent[2], "0D 00A4000002DF01");
    // atrTail, the first six characters of the card identification code,
    // "sx", the challenge
    EXPECT_EQ(sent[3], "0D BFDE484318" "564D535343333031" "363130313030" "7378" + challenge);
    EXPECT_EQ(sent[4], "0D 80FA0000080102030405060708");
    EXPECT_EQ(sent[5], "0D 00C0000008");
    EXPECT_EQ(sent[6].substr(0, 13), "0C 0082008410");
    EXPECT_EQ(sent[6].substr(29), "0102030405060708");
    EXPECT_EQ(sent[7], "0C 00A4020002EF07");
    EXPECT_EQ(sent[8], "0C 00DC010403290131");
}

TEST_F(CardWrite, FilesAreSelectedAsTheirRecordsWant) {
    // Item records select their file with P1 02, composite and fixed records with 00.
    struct Case {
        const char* input;
        const char* select;
    };
    const Case cases[] = {
        {"<DF01><EF07><C1>1</C1></EF07>", "0C 00A4020002EF07"},
        {"<DF01><EF15><C3><C6458>123456</C6458></C3></EF15>", "0C 00A4000002EF15"},
        {"<DF04><EF15><C1>0103</C1></EF15>", "0C 00A4000002EF15"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        reader->clearObservations();
        ASSERT_EQ(write(c.input), 0) << msg;
        const std::vector<std::string> sent = apdus();
        ASSERT_GE(sent.size(), 2u);
        EXPECT_EQ(sent[sent.size() - 2], c.select);
        EXPECT_EQ(sent.back().substr(0, 7), "0C 00DC");
    }
}

TEST_F(CardWrite, WritesEveryKindOfFile) {
    struct Case {
        const char* label;
        std::string input;
        std::vector<std::string> keys;
        std::vector<std::pair<std::string, std::string>> records;  // "DF EF XX", hex
    };
    const Case cases[] = {
        {"item records, text and GBK text",
         "<DF01><EF09><C1>\xCE\xF7\xB0\xB2</C1><C2>6101</C2><C3>12345</C3></EF09>",
         {"4843/84"},
         {{"DF01 EF09 2E", "2E46CEF7B0B2" + zeros(66)},
          {"DF01 EF09 30", "300936313031" + zeros(5)},
          {"DF01 EF09 32", "32023132"}}},
        {"item records, one at a time in any order",
         "<DF01><EF0A><C3>20240102</C3><C1>B07</C1></EF0A>",
         {"4844/87"},
         {{"DF01 EF0A 39", "390420240102"}, {"DF01 EF0A 37", "3703423037"}, {"DF01 EF0A 38", "38023131"}}},
        {"DDF1: one authentication for both files",
         "<DDF1><EF05><C7>K12345678</C7></EF05><EF06><C4>2</C4></EF06></DDF1>",
         {"4812/04"},
         {{"DDF1 EF05 07", "07094B3132333435363738"}, {"DDF1 EF06 0A", "0A0132"}}},
        {"MF names DDF1", "<MF><EF06><C5>07</C5></EF06>", {"4812/04"}, {{"DDF1 EF06 0B", "0B0107"}}},
        {"mixed: an item record and a composite record",
         "<DF01><EF15><C1>02</C1><C2><C6457>C03</C6457><C6458>000200</C6458><C6459>AB</C6459></C2></EF15>",
         {"472F/89"},
         {{"DF01 EF15 2A", "2A0102"}, {"DF01 EF15 40", "4034" "5703433033" "5803000200" "59284142" + zeros(38)}}},
        {"composite with sub-item 58 only",
         "<DF01><EF15><C3><C6458>123456</C6458></C3></EF15>",
         {"472F/89"},
         {{"DF01 EF15 40", "4034" "5703000000" "5803123456" "5928" + zeros(40)}}},
        {"sub-item names: three characters not examined, shorter names match nothing",
         "<DF01><EF15><C4><XYZ58>654321</XYZ58><AB59>X</AB59></C4></EF15>",
         {"472F/89"},
         {{"DF01 EF15 40", "4034" "5703000000" "5803654321" "5928" + zeros(40)}}},
        {"fixed record, an item left out",
         "<DF02><EF07><C1>3100009</C1><C2>20240101</C2><C4>ABC</C4></EF07>",
         {"4846/85"},
         {{"DF02 EF07 01", "33313030303039" "20240101" "00000000" "414243" + zeros(67)}}},
        {"fixed record of five items", "<DF02><EF16><C1>310</C1><C5>000999</C5></EF16>", {"4736/89"},
         {{"DF02 EF16 01", "333130" + zeros(12) + "000999"}}},
        {"DF02 EF15 items 5 and 6 as the card map reads them",
         "<DF02><EF15><C5>20260630</C5><C6>000151</C6></EF15>",
         {"4728/87"},
         {{"DF02 EF15 0F", "0F0420260630"}, {"DF02 EF15 1F", "1F03000151"}}},
        {"DF02 EF15 composite record",
         "<DF02><EF15><C1><C9910>311</C9910><C9911>20190101</C9911><C9912>000002</C9912></C1></EF15>",
         {"4728/87"},
         {{"DF02 EF15 99", "9910" "1003333131" "110420190101" "1203000002"}}},
        {"DF03 EF05 item 2 is tag 98", "<DF03><EF05><C2>20260101</C2><C3>00002000</C3></EF05>", {"4847/86"},
         {{"DF03 EF05 98", "980420260101"}, {"DF03 EF05 62", "620400002000"}, {"DF03 EF05 60", "600420180301"}}},
        {"DF03 EF06 mixed", "<DF03><EF06><C1>X</C1><C8><C4A13>02</C4A13><C4A15>ABC</C4A15></C8></EF06>",
         {"4729/87"},
         {{"DF03 EF06 45", "451458" + zeros(19)},
          {"DF03 EF06 4A", "4A61" "13023032" "140100" "1514414243" + zeros(17) + "160400000000" "173C" + zeros(60)}}},
        {"DF03 EF19 composite", "<DF03><EF19><C1><C791C>00003000</C791C></C1></EF19>", {"473B/8D"},
         {{"DF03 EF19 79", "7927" "1803000000" "1903000000" "1A0400000000" "1B0400000000" "1C0400003000"
                           "1D03000000" "1E0400000000"}}},
        {"DF04 EF15 fixed record of 3 bytes", "<DF04><EF15><C1>0103</C1><C2>1</C2></EF15>", {"472A/86"},
         {{"DF04 EF15 01", "010331"}}},
        {"two blocks, each authenticated", "<DF01><EF07><C1>7</C1></EF07><EF08><C1>9</C1></EF08></DF01>",
         {"4843/84", "4724/85"},
         {{"DF01 EF07 29", "290137"}, {"DF01 EF08 2B", "2B0139"}}},
        {"a mixed file followed by another block",
         "<DF01><EF15><C2><C6457>D01</C6457></C2></EF15><EF07><C1>8</C1></EF07>",
         {"472F/89", "4843/84"},
         {{"DF01 EF15 40", "4034" "5703443031" "5803000000" "5928" + zeros(40)}, {"DF01 EF07 29", "290138"}}},
        {"a composite file followed by another block",
         "<DF03><EF19><C2><C7918>520</C7918></C2></EF19><EF16><C2>0</C2></EF16>",
         {"473B/8D", "4738/8A"},
         {{"DF03 EF16 5F", "5F0130"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ask("load-sample");
        ASSERT_EQ(run("1000"), 0);
        reader->clearObservations();
        EXPECT_EQ(write(c.input), 0) << msg;
        EXPECT_EQ(std::string(data), kDone);
        EXPECT_TRUE(untouched(msg));
        EXPECT_EQ(authentications(), c.keys);
        for (const auto& r : c.records) EXPECT_EQ(record(r.first), r.second) << r.first;
    }
}

TEST_F(CardWrite, ValuesAreCutOrPaddedToTheItemLength) {
    struct Case {
        const char* value;
        const char* item;  // the DF01 EF0A item: C1 text of 3, C3 hex of 4
        const char* record;
        const char* expected;
    };
    const Case cases[] = {
        {"ABCDE", "C1", "DF01 EF0A 37", "3703414243"},
        {"A", "C1", "DF01 EF0A 37", "3703410000"},
        {"", "C1", "DF01 EF0A 37", "3703000000"},
        {"2024010299", "C3", "DF01 EF0A 39", "390420240102"},
        {"abcdef12", "C3", "DF01 EF0A 39", "3904ABCDEF12"},
        {"2024010", "C3", "DF01 EF0A 39", "390420240100"},  // an odd last digit is dropped
        {"7", "C3", "DF01 EF0A 39", "390400000000"},        // a single digit writes zeros
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.item) + " " + c.value);
        std::string item = std::string("<") + c.item + ">" + c.value + "</" + c.item + ">";
        ASSERT_EQ(write("<DF01><EF0A>" + item + "</EF0A>"), 0) << msg;
        EXPECT_EQ(record(c.record), c.expected);
    }
}

TEST_F(CardWrite, DirectoryAloneWritesNothing) {
    EXPECT_EQ(write("<DF01>"), 0);
    EXPECT_EQ(std::string(data), kDone);
    EXPECT_EQ(apdus(), std::vector<std::string>{"0C 00A4000002DF01"});
}

// --- Failures ---------------------------------------------------------------

TEST_F(CardWrite, FailuresAnswerWithTheirMessages) {
    struct Case {
        const char* label;
        std::function<void()> setup;
        std::string input;
        std::string message;
        bool failureEnvelope;  // else data keeps the input
        std::vector<std::string> keys;
    };
    const Case cases[] = {
        {"no PSAM", [&] { ask("remove-psam"); }, "<DF01><EF07><C1>1</C1></EF07>", kInsertPsam, false, {}},
        {"unknown directory", nullptr, "<DF05><EF05><C1>1</C1></EF05>", kBadParameters, true, {}},
        {"DF02 EF05 refused before any authentication", nullptr, "<DF02><EF05><C1>1</C1></EF05>", kNotSupported, true,
         {}},
        {"unknown file under DDF1", nullptr, "<DDF1><EF07><C1>1</C1></EF07>", kNoSuchEf, true, {"4812/04"}},
        {"unknown file under DF01", nullptr, "<DF01><EF0B><C1>1</C1></EF0B>", kNoSuchEf, true, {}},
        {"unknown file under DF02", nullptr, "<DF02><EF08><C1>1</C1></EF08>", kNoSuchEf, true, {}},
        {"unknown file under DF03", nullptr, "<DF03><EF08><C1>1</C1></EF08>", kBadParameters, true, {}},
        {"EF08 under DF04", nullptr, "<DF04><EF08><C1>1</C1></EF08>", kBadParameters, true, {}},
        {"unknown file under DF04", nullptr, "<DF04><EF16><C1>1</C1></EF16>", kBadParameters, true, {}},
        {"DDF1 authentication", [&] { loadSampleWith("key 04 from 4812", "key 04 " + std::string(kStrangeKey)); },
         "<DDF1><EF05><C2>5</C2></EF05>", "UKSSSE" + kAuthFailed, false, {"4812/04"}},
        {"file authentication, the card's key differs", [&] { loadSampleWith("key 84 from 4843", "key 84 " + std::string(kStrangeKey)); },
         "<DF01><EF07><C1>5</C1></EF07>", "UK2DF01" + kAuthFailed, true, {"4843/84"}},
        {"file authentication, the PSAM lacks the key", [&] { loadSampleWith("key 4842 ", "key 4899 ", true); },
         "<DF01><EF05><C1>02</C1></EF05>", "UK1DF01" + kAuthFailed, true, {"4842"}},
        {"item number beyond an item-record table", nullptr, "<DF01><EF07><C2>1</C2></EF07>", writeFailed("EF07"),
         true, {"4843/84"}},
        {"item number 0", nullptr, "<DF01><EF09><C0>1</C0></EF09>", writeFailed("EF09"), true, {"4843/84"}},
        {"item number outside a mixed file's ranges", nullptr, "<DF01><EF15><C5>1</C5></EF15>", kBadParameters,
         true, {"472F/89"}},
        {"item number outside a composite file's range", nullptr, "<DF03><EF19><C5>1</C5></EF19>", kBadParameters,
         true, {"473B/8D"}},
        {"DF02 EF15 item 7", nullptr, "<DF02><EF15><C7>1</C7></EF15>", kBadParameters, true, {"4728/87"}},
        {"select of an item-record file", [&] { loadSampleWith("ef EF09 tlv write-key 84", "ef EF09 fid EF1E tlv write-key 84"); },
         "<DF01><EF09><C1>1</C1></EF09>", writeFailed("EF09"), true, {"4843/84"}},
        {"update of an item record", [&] { loadSampleWith("rec 29 \"1\"", "rec 31/1 \"1\""); },
         "<DF01><EF07><C1>1</C1></EF07>", writeFailed("EF07"), true, {"4843/84"}},
        {"update of a composite record", [&] { loadSampleWith("ef EF15 tlv write-key 89", "ef EF15 tlv"); },
         "<DF01><EF15><C2><C6457>A</C6457></C2></EF15>", writeFailed("EF15"), true, {"472F/89"}},
        {"select of a fixed-record file",
         [&] { loadSampleWith("ef EF15 rows write-key 86", "ef EF15 fid EF1D rows write-key 86"); },
         "<DF04><EF15><C1>01</C1></EF15>", writeFailed("EF15"), true, {"472A/86"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ask("load-sample");
        ASSERT_EQ(run("1000"), 0);
        reader->clearObservations();
        if (c.setup) c.setup();
        EXPECT_EQ(write(c.input), 1);
        EXPECT_EQ(std::string(msg), c.message);
        EXPECT_EQ(std::string(data), c.failureEnvelope ? kFailure : c.input);
        EXPECT_EQ(authentications(), c.keys);
    }
}

TEST_F(CardWrite, FilesBeforeAFailureStayWritten) {
    const std::string before = record("DF01 EF08 2B");
    EXPECT_EQ(write("<DF01><EF07><C1>5</C1></EF07>"
                    "<EF09><C1>ABC</C1><C9>x</C9><C2>123</C2></EF09>"
                    "<EF08><C1>3</C1></EF08>"),
              1);
    EXPECT_EQ(std::string(msg), writeFailed("EF09"));
    EXPECT_EQ(std::string(data), kFailure);
    EXPECT_EQ(record("DF01 EF07 29"), "290135");
    EXPECT_EQ(record("DF01 EF09 2E"), "2E46414243" + zeros(67)) << "items before the bad one are written";
    EXPECT_EQ(record("DF01 EF09 30"), "3009363130313033303031") << "items after it are not";
    EXPECT_EQ(record("DF01 EF08 2B"), before) << "nor are later files";
    EXPECT_EQ(authentications(), (std::vector<std::string>{"4843/84", "4843/84"}));
}

// --- The routines ---------------------------------------------------------------

TEST_F(CardWrite, RecordsNeedTheKeysRights) {
    const trelda::CardFile* ef07 = trelda::findFile("DF01", "EF07");
    ASSERT_NE(ef07, nullptr);
    trelda::SelectFile("DF01");

    EXPECT_EQ(trelda::WriteItemRecords(*ef07, "<C1>4</C1>"), 1);
    EXPECT_EQ(ask("last-response?"), "6982");
    EXPECT_EQ(record("DF01 EF07 29"), "290131");

    // A failed authentication leaves no rights either.
    EXPECT_EQ(trelda::AuthenticateWithPsam({0x48, 0x42, 0x84}), -1);
    EXPECT_EQ(trelda::WriteItemRecords(*ef07, "<C1>4</C1>"), 1);
    EXPECT_EQ(ask("last-response?"), "6982");

    EXPECT_EQ(trelda::AuthenticateWithPsam({0x48, 0x43, 0x84}), 0);
    EXPECT_EQ(ask("rights?"), "84");
    EXPECT_EQ(trelda::WriteItemRecords(*ef07, "<C1>4</C1>"), 0);
    EXPECT_EQ(record("DF01 EF07 29"), "290134");
}

class PsamAuthentication : public CardWrite {
protected:
    // The PSAM's power-on: the field switched off, then its answer to reset.
    void scriptPsamPowerOn() {
        reader->scriptReply(0x00, {});
        reader->scriptReply(0x00, {0x3B, 0x02, 0x41, 0x42}, sim::ReplyForm::Short);
    }
};

TEST_F(PsamAuthentication, EveryStepIsChecked) {
    const Bytes challenge{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x90, 0x00};
    const Bytes cryptogram{0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0x90, 0x00};
    // The answers of a good run, one per command after the power-on.
    const std::vector<Bytes> good{challenge, {0x61, 0x12}, {0x90, 0x00}, {0x61, 0x08}, cryptogram, {0x90, 0x00}};
    struct Case {
        const char* label;
        std::size_t step;  // which answer is replaced
        Bytes answer;
    };
    const Case cases[] = {
        {"challenge refused", 0, {0x6A, 0x86}},
        {"challenge without its bytes", 0, {0x90, 0x00}},
        {"PSAM select refused", 1, {0x6A, 0x82}},
        {"PSAM select, one byte", 1, {0x61}},
        {"diversification refused", 2, {0x6A, 0x88}},
        {"encryption answering 90", 3, {0x90, 0x00}},
        {"GET RESPONSE refused", 4, {0x6C, 0x08}},
        {"GET RESPONSE without the cryptogram", 4, {0x90, 0x00}},
        {"card refuses", 5, {0x63, 0x00}},
        {"card answers one byte", 5, {0x90}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        reader->clearObservations();
        std::vector<Bytes> answers(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(c.step) + 1);
        answers.back() = c.answer;
        reader->scriptReply(0x00, answers[0]);
        if (answers.size() > 1) scriptPsamPowerOn();
        for (std::size_t i = 1; i < answers.size(); ++i) reader->scriptReply(0x00, answers[i]);
        EXPECT_EQ(trelda::AuthenticateWithPsam({0x48, 0x43, 0x84}), -1);
        EXPECT_EQ(apdus().size(), c.step + 1) << "stops at the failed step";
    }

    reader->clearObservations();
    reader->scriptReply(0x00, good[0]);
    scriptPsamPowerOn();
    for (std::size_t i = 1; i < good.size(); ++i) reader->scriptReply(0x00, good[i]);
    EXPECT_EQ(trelda::AuthenticateWithPsam({0x48, 0x43, 0x84}), 0);
    const std::vector<std::string> sent = apdus();
    ASSERT_EQ(sent.size(), 6u);
    EXPECT_EQ(sent[2].substr(sent[2].size() - 16), "1122334455667788") << "the challenge is diversified with";
    EXPECT_EQ(sent[5], "0C 0082008410A1A2A3A4A5A6A7A80102030405060708") << "the cryptogram from GET RESPONSE";
}

TEST_F(CardWrite, ChallengeNeedsItsEightBytes) {
    std::memset(trelda::session().cardChallenge, 0xEE, 8);
    scriptAnswers({{0x90, 0x00}});
    EXPECT_EQ(trelda::GetCardChallenge(), 1);
    scriptAnswers({{0x01, 0x02, 0x03, 0x04, 0x90, 0x00}});
    EXPECT_EQ(trelda::GetCardChallenge(), 1);
    EXPECT_EQ(hex(Bytes(trelda::session().cardChallenge, trelda::session().cardChallenge + 8)), "EEEEEEEEEEEEEEEE");
    ASSERT_EQ(trelda::GetCardChallenge(), 0);
    EXPECT_EQ(hex(Bytes(trelda::session().cardChallenge, trelda::session().cardChallenge + 8)), ask("challenge?"));
}

}  // namespace
