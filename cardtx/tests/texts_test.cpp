// The texts callers receive, byte for byte in GBK. The expected bytes are
// checked in: they are what the library gave when its texts were compiled
// with a GBK execution character set, so whatever builds them now (gcc,
// clang, the Windows cross build) must give the same.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "cardtx/cardmap.h"
#include "cardtx/texts.h"

namespace {

using namespace trelda;

struct Row {
    const char* name;
    const char* text;
    const char* gbk;
};

const Row kTexts[] = {
    {"kIdentifyLogged", text::kIdentifyLogged, "0000\xD6\xB4\xD0\xD0\xB3\xC9\xB9\xA6"},
    {"kCardBlank", text::kCardBlank, "\xBF\xA8\xC6\xAC\xCE\xAA\xBF\xD5\xBF\xA8"},
    {"kPsamBlank", text::kPsamBlank, "PSAM\xBF\xA8\xC6\xAC\xCE\xAA\xBF\xD5\xBF\xA8"},
    {"kInsertPsam", text::kInsertPsam, "\xC7\xEB\xD4\xDASAM1\xBF\xA8\xB2\xDB\xB2\xE5\xC8\xEBPSAM\xBF\xA8"},
    {"kCardResetFailed", text::kCardResetFailed, "\xBF\xA8\xC6\xAC\xB8\xB4\xCE\xBB\xCA\xA7\xB0\xDC!"},
    {"kBadParameters", text::kBadParameters, "\xB4\xAB\xC8\xEB\xB2\xCE\xCA\xFD\xD3\xD0\xCE\xF3"},
    {"kNoSuchEf", text::kNoSuchEf, "\xB8\xC3" "EF\xCE\xC4\xBC\xFE\xB2\xBB\xB4\xE6\xD4\xDA"},
    {"kFileNotSupported", text::kFileNotSupported, "\xB8\xC3\xCE\xC4\xBC\xFE\xB2\xBB\xD6\xA7\xB3\xD6"},
    {"kAuthFailed", text::kAuthFailed, "%s\xC8\xCF\xD6\xA4\xCA\xA7\xB0\xDC!"},
    {"kWriteFailed", text::kWriteFailed, "\xD0\xB4\xC8\xEB%s\xCA\xA7\xB0\xDC"},
    {"kPinCancelled", text::kPinCancelled, "\xB2\xD9\xD7\xF7\xC8\xA1\xCF\xFB"},
    {"kReaderNotConnected", text::kReaderNotConnected, "\xB6\xC1\xBF\xA8\xC6\xF7\xCE\xB4\xC1\xAC\xBD\xD3"},
    {"kPinTimeout", text::kPinTimeout, "\xB3\xAC\xCA\xB1\xB4\xED\xCE\xF3"},
    {"kPinSendFailed", text::kPinSendFailed, "\xB7\xA2\xCB\xCD\xCA\xFD\xBE\xDD\xCA\xA7\xB0\xDC"},
    {"kPinFailed", text::kPinFailed, "\xBB\xF1\xC8\xA1\xC3\xDC\xC2\xEB\xCA\xA7\xB0\xDC"},
    {"kPinTriesLeft", text::kPinTriesLeft, "\xC3\xDC\xD4\xBF\xC8\xCF\xD6\xA4\xB4\xED\xCE\xF3,\xCA\xA3\xD3\xE0%d\xB4\xCE"},
    {"kPinLocked", text::kPinLocked, "\xC3\xDC\xC2\xEB\xB1\xBB\xCB\xF8\xA3\xA1"},
    {"kChangeTriesLeft", text::kChangeTriesLeft, "\xBB\xB9\xCA\xA3%d\xB4\xCE\xC8\xCF\xD6\xA4\xBB\xFA\xBB\xE1!"},
    {"kWrongCardType", text::kWrongCardType, "\xBF\xA8\xC0\xE0\xD0\xCD\xB2\xBB\xB6\xD4"},
    {"kPlacePsam", text::kPlacePsam, "\xC7\xEB\xB7\xC5\xD6\xC3SAM\xBF\xA8\xD3\xDASAM1\xBF\xA8\xB2\xDB"},
    {"kPukAuthFailed", text::kPukAuthFailed, "PUK\xC8\xCF\xD6\xA4\xCA\xA7\xB0\xDC!"},
    {"kWrongPsamType", text::kWrongPsamType, "PSAM\xBF\xA8\xC0\xE0\xD0\xCD\xB2\xBB\xB6\xD4!"},
    {"kUnblockFailed", text::kUnblockFailed, "\xBD\xE2\xCB\xF8PIN\xC2\xEB\xB3\xF6\xB4\xED"},
    {"kReloadSent", text::kReloadSent, "7005\xCF\xC2\xB7\xA2\xD6\xB8\xC1\xEE:"},
    {"kReloadFailed", text::kReloadFailed, "\xD6\xD8\xD7\xB0PIN\xC2\xEB\xB3\xF6\xB4\xED"},
    {"kReloadResult", text::kReloadResult, "7005\xD6\xB4\xD0\xD0\xBD\xE1\xB9\xFB:"},
    {"kPsamPowerFailed", text::kPsamPowerFailed, "PSAM\xC9\xCF\xB5\xE7\xCA\xA7\xB0\xDC"},
    {"kPukAuthError", text::kPukAuthError, "\xC8\xCF\xD6\xA4PUK\xB3\xF6\xB4\xED"},
    {"kChallengeFailed", text::kChallengeFailed, "\xC8\xA5\xCB\xE6\xBB\xFA\xCA\xFD\xCA\xA7\xB0\xDC"},
    {"kMacFailed", text::kMacFailed, "\xBD\xE2\xCB\xF8PIN\xC2\xEB\xB3\xF6\xB4\xED_\xBC\xC6\xCB\xE3mac\xCA\xA7\xB0\xDC"},
    {"kResetFailed", text::kResetFailed, "\xD6\xD8\xD6\xC3PIN\xC2\xEB\xB3\xF6\xB4\xED"},
    {"kTagMissing", text::kTagMissing, "\xB4\xAB\xC8\xEB\xB5\xC4\xB1\xEA\xC7\xA9\xD3\xD0\xCE\xF3!"},
    {"kDebitFailed", text::kDebitFailed, "\xCF\xFB\xB7\xD1\xCA\xA7\xB0\xDC!"},
    {"kHostChallengeFailed", text::kHostChallengeFailed, "\xC8\xA1\xCB\xE6\xBB\xFA\xCA\xFD\xCA\xA7\xB0\xDC"},
    {"kExternalAuthFailed", text::kExternalAuthFailed, "\xCD\xE2\xB2\xBF\xC8\xCF\xD6\xA4\xCA\xA7\xB0\xDC"},
    {"kChallengeLogged", text::kChallengeLogged, "7003:"},
    {"kExternalAuthSent", text::kExternalAuthSent, "7004\xCF\xC2\xB7\xA2\xD6\xB8\xC1\xEE:"},
    {"kExternalAuthResult", text::kExternalAuthResult, "7004\xB7\xB5\xBB\xD8\xB2\xCE\xCA\xFD:"},
    // New with the bounded results and the mended PIN check and input checks; iconv's GBK.
    {"kApplicationLocked", text::kApplicationLocked,
     "\xD3\xA6\xD3\xC3\xD2\xD1\xB1\xBB\xD3\xC0\xBE\xC3\xCB\xF8\xB6\xA8"},
    {"kPinCheckFailed", text::kPinCheckFailed, "\xC3\xDC\xC2\xEB\xD0\xA3\xD1\xE9\xCA\xA7\xB0\xDC"},
    {"kTagValueWrong", text::kTagValueWrong, "\xB4\xAB\xC8\xEB\xB5\xC4\xB1\xEA\xC7\xA9\xD6\xB5\xD3\xD0\xCE\xF3!"},
    {"kResultTooLong", text::kResultTooLong, "\xB7\xB5\xBB\xD8\xCA\xFD\xBE\xDD\xB9\xFD\xB3\xA4"},
    {"kInternalError", text::kInternalError, "\xBD\xBB\xD2\xD7\xC4\xDA\xB2\xBF\xB4\xED\xCE\xF3"},
};

TEST(Texts, EveryTextHasItsGbkBytes) {
    std::set<const char*> listed;
    for (const Row& r : kTexts) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(std::string(r.text), r.gbk);
        listed.insert(r.text);
    }
    EXPECT_EQ(static_cast<int>(std::size(kTexts)), text::kAllCount) << "a text without its row here";
    for (int i = 0; i < text::kAllCount; ++i) EXPECT_EQ(listed.count(text::kAll[i]), 1u) << "text " << i;
}

