// The PIN-protected reads end to end on the simulated reader: one item
// (2006), a whole file (2007) and the PIN check with the region code (2008),
// and what the caller's buffers must hold for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "cardtx/call.h"
#include "cardtx/cardmap.h"
#include "cardtx/item_reads.h"
#include "cardtx/tagged_text.h"
#include "sample_card.h"

namespace {

using namespace cardtest;
using Bytes = std::vector<std::uint8_t>;

// GBK texts.
const std::string kApplicationLocked = "\xD3\xA6\xD3\xC3\xD2\xD1\xB1\xBB\xD3\xC0\xBE\xC3\xCB\xF8\xB6\xA8";
const std::string kCheckFailed = "\xC3\xDC\xC2\xEB\xD0\xA3\xD1\xE9\xCA\xA7\xB0\xDC";

const std::string kVerify = "0C 0020000003123456";  // the sample card's PIN
const Bytes kOk{0x90, 0x00};

class ProtectedReads : public SampleCardTest {
protected:
    int count(const std::string& apdu) const {
        std::vector<std::string> sent = apdus();
        return static_cast<int>(std::count(sent.begin(), sent.end(), apdu));
    }
    // 2007 into a buffer of the capacity trelda.h documents for it.
    int runWholeFile(const std::string& input, std::string& result) {
        std::vector<char> buffer(trelda::kWholeFileCapacity, '#');
        input.copy(buffer.data(), buffer.size() - 1);
        buffer[input.size()] = '\0';
        resetBuffers();
        int status = ::Run("2007", buffer.data(), msg);
        result = buffer.data();
        return status;
    }
    int readsSent() const {
        int n = 0;
        for (const std::string& a : apdus()) n += a.compare(0, 7, "0C 00B2") == 0;
        return n;
    }
};

// --- The input ---------------------------------------------------------------------

TEST(ItemPath, PairsFoundOneAfterTheOther) {
    struct Case {
        const char* input;
        const char* df;
        const char* ef;
        int item;
    };
    const Case cases[] = {
        {"<DF01><EF05><C02></C02>", "DF01", "EF05", 2},
        {"<MF><EF06><C7>", "MF", "EF06", 7},
        {"<DF02><EF07>", "DF02", "EF07", 0},
        {"<DF03><EF19><C-3>", "DF03", "EF19", -3},
        {"<DF01><EF05><C12abc>", "DF01", "EF05", 12},  // the number ends at the first non-digit
        {"<DF01><EF05><X99>", "DF01", "EF05", 99},     // the letter after "<" is not looked at
        {"<DF01><EF05><C>", "DF01", "EF05", 0},
        {"<DF01><EF05><C02", "DF01", "EF05", 0},       // no third ">"
        {"<DF01>EF05>", "DF01", "", 0},
        {"DF01><EF05>", "EF05", "", 0},
        {"<DF01", "", "", 0},
        {"", "", "", 0},
        {"<C99999999999>", "C99999999999", "", 0},
        {"<A><B><C99999999999>", "A", "B", 2147483647},
        {"<A><B><C-99999999999>", "A", "B", -2147483647 - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        trelda::ItemPath p = trelda::itemPathOf(c.input);
        EXPECT_EQ(p.df, c.df);
        EXPECT_EQ(p.ef, c.ef);
        EXPECT_EQ(p.item, c.item);
    }
}

// --- 2006 ----------------------------------------------------------------------------

TEST_F(ProtectedReads, OneItemAfterThePin) {
    struct Case {
        const char* input;
        std::string value;  // inserted after the item's tag
        int verifies;       // VERIFY commands the card saw
    };
    const Case cases[] = {
        {"<DDF1><EF05><C07></C07>", "K70315826", 1},
        {"<MF><EF06><C01></C01>", "610103197809132471", 1},
        {"<DF01><EF05><C03></C03>", "610103", 1},
        {"<DF03><EF05><C04></C04>", "00001200", 1},  // four bytes as hex, unlike the whole file
        {"<DF02><EF15><C03></C03>", "<C1510>310</C1510><C1511>20180301</C1511><C1512>000001</C1512>", 1},
        {"<DF02><EF15><C06></C06>", "000150", 1},
        {"<DF03><EF19><C09></C09>",
         "<C1218>510</C1218><C1219>000001</C1219><C121A>20240101</C121A><C121B>20241231</C121B>"
         "<C121C>00002000</C121C><C121D>001</C121D><C121E>20240315</C121E>",
         1},
        {"<DF02><EF07><C03></C03>",
         "<ROW3><C01>4100001</C01><C02>20190101</C02><C03>20191231</C03>"
         "<C04>\xB9\xA4\xC9\xCB\xB1\xA3\xCF\xD5</C04></ROW3>",
         1},
        // DF04 is read after a second PIN check in it.
        {"<DF04><EF06><C02></C02>", "00012345", 2},
        {"<DF04><EF05><C01></C01>", "61010301", 2},
        {"<DF04><EF08><C02></C02>", "<ROW2><C01>0002</C01><C02>1</C02><C03>000000003800</C03>"
                                    "<C04>20240402101544</C04><C05>61010300</C05><C06>00000002</C06>"
                                    "<C07>00000013</C07></ROW2>", 2},
        // Nothing there: the input comes back with an empty value.
        {"<DF04><EF08><C04></C04>", "", 2},  // the card holds three rows
        {"<DF01><EF0B><C01></C01>", "", 1},
        {"<DF02><EF05><C01></C01>", "", 1},
        {"<DF05><EF05><C01></C01>", "", 1},
        {"<DDF1><EF05><C08></C08>", "", 1},
        {"<DF02><EF07><C0></C0>", "", 1},  // no row 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        reader->clearObservations();
        ASSERT_EQ(run("2006", c.input), 0) << msg;
        std::string expected = std::string("<DATA>") + c.input + "</DATA>";
        expected.insert(expected.find('>', expected.find("<C")) + 1, c.value);
        EXPECT_EQ(std::string(data), expected);
        EXPECT_TRUE(untouched(msg));
        EXPECT_EQ(count(kVerify), c.verifies);
        EXPECT_EQ(ask("sound?").substr(0, 6), "04 01 ") << "the PIN prompt";
    }
}

TEST_F(ProtectedReads, TheValueGoesAfterTheItemsTagWhateverItsLength) {
    // An item tag of other than five characters keeps its closing tag whole.
    ASSERT_EQ(run("2006", "<DDF1><EF05><C7></C7>"), 0) << msg;
    EXPECT_EQ(std::string(data), "<DATA><DDF1><EF05><C7>K70315826</C7></DATA>");
    ASSERT_EQ(run("2006", "<DDF1><EF05><C007>"), 0) << msg;
    EXPECT_EQ(std::string(data), "<DATA><DDF1><EF05><C007>K70315826</DATA>");
    ASSERT_EQ(run("2006", "<DF01><EF05>"), 0);
    EXPECT_EQ(std::string(data), "<DATA><DF01><EF05></DATA>") << "no item tag, nowhere to put a value";
}

TEST_F(ProtectedReads, PinFailuresReadNothing) {
    struct Case {
        const char* label;
        std::string pinpad;
        std::string msg2006, msg2007;
    };
    const Case cases[] = {
        {"wrong PIN", "digits 111111", triesLeft(2), triesLeft(1)},
        {"entry cancelled", "cancel", kCancelled, kCancelled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ask("pinpad " + c.pinpad);
        reader->clearObservations();
        EXPECT_EQ(run("2006", "<DDF1><EF05><C07></C07>"), 1);
        EXPECT_EQ(std::string(msg), c.msg2006);
        EXPECT_EQ(std::string(data), "<DDF1><EF05><C07></C07>") << "data as it was";
        EXPECT_EQ(run("2007", "<DDF1><EF05>"), 1);
        EXPECT_EQ(std::string(msg), c.msg2007);
        EXPECT_EQ(std::string(data), "<DDF1><EF05>");
        EXPECT_EQ(readsSent(), 0);
    }
    EXPECT_EQ(ask("pin?"), "1 0") << "two wrong PINs, two tries spent";
}

TEST_F(ProtectedReads, DfFourAsksForThePinAgain) {
    // The card forgets the PIN when DF04 is selected; its holder data and
    // debit records are read only after the PIN has been verified there.
    // Here the card refuses the second VERIFY.
    const std::string verify = kVerify.substr(3);
    EXPECT_EQ(runReplacing("2006", "<DF04><EF06><C02></C02>", {{verify, 2, {0x63, 0xC1}}}), 1);
    EXPECT_EQ(std::string(msg), triesLeft(1));
    EXPECT_EQ(std::string(data), "<DF04><EF06><C02></C02>");
    EXPECT_EQ(readsSent(), 0);

    reader->clearObservations();
    EXPECT_EQ(runReplacing("2007", "<DF04><EF06>", {{verify, 2, {0x69, 0x83}}}), 1);
    EXPECT_EQ(std::string(msg), kLocked);
    EXPECT_EQ(readsSent(), 0);

    // EF05 and EF15 of DF04 need no second check when read whole.
    reader->clearObservations();
    ASSERT_EQ(run("2007", "<DF04><EF15>"), 0) << msg;
    EXPECT_EQ(count(kVerify), 1);
}

// --- 2007 ----------------------------------------------------------------------------

TEST_F(ProtectedReads, WholeFiles) {
    struct Case {
        const char* input;
        std::string result;
    };
    const Case cases[] = {
        // The card holds 3 of the 10 rows read: the read of row 4 fails and
        // the file is closed.
        {"<DF04><EF08>",
         "<DATA><DF04><EF08>"
         "<ROW1><C01>0001</C01><C02>1</C02><C03>000000012500</C03><C04>20240315093012</C04><C05>61010300</C05>"
         "<C06>00000001</C06><C07>00000012</C07></ROW1>"
         "<ROW2><C01>0002</C01><C02>1</C02><C03>000000003800</C03><C04>20240402101544</C04><C05>61010300</C05>"
         "<C06>00000002</C06><C07>00000013</C07></ROW2>"
         "<ROW3><C01>0003</C01><C02>2</C02><C03>000000020000</C03><C04>20240517154903</C04><C05>61010300</C05>"
         "<C06>00000003</C06><C07>00000014</C07></ROW3>"
         "</EF08></DF04></DATA>"},
        {"<MF><EF06>",
         "<DATA><MF><EF06><C01>610103197809132471</C01><C02>\xB3\xCC\xD4\xB6\xD6\xDB</C02><C03></C03><C04>1</C04>"
         "<C05>01</C05><C06>610103</C06><C07>19780913</C07></EF06></MF></DATA>"},
        {"<DDF1><EF05>",
         "<DATA><MF><EF05><C01>61010000D15600000586321045279013</C01><C02>3</C02><C03>3.00</C03>"
         "<C04>610100000000201803000001</C04><C05>20210315</C05><C06>20310314</C06><C07>K70315826</C07>"
         "</EF05></MF></DATA>"},
        {"<DF02><EF15>",
         "<DATA><DF02><EF15>"
         "<C01><C1510>310</C1510><C1511>20180301</C1511><C1512>000001</C1512></C01>"
         "<C02><C1510>310</C1510><C1511>20180301</C1511><C1512>000001</C1512></C02>"
         "<C03><C1510>310</C1510><C1511>20180301</C1511><C1512>000001</C1512></C03>"
         "<C04><C1510>310</C1510><C1511>20180301</C1511><C1512>000001</C1512></C04>"
         "<C05>20250630</C05><C06>000150</C06></EF15></DF02></DATA>"},
        // C04 is read as 3 text bytes with its file; the card holds 4 and
        // refuses that length, so the file ends there.
        {"<DF03><EF05>",
         "<DATA><DF03><EF05><C01>610103</C01><C02>20180301</C02><C03>20250101</C03></EF05></DF03></DATA>"},
        {"<DF04><EF15>",
         "<DATA><DF04><EF15><ROW1><C01>0101</C01><C02>1</C02></ROW1><ROW2><C01>0102</C01><C02>0</C02></ROW2>"
         "</EF15></DF04></DATA>"},
        // Nothing the map knows: an empty result.
        {"<DF02><EF05>", ""},
        {"<DF01><EF0B>", ""},
        {"<DF05><EF05>", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        std::string result;
        ASSERT_EQ(runWholeFile(c.input, result), 0) << msg;
        EXPECT_EQ(result, c.result);
        EXPECT_TRUE(untouched(msg));
    }
}

TEST_F(ProtectedReads, DebitRecordsReadAfterTheCheckInDfFour) {
    std::string result;
    ASSERT_EQ(runWholeFile("<DF04><EF08>", result), 0) << msg;
    const std::vector<std::string> sent = apdus();
    auto first = [&](const std::string& apdu) { return std::find(sent.begin(), sent.end(), apdu) - sent.begin(); };
    auto last = [&](const std::string& apdu) { return sent.rend() - std::find(sent.rbegin(), sent.rend(), apdu) - 1; };
    EXPECT_EQ(count(kVerify), 2);
    EXPECT_LT(first("0C 00A4000002DF04"), last(kVerify));
    EXPECT_LT(last(kVerify), first("0C 00B201041C"));
    for (int row = 1; row <= 4; ++row) EXPECT_EQ(count("0C 00B20" + std::to_string(row) + "041C"), 1) << row;
    EXPECT_EQ(count("0C 00B205041C"), 0) << "nothing after the first failing read";
}

// The longest text a map entry can give when every value fills its length.
std::size_t longestValue(const trelda::Layout& l) { return l.encoding == trelda::Encoding::Hex ? 2u * l.length : l.length; }
std::size_t element(const std::string& name, std::size_t value) { return 2 * name.size() + 5 + value; }
std::size_t longestComposite(const trelda::CompositeItem& c) {
    std::size_t n = 0;
    for (int i = 0; i < c.subItemCount; ++i)
        n += element(trelda::compositeElementName(c.tag, c.subItems[i].code), longestValue(c.subItems[i].layout));
    return n;
}
std::size_t longestRow(const trelda::RecordFile& f, int row) {
    std::size_t n = 0;
    for (int i = 0; i < f.fieldCount; ++i) n += element(trelda::itemElementName(i + 1), longestValue(f.fields[i]));
    return element("ROW" + std::to_string(row), n);
}

TEST(Capacities, TheDocumentedOnesHoldTheLongestResults) {
    using namespace trelda;
    const MapTables map = mapTables();
    std::size_t longestFile = 0, longestItem = 0;
    for (int k = 0; k < map.fileCount; ++k) {
        const CardFile& f = map.files[k];
        std::vector<ItemChoice> order = wholeFileOrder(f.df, f.ef);
        const std::string wrapper = std::string(f.df) == "DDF1" ? "MF" : f.df;
        std::size_t n = std::string("<DATA><") .size() + wrapper.size() + 2 + std::strlen(f.ef) + 1;
        for (const ItemChoice& c : order) {
            if (c.simple) n += element(itemElementName(c.number), longestValue(c.simple->whole));
            if (c.composite) n += element(itemElementName(c.number), longestComposite(*c.composite));
            if (c.rows) n += longestRow(*c.rows, c.number);
        }
        n += 2 + std::strlen(f.ef) + 3 + wrapper.size() + std::string("></DATA>").size();
        if (!order.empty()) longestFile = std::max(longestFile, n);
        // The single-item read: any simple item, composite or row (up to row 255).
        for (int number = -1; number <= 255; ++number) {
            ItemChoice c = chooseSingleItem(f.df, f.ef, number);
            if (c.simple) longestItem = std::max(longestItem, longestValue(c.simple->single));
            if (c.composite) longestItem = std::max(longestItem, longestComposite(*c.composite));
            if (c.rows && number >= 1) longestItem = std::max(longestItem, longestRow(*c.rows, number));
        }
    }
    EXPECT_EQ(longestFile + 1, kWholeFileCapacity) << "2007's documented capacity, the terminator included";
    EXPECT_EQ(longestItem, 166u) << "2006's longest value, as trelda.h says";
    const std::string longestInput = "<DATA><DF03><EF06><C08></C08></DATA>";
    EXPECT_LT(longestInput.size() + longestItem, kDataCapacity) << "an input of the documented form fits";
}

TEST_F(ProtectedReads, AWholeFileAtItsLongestFitsItsCapacity) {
    // Ten debit records whose every field is as long as it can be.
    std::string text = sim::card::sampleImageText();
    std::string rows;
    for (int r = 1; r <= 10; ++r)
        rows += "row " + std::to_string(r) + " FFFF \"Z\" FFFFFFFFFFFF FFFFFFFFFFFFFF FFFFFFFF FFFFFFFF FFFFFFFF\n";
    std::size_t from = text.find("row 1 0001");
    std::size_t to = text.find("ef EF15 rows", from);
    text.replace(from, to - from, rows);
    loadImage(text);
    ASSERT_EQ(run("1000"), 0);

    std::vector<char> big(trelda::kWholeFileCapacity + 16, '#');
    std::strcpy(big.data(), "<DF04><EF08>");
    char m[256] = {};
    ASSERT_EQ(::Run("2007", big.data(), m), 0) << m;
    EXPECT_EQ(std::strlen(big.data()) + 1, trelda::kWholeFileCapacity);
    EXPECT_EQ(std::string(big.data()).substr(0, 26), "<DATA><DF04><EF08><ROW1><C");
    EXPECT_EQ(big[trelda::kWholeFileCapacity], '#') << "not a byte beyond";
}

// --- 2008 ----------------------------------------------------------------------------

TEST_F(ProtectedReads, PinCheckAnswersTheRegionCode) {
    ASSERT_EQ(run("2008"), 0) << msg;
    EXPECT_EQ(std::string(data), "<DATA><C01>610100</C01></DATA>");
    EXPECT_TRUE(untouched(msg));
    EXPECT_EQ(apdus(), (std::vector<std::string>{"0C 00A40000023F00", std::string("0C ") + kSelectDdf1,
                                                 "0C 00A4000002EF05", "0C 00B204040E", "0C 00A4000002DF04", kVerify,
                                                 "0C 00A4000002EF05", "0C 00B2020403"}));
    EXPECT_EQ(ask("pin?"), "3 1");
}

TEST_F(ProtectedReads, PinCheckTakesASixDigitCardType) {
    // The card type record is taken when it holds six digits other than
    // FFFFFF; the sample card's answers 6C 05 to it.
    const Bytes org{0x04, 0x0C, 0x52, 0x01, 0x00, 0x00, 0x00, 0x00, 0x20, 0x18, 0x03, 0x00, 0x00, 0x01, 0x90, 0x00};
    struct Case {
        Bytes type;
        const char* region;
    };
    const Case cases[] = {
        {{0x84, 0x03, 0x61, 0x01, 0x03, 0x90, 0x00}, "610103"},
        {{0x84, 0x03, 0xFF, 0xFF, 0xFF, 0x90, 0x00}, "520100"},
        {{0x84, 0x01, 0x01, 0x90, 0x00}, "520100"},
        {{0x84, 0x03, 0x61, 0x01, 0x03, 0x6C, 0x05}, "520100"},  // not an answer the card stands by
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(hex(c.type));
        ASSERT_EQ(runReplacing("2008", "", {{"00B204040E", 1, org}, {"00B2020403", 1, c.type}}), 0) << msg;
        EXPECT_EQ(std::string(data), std::string("<DATA><C01>") + c.region + "</C01></DATA>");
    }
    // An organisation code cut short gives no region at all.
    ASSERT_EQ(runReplacing("2008", "", {{"00B204040E", 1, {0x04, 0x02, 0x52, 0x01, 0x90, 0x00}}}), 0) << msg;
    EXPECT_EQ(std::string(data), "<DATA><C01></C01></DATA>");
}

TEST_F(ProtectedReads, AFailedPinCheckIsAFailureAndNeverShowsThePin) {
    // As first built it answered 0 with the entered PIN as the region code.
    ask("pinpad digits 654321");
    EXPECT_EQ(run("2008"), 1);
    EXPECT_EQ(std::string(msg), triesLeft(2));
    EXPECT_EQ(std::string(data), "<DATA>99</DATA>");
    EXPECT_EQ(std::string(msg).find("654321"), std::string::npos);
    // The check closes the reader: what follows fails until it is opened again.
    EXPECT_EQ(run("2003"), 1);
    EXPECT_EQ(std::string(msg), "<DATA>99</DATA>");
    ASSERT_EQ(run("1001"), 0);
    EXPECT_EQ(run("2003"), 0);

    struct Case {
        Bytes verify;
        std::string msg;
    };
    const Case cases[] = {
        {{0x63, 0xC1}, triesLeft(1)}, {{0x63, 0xC0}, kLocked},       {{0x69, 0x83}, kLocked},
        {{0x93, 0x03}, kApplicationLocked}, {{0x6A, 0x88}, kCheckFailed},
    };
    ask("pinpad digits 123456");
    for (const Case& c : cases) {
        SCOPED_TRACE(hex(c.verify));
        ASSERT_EQ(run("1001"), 0);
        ASSERT_EQ(run("1000"), 0);
        EXPECT_EQ(runReplacing("2008", "", {{"00200000", 1, c.verify}}), 1);
        EXPECT_EQ(std::string(msg), c.msg);
        EXPECT_EQ(std::string(data), "<DATA>99</DATA>");
    }
    ASSERT_EQ(run("1001"), 0);
    ASSERT_EQ(run("1000"), 0);
    control("remove-card");
    EXPECT_EQ(run("2008"), 1);
    EXPECT_EQ(std::string(msg), kCheckFailed) << "a select the reader could not send";
}

TEST_F(ProtectedReads, PinCheckEntryFailures) {
    ask("pinpad cancel");
    EXPECT_EQ(run("2008"), -1);
    EXPECT_EQ(std::string(msg), kCancelled);
    EXPECT_TRUE(untouched(data));
    EXPECT_TRUE(apdus().empty());
    EXPECT_EQ(run("2003"), 0) << "an entry that failed leaves the reader open";
}

}  // namespace
