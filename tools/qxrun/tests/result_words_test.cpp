// The words qxrun puts after a reader result come from the results header.
#include <gtest/gtest.h>

#include "reader/vomek_results.h"
#include "result_words.h"

namespace {

TEST(ReaderResultWords, EveryNamedResultHasWords) {
    const int named[] = {VOMEK_E_NO_READER, VOMEK_E_BAD_HANDLE, VOMEK_E_OUT_OF_RANGE, VOMEK_E_TRANSFER,
                         VOMEK_E_READER, VOMEK_E_BAD_REPLY, VOMEK_E_REPLY_STATUS, VOMEK_E_CANCEL_REFUSED,
                         VOMEK_E_PPS_REFUSED, VOMEK_E_SLOT_NOT_POWERED, VOMEK_E_POWERON, VOMEK_E_PIN_ABORTED,
                         VOMEK_E_PIN_REFUSED_A3, VOMEK_E_ID_READ, VOMEK_E_RCARD_ARGUMENT};
    for (int value : named) EXPECT_FALSE(readerResultWords(value).empty()) << value;
    EXPECT_EQ(readerResultWords(-9999), "");
}

TEST(ReaderResultWords, ASharedResultHasOneMeaningAnotherEachFamilysOwn) {
    EXPECT_EQ(readerResultWords(VOMEK_E_READER), "reader status non-zero, or a wait ran out");
    const std::string minusFour = readerResultWords(-4);
    EXPECT_NE(minusFour.find("Contact cards and SAM slots: power-on: no card, mute card"), std::string::npos);
    EXPECT_NE(minusFour.find("Resident ID card: selection or reading failed"), std::string::npos);
}

TEST(ReaderResultWords, OnlyABareNegativeNumberIsAReaderResult) {
    struct Case {
        const char* text;
        bool is;
    } cases[] = {{"-20", true}, {"-200", true}, {"20", false}, {"-", false}, {"-20 ", false}, {"-2x", false},
                 {"密码被锁", false}};
    for (const Case& c : cases) {
        int v = 0;
        EXPECT_EQ(isReaderResult(c.text, v), c.is) << c.text;
    }
}

}  // namespace