TEST(Texts, FilledInTextsAreTheOnesStoredWhole) {
    const std::string pinHead = "\xC3\xDC\xD4\xBF\xC8\xCF\xD6\xA4\xB4\xED\xCE\xF3,\xCA\xA3\xD3\xE0";
    for (int n = 0; n <= 15; ++n) EXPECT_EQ(text::pinTriesLeft(n), pinHead + std::to_string(n) + "\xB4\xCE");
    for (int n = 0; n <= 6; ++n)
        EXPECT_EQ(text::changeTriesLeft(n),
                  "\xBB\xB9\xCA\xA3" + std::to_string(n) + "\xB4\xCE\xC8\xCF\xD6\xA4\xBB\xFA\xBB\xE1!");
    EXPECT_EQ(text::writeFailed("EF07"), "\xD0\xB4\xC8\xEB" "EF07\xCA\xA7\xB0\xDC");
}

TEST(Texts, WriteMessagesOfTheCardMap) {
    const std::string failed = "\xC8\xCF\xD6\xA4\xCA\xA7\xB0\xDC!";
    struct Key {
        const char* df;
        const char* ef;
        const char* label;
    };
    // The labels as the card's key documentation names them.
    const Key keys[] = {
        {"DF01", "EF05", "UK1DF01"}, {"DF01", "EF06", "UK4DF01"}, {"DF01", "EF07", "UK2DF01"},
        {"DF01", "EF08", "UK3DF01"}, {"DF01", "EF09", "UK2DF01"}, {"DF01", "EF0A", "UK5DF01"},
        {"DF01", "EF15", "UK6DF01"}, {"DF02", "EF06", "UK2DF02"}, {"DF02", "EF07", "UK3DF02"},
        {"DF02", "EF09", "UK4DF02"}, {"DF02", "EF15", "UK5DF02"}, {"DF02", "EF16", "UK6DF02"},
        {"DF03", "EF05", "UK1DF03"}, {"DF03", "EF06", "UK2DF03"}, {"DF03", "EF07", "UK3DF03"},
        {"DF03", "EF15", "UK4DF03"}, {"DF03", "EF16", "UK5DF03"}, {"DF03", "EF17", "UK6DF03"},
        {"DF03", "EF18", "UK7DF03"}, {"DF03", "EF19", "UK8DF03"}, {"DF04", "EF05", "UK1DF04"},
        {"DF04", "EF06", "UK2DF04"}, {"DF04", "EF15", "UK2DF04"},
    };
    for (const Key& k : keys) {
        SCOPED_TRACE(std::string(k.df) + " " + k.ef);
        const CardFile* f = findFile(k.df, k.ef);
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(f->writing, Writing::OwnKey);
        EXPECT_EQ(text::authFailed(f->key.label), k.label + failed);
    }
    EXPECT_EQ(text::authFailed(findDirectory("MF")->key.label), "UKSSSE" + failed);

    const std::string noSuchEf = "\xB8\xC3" "EF\xCE\xC4\xBC\xFE\xB2\xBB\xB4\xE6\xD4\xDA";
    const std::string badParameters = "\xB4\xAB\xC8\xEB\xB2\xCE\xCA\xFD\xD3\xD0\xCE\xF3";
    EXPECT_EQ(findDirectory("DDF1")->unknownFile, noSuchEf);
    EXPECT_EQ(findDirectory("DF01")->unknownFile, noSuchEf);
    EXPECT_EQ(findDirectory("DF02")->unknownFile, noSuchEf);
    EXPECT_EQ(findDirectory("DF03")->unknownFile, badParameters);
    EXPECT_EQ(findDirectory("DF04")->unknownFile, badParameters);
    EXPECT_EQ(std::string(findFile("DF02", "EF05")->refusal), "\xB8\xC3\xCE\xC4\xBC\xFE\xB2\xBB\xD6\xA7\xB3\xD6");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(kDdf1Name), kDdf1NameLength),
              "sx1.sh.\xC9\xE7\xBB\xE1\xB1\xA3\xD5\xCF");
}

}  // namespace
