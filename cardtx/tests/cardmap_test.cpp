// The card file map and the routines that read items, composite items and
// rows, end to end on the simulated sample card.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cardtx/apdu.h"
#include "cardtx/cardmap.h"
#include "cardtx/item_reads.h"
#include "cardtx/pin.h"
#include "cardtx/status_words.h"
#include "card_fixture.h"

namespace {

using namespace trelda;
using cardtest::hex;
using cardtest::kSelectDdf1;

// The map as the card's documentation lists it, written out by hand:
// "DF EF item tag layout [whole-file layout]", a layout being the length
// and h(ex) or t(ext).
const char* const kDocumentedItems[] = {
    "DDF1 EF05 01 01 16h", "DDF1 EF05 02 02 1t",  "DDF1 EF05 03 03 4t",  "DDF1 EF05 04 04 12h",
    "DDF1 EF05 05 05 4h",  "DDF1 EF05 06 06 4h",  "DDF1 EF05 07 07 9t",  "DDF1 EF06 01 08 18t",
    "DDF1 EF06 02 09 30t", "DDF1 EF06 03 4E 20t", "DDF1 EF06 04 0A 1t",  "DDF1 EF06 05 0B 1h",
    "DDF1 EF06 06 0C 3h",  "DDF1 EF06 07 0D 4h",  "DF01 EF05 01 20 2t",  "DF01 EF05 02 21 80t",
    "DF01 EF05 03 0E 3h",  "DF01 EF06 01 23 80t", "DF01 EF06 02 24 3h",  "DF01 EF06 03 28 15t",
    "DF01 EF06 04 2C 50t", "DF01 EF06 05 2D 15t", "DF01 EF07 01 29 1t",  "DF01 EF08 01 2B 1t",
    "DF01 EF09 01 2E 70t", "DF01 EF09 02 30 9t",  "DF01 EF09 03 32 2t",  "DF01 EF0A 01 37 3t",
    "DF01 EF0A 02 38 2t",  "DF01 EF0A 03 39 4h",  "DF01 EF15 01 2A 1h",  "DF02 EF06 01 4C 4h",
    "DF02 EF06 02 4B 5t",  "DF02 EF06 03 4D 3h",  "DF02 EF06 04 60 4h",  "DF02 EF06 05 4F 6t",
    "DF02 EF06 06 50 3h",  "DF02 EF06 07 3A 7t",  "DF02 EF09 01 55 16t", "DF02 EF09 02 56 70t",
    "DF02 EF09 03 96 4h",  "DF02 EF09 04 97 3h",  "DF02 EF15 05 0F 4h",  "DF02 EF15 06 1F 3h",
    "DF03 EF05 01 61 3h",  "DF03 EF05 02 60 4h",  "DF03 EF05 03 98 4h",  "DF03 EF05 04 62 4h 3t",
    "DF03 EF05 05 63 3t",  "DF03 EF05 06 64 3t",  "DF03 EF05 07 65 3t",  "DF03 EF05 08 66 3t",
    "DF03 EF06 01 45 20t", "DF03 EF06 02 46 2t",  "DF03 EF06 03 47 2t",  "DF03 EF06 04 48 1t",
    "DF03 EF06 05 49 1t",  "DF03 EF06 06 67 4h",  "DF03 EF06 07 6B 60t", "DF03 EF07 01 70 3t",
    "DF03 EF07 02 71 3h",  "DF03 EF07 03 6E 4h",  "DF03 EF07 04 6C 4h",  "DF03 EF07 05 6F 4h",
    "DF03 EF07 06 73 4h",  "DF03 EF15 01 7A 3h",  "DF03 EF15 02 7B 4h",  "DF03 EF15 03 7C 4h",
    "DF03 EF16 01 51 3h",  "DF03 EF16 02 5F 1t",  "DF03 EF17 01 3B 20t", "DF03 EF17 02 3C 70t",
    "DF03 EF17 03 3D 1t",  "DF03 EF17 04 3E 4h",  "DF03 EF17 05 3F 60t", "DF03 EF18 01 74 3t",
    "DF03 EF18 02 75 3h",  "DF03 EF18 03 76 1h",  "DF03 EF18 04 77 4h",  "DF03 EF18 05 78 4h",
    "DF04 EF05 01 81 8t",  "DF04 EF05 02 84 3h",  "DF04 EF05 03 87 17t", "DF04 EF05 04 8C 1h",
    "DF04 EF05 05 80 4h",  "DF04 EF05 06 8B 29t", "DF04 EF05 07 8A 15t", "DF04 EF05 08 83 9t",
    "DF04 EF05 09 86 9t",  "DF04 EF05 10 89 9t",  "DF04 EF05 11 7D 9t",  "DF04 EF05 12 7E 9t",
    "DF04 EF05 13 7F 9t",  "DF04 EF05 14 8D 9t",  "DF04 EF05 15 8E 9t",  "DF04 EF05 16 8F 1t",
    "DF04 EF06 01 90 1t",  "DF04 EF06 02 92 4h",  "DF04 EF06 03 93 2t",
};

struct Documented {
    std::string df, ef;
    int item = 0;
    int tag = 0;
    Layout single{}, whole{};
};

Layout layoutOf(const std::string& word) {
    return {static_cast<std::uint8_t>(std::stoi(word)), word.back() == 'h' ? Encoding::Hex : Encoding::Text};
}

Documented parse(const char* row) {
    std::istringstream in(row);
    Documented d;
    std::string item, tag, single, whole;
    in >> d.df >> d.ef >> item >> tag >> single >> whole;
    d.item = std::stoi(item);
    d.tag = std::stoi(tag, nullptr, 16);
    d.single = layoutOf(single);
    d.whole = layoutOf(whole.empty() ? single : whole);
    return d;
}

bool sameLayout(const Layout& a, const Layout& b) { return a.length == b.length && a.encoding == b.encoding; }

TEST(CardMap, SimpleItemsAreTheDocumentedOnes) {
    int documented = 0;
    for (const char* row : kDocumentedItems) {
        SCOPED_TRACE(row);
        Documented d = parse(row);
        const SimpleItem* i = findSimpleItem(d.df.c_str(), d.ef.c_str(), d.item);
        ASSERT_NE(i, nullptr);
        EXPECT_EQ(i->tag, d.tag);
        EXPECT_TRUE(sameLayout(i->single, d.single));
        EXPECT_TRUE(sameLayout(i->whole, d.whole));
        ++documented;
    }
    int read = 0;
    for (int i = 0; i < mapTables().itemCount; ++i) read += mapTables().items[i].item != 0;
    EXPECT_EQ(read, documented) << "the map holds items nobody documented";
}

TEST(CardMap, LookupsMissWhatTheMapLacks) {
    EXPECT_EQ(findSimpleItem("DDF1", "EF05", 8), nullptr);
    EXPECT_EQ(findSimpleItem("DF02", "EF15", 1), nullptr) << "a composite item, not a simple one";
    EXPECT_EQ(findSimpleItem("DF05", "EF05", 1), nullptr);
    EXPECT_EQ(findSimpleItem("DF01", "EF0B", 1), nullptr);
    EXPECT_EQ(findCompositeItem("DF01", "EF15", 1), nullptr) << "C01 of DF01 EF15 is a simple item";
    EXPECT_EQ(findCompositeItem("DF01", "EF15", 5), nullptr);
    EXPECT_EQ(findRecordFile("DF02", "EF05"), nullptr);
}

TEST(CardMap, WholeFileOrderIsItemOrder) {
    std::vector<ItemChoice> order = wholeFileOrder("DF04", "EF05");
    ASSERT_EQ(order.size(), 16u);
    for (std::size_t n = 0; n < order.size(); ++n) {
        EXPECT_EQ(order[n].number, static_cast<int>(n) + 1);
        ASSERT_NE(order[n].simple, nullptr);
        EXPECT_EQ(order[n].simple->item, static_cast<int>(n) + 1);
    }
}

TEST(CardMap, WholeFileOrderOfMixedAndRowFiles) {
    struct Case {
        const char* df;
        const char* ef;
        const char* order;  // s(imple), c(omposite), r(ow) with the number
    };
    const Case cases[] = {
        {"DF01", "EF15", "s1 c2 c3 c4"},
        {"DF02", "EF15", "c1 c2 c3 c4 s5 s6"},
        {"DF03", "EF06", "s1 s2 s3 s4 s5 s6 s7 c8 c9 c10"},
        {"DF03", "EF19", "c1 c2 c3 c4"},
        {"DF02", "EF16", "r1 r2 r3 r4"},
        {"DF04", "EF08", "r1 r2 r3 r4 r5 r6 r7 r8 r9 r10"},
        {"DF04", "EF15", "r1 r2 r3 r4 r5 r6 r7 r8"},
        {"DF02", "EF05", ""},  // the file has nothing to read
        {"DF05", "EF05", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.df) + " " + c.ef);
        std::string order;
        for (const ItemChoice& i : wholeFileOrder(c.df, c.ef)) {
            order += order.empty() ? "" : " ";
            order += (i.simple ? "s" : i.composite ? "c" : "r") + std::to_string(i.number);
        }
        EXPECT_EQ(order, c.order);
    }
    // DF03 EF05 item 4 is read as 3 text bytes with its file.
    for (const ItemChoice& i : wholeFileOrder("DF03", "EF05"))
        if (i.number == 4) {
            EXPECT_TRUE(sameLayout(i.simple->whole, {3, Encoding::Text}));
        }
}

TEST(CardMap, SingleItemReadsTakeWiderRanges) {
    struct Case {
        const char* df;
        const char* ef;
        int number;
        const char* choice;  // s/c/r and the record tag or row, "-" for nothing
    };
    const Case cases[] = {
        {"DF01", "EF15", 1, "s2A"},  {"DF01", "EF15", 2, "c40"},  {"DF01", "EF15", 9, "c40"},
        {"DF01", "EF15", 0, "c40"},  {"DF02", "EF15", 4, "c99"},  {"DF02", "EF15", 0, "c99"},
        {"DF02", "EF15", 5, "s0F"},  {"DF02", "EF15", 6, "s1F"},  {"DF02", "EF15", 7, "-"},
        {"DF03", "EF06", 7, "s6B"},  {"DF03", "EF06", 8, "c4A"},  {"DF03", "EF06", 40, "c4A"},
        {"DF03", "EF06", 0, "-"},    {"DF03", "EF19", -3, "c79"}, {"DF03", "EF19", 12, "c79"},
        {"DF04", "EF08", 3, "r3"},   {"DF02", "EF07", 9, "r9"},   {"DF02", "EF05", 1, "-"},
        {"DDF1", "EF05", 8, "-"},    {"MF", "EF05", 1, "-"},      {"DF03", "EF05", 4, "s62"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.df) + " " + c.ef + " " + std::to_string(c.number));
        ItemChoice i = chooseSingleItem(c.df, c.ef, c.number);
        char got[16] = "-";
        if (i.simple) std::snprintf(got, sizeof got, "s%02X", i.simple->tag);
        if (i.composite) std::snprintf(got, sizeof got, "c%02X", i.composite->tag);
        if (i.rows) std::snprintf(got, sizeof got, "r%d", i.number);
        EXPECT_STREQ(got, c.choice);
        EXPECT_EQ(static_cast<bool>(i), std::string(c.choice) != "-");
    }
    EXPECT_STREQ(directoryName("MF"), "DDF1") << "callers name DDF1 MF; the map does not";
    EXPECT_TRUE(sameLayout(chooseSingleItem("DF03", "EF05", 4).simple->single, {4, Encoding::Hex}));
}

TEST(CardMap, CodeThreeThousandOneNumbersDf03Ef05ItsOwnWay) {
    // The write has no item with tag 60: its item 2 is tag 98, items 3 to 7
    // tags 62 to 66 (read items 4 to 8).
    const int writeTags[] = {0x61, 0x98, 0x62, 0x63, 0x64, 0x65, 0x66};
    for (int n = 1; n <= 7; ++n) {
        const SimpleItem* i = findWritableItem("DF03", "EF05", n);
        ASSERT_NE(i, nullptr) << n;
        EXPECT_EQ(i->tag, writeTags[n - 1]) << n;
    }
    EXPECT_EQ(findWritableItem("DF03", "EF05", 8), nullptr);
    EXPECT_EQ(findWritableItem("DF03", "EF05", 0), nullptr);
    EXPECT_TRUE(sameLayout(findWritableItem("DF03", "EF05", 3)->single, {4, Encoding::Hex}));
    // Everywhere else the write numbers items as the reads do.
    MapTables map = mapTables();
    for (int k = 0; k < map.itemCount; ++k) {
        const SimpleItem& i = map.items[k];
        if (std::string(i.df) == "DF03" && std::string(i.ef) == "EF05") continue;
        EXPECT_EQ(i.writeItem, i.item) << i.df << " " << i.ef << " " << i.item;
    }
}

TEST(CardMap, EveryFileOnce) {
    MapTables map = mapTables();
    std::set<std::string> files;
    for (int k = 0; k < map.fileCount; ++k) {
        const CardFile& f = map.files[k];
        EXPECT_TRUE(files.insert(std::string(f.df) + " " + f.ef).second) << f.df << " " << f.ef;
        EXPECT_NE(findDirectory(f.df), nullptr) << f.df;
    }
    // Every item, composite and record file lies in a file of the table.
    for (int k = 0; k < map.itemCount; ++k)
        EXPECT_EQ(files.count(std::string(map.items[k].df) + " " + map.items[k].ef), 1u) << map.items[k].ef;
    for (int k = 0; k < map.compositeCount; ++k)
        EXPECT_EQ(files.count(std::string(map.composites[k].df) + " " + map.composites[k].ef), 1u);
    for (int k = 0; k < map.recordFileCount; ++k)
        EXPECT_EQ(files.count(std::string(map.recordFiles[k].df) + " " + map.recordFiles[k].ef), 1u);
    EXPECT_EQ(findFile("DF04", "EF08")->writing, Writing::Not) << "read, never written";
    EXPECT_EQ(findFile("DF02", "EF05")->writing, Writing::Refused);
    EXPECT_EQ(findFile("DDF1", "EF06")->writing, Writing::DirectoryKey);
}

TEST(CardMap, CompositeItemsAndTheirItemRanges) {
    struct Case {
        const char* df;
        const char* ef;
        int first, last;
        int tag, total;
        const char* subItems;  // "code layout" ...
    };
    const Case cases[] = {
        {"DF01", "EF15", 2, 4, 0x40, 52, "57 3t 58 3h 59 40t"},
        {"DF02", "EF15", 1, 4, 0x99, 16, "10 3t 11 4h 12 3h"},
        {"DF03", "EF06", 8, 10, 0x4A, 97, "13 2t 14 1t 15 20t 16 4h 17 60t"},
        {"DF03", "EF19", 1, 4, 0x79, 39, "18 3t 19 3h 1A 4h 1B 4h 1C 4h 1D 3t 1E 4h"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.df) + " " + c.ef);
        for (int n = c.first; n <= c.last; ++n) {
            const CompositeItem* item = findCompositeItem(c.df, c.ef, n);
            ASSERT_NE(item, nullptr) << "item " << n;
            EXPECT_EQ(item->tag, c.tag);
            EXPECT_EQ(item->totalLength, c.total);
            std::istringstream in(c.subItems);
            std::string code, layout;
            int count = 0, sum = 0;
            while (in >> code >> layout) {
                ASSERT_LT(count, item->subItemCount);
                EXPECT_EQ(std::string(item->subItems[count].code), code);
                EXPECT_TRUE(sameLayout(item->subItems[count].layout, layoutOf(layout))) << code;
                sum += item->subItems[count].layout.length + 2;
                ++count;
            }
            EXPECT_EQ(count, item->subItemCount);
            EXPECT_EQ(sum, c.total) << "the total counts each sub-item's tag and length";
        }
        EXPECT_EQ(findCompositeItem(c.df, c.ef, c.first - 1), nullptr);
        EXPECT_EQ(findCompositeItem(c.df, c.ef, c.last + 1), nullptr);
    }
}

TEST(CardMap, RecordFiles) {
    struct Case {
        const char* df;
        const char* ef;
        int recordLength;
        const char* fields;
        int rows;
    };
    const Case cases[] = {
        {"DF02", "EF07", 85, "7t 4h 4h 70t", 4},
        {"DF02", "EF16", 18, "3t 4h 4h 4h 3h", 4},
        {"DF04", "EF08", 28, "2h 1t 6h 7h 4h 4h 4h", 10},
        {"DF04", "EF15", 3, "2h 1t", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.df) + " " + c.ef);
        const RecordFile* f = findRecordFile(c.df, c.ef);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->recordLength, c.recordLength);
        EXPECT_EQ(f->rowsRead, c.rows);
        std::istringstream in(c.fields);
        std::string layout;
        int count = 0;
        while (in >> layout) {
            ASSERT_LT(count, f->fieldCount);
            EXPECT_TRUE(sameLayout(f->fields[count], layoutOf(layout))) << "field " << count + 1;
            ++count;
        }
        EXPECT_EQ(count, f->fieldCount);
    }
}

TEST(CardMap, CompositeElementNamesTakeTwoDigitsOfTheTag) {
    struct Case {
        std::uint8_t tag;
        const char* code;
        const char* name;
    };
    const Case cases[] = {
        {0x40, "57", "C6457"}, {0x4A, "17", "C7417"}, {0x99, "10", "C1510"},
        {0x79, "1A", "C121A"}, {0x79, "1E", "C121E"}, {0xFF, "AB", "C25AB"},
    };
    for (const Case& c : cases) EXPECT_EQ(compositeElementName(c.tag, c.code), c.name) << c.name;
}

TEST(Apdu, CommandTemplates) {

    EXPECT_EQ(hex(selectCommand("DDF1")), kSelectDdf1);
    EXPECT_EQ(hex(selectCommand("DF01")), "00A4000002DF01");
    EXPECT_EQ(hex(selectCommand("EF0A")), "00A4000002EF0A");
    EXPECT_EQ(hex(selectCommand("ef0a")), "00A4000002EF0A");
    EXPECT_EQ(hex(selectCommand("EF06", 0x02)), "00A4020002EF06");
    // Names come from the caller's input too; a short one is read no further than its end.
    std::string shortName = "EF";
    EXPECT_EQ(hex(selectCommand(std::string(shortName).c_str())), "00A4000002EF00");
    EXPECT_EQ(hex(selectCommand("")), "00A40000020000");
    EXPECT_EQ(hex(readRecordByTag(0x4E, 0x16)), "00B24E0016");
    EXPECT_EQ(hex(readRecordByNumber(10, 28)), "00B20A041C");
}

TEST(Apdu, AnswersWithoutStatusWordsHaveNoData) {
    Answer a;
    for (int result : {-20, 0, 1}) {
        SCOPED_TRACE(result);
        a.result = result;
        a.bytes[0] = 0x90;
        EXPECT_FALSE(accepted(a, Expect::Done));
        EXPECT_EQ(a.sw1(), 0);
        EXPECT_EQ(a.data(), "");
        EXPECT_EQ(a.hex(), result == 1 ? "90" : "");
    }
    a.result = 4;
    const std::uint8_t bytes[] = {0x0A, 0xBC, 0x90, 0x00};
    std::copy(std::begin(bytes), std::end(bytes), a.bytes);
    EXPECT_TRUE(accepted(a, Expect::Done));
    EXPECT_EQ(a.data(), std::string("\x0A\xBC", 2));
    EXPECT_EQ(a.hex(false), "0abc9000");
}

TEST(Apdu, SlicesNeverReachPastTheText) {
    EXPECT_EQ(slice("abcdef", 2, 3), "cde");
    EXPECT_EQ(slice("abcdef", 4, 9), "ef");
    EXPECT_EQ(slice("abc", 3), "");
    EXPECT_EQ(slice("abc", 7, 2), "");
    EXPECT_EQ(untilZero(std::string("ab\0cd", 5)), "ab");
    EXPECT_EQ(untilZero("abc"), "abc");
}

// The routines on the sample card, powered by code 1000 (which leaves DDF1
// and EF05 selected).
class CardRoutines : public cardtest::CardTest {
protected:
    void SetUp() override {
        CardTest::SetUp();
        ASSERT_EQ(run("1000"), 0);
        reader->clearObservations();
    }
    void enter(const std::string& df) {
        SelectFile("DDF1");
        if (df != "DDF1") {
            ASSERT_EQ(SelectFile(df.c_str()), 0) << df;
        }
        // DF04's holder data and debit records are read after the PIN only.
        if (df == "DF04") {
            Call call("");
            ASSERT_EQ(VerifyPin(call, "123456"), 0);
        }
    }
    std::string lastApdu() const { return hex(reader->lastApdu()); }
};

TEST_F(CardRoutines, EveryMappedItemReadsFromTheSampleCard) {
    for (const char* row : kDocumentedItems) {
        SCOPED_TRACE(row);
        Documented d = parse(row);
        enter(d.df);
        std::string value = "stale";
        ASSERT_EQ(ReadItem(d.ef.c_str(), static_cast<std::uint8_t>(d.tag), d.single.length, d.single.encoding, value),
                  0);
        std::vector<std::string> sent = apdus();
        ASSERT_GE(sent.size(), 2u);
        EXPECT_EQ(sent[sent.size() - 2], "0C 00A4000002" + d.ef)
            << "every read selects its file anew";
        EXPECT_EQ(lastApdu(), hex({0x00, 0xB2, static_cast<std::uint8_t>(d.tag), 0x00,
                                   static_cast<std::uint8_t>(d.single.length + 2)}));
        if (d.single.encoding == Encoding::Hex) {
            EXPECT_EQ(value.size(), 2u * d.single.length);
            EXPECT_EQ(value.find_first_not_of("0123456789ABCDEF"), std::string::npos) << value;
        } else {
            EXPECT_LE(value.size(), d.single.length);
            EXPECT_EQ(value.find('\0'), std::string::npos);
        }
    }
}

TEST_F(CardRoutines, ItemValues) {
    struct Case {
        const char* df;
        const char* ef;
        int item;
        std::string value;
    };
    const Case cases[] = {
        {"DDF1", "EF05", 1, "61010000D15600000586321045279013"},
        {"DDF1", "EF05", 7, "K70315826"},
        {"DDF1", "EF06", 2, "\xB3\xCC\xD4\xB6\xD6\xDB"},  // a GBK name stored with trailing zeros
        {"DDF1", "EF06", 3, ""},                        // stored as zeros only
        {"DDF1", "EF06", 5, "01"},                      // hex, unlike code 2005
        {"DF01", "EF05", 1, "01"},
        {"DF03", "EF05", 4, "00001200"},                // the single-item layout
        {"DF04", "EF06", 2, "00012345"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.df) + " " + c.ef + " " + std::to_string(c.item));
        const SimpleItem* i = findSimpleItem(c.df, c.ef, c.item);
        ASSERT_NE(i, nullptr);
        enter(c.df);
        std::string value;
        ASSERT_EQ(ReadItem(c.ef, i->tag, i->single.length, i->single.encoding, value), 0);
        EXPECT_EQ(value, c.value);
    }
}

TEST_F(CardRoutines, SelectFile) {
    struct Case {
        const char* name;
        int result;
        const char* apdu;
    };
    const Case cases[] = {
        {"DDF1", 0, kSelectDdf1},          {"DF01", 0, "00A4000002DF01"},
        {"DF04", 0, "00A4000002DF04"},     {"DF09", 1, "00A4000002DF09"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SelectFile("DDF1");
        EXPECT_EQ(SelectFile(c.name), c.result);
        EXPECT_EQ(lastApdu(), c.apdu);
    }
}

TEST_F(CardRoutines, SelectFileJudgesTheDirectoryAnswer) {
    struct Case {
        const char* label;
        const char* name;
        std::vector<std::uint8_t> answer;
        int result;
    };
    const Case cases[] = {
        {"more data waiting", "DF02", {0x61, 0x06}, 0},
        {"plain success", "DF02", {0x90, 0x00}, 0},
        {"not found", "DF02", {0x6A, 0x82}, 1},
        {"one byte only", "DF02", {0x61}, 1},
        {"nothing at all", "DF02", {}, 1},
        // The application is taken on any answer with status words.
        {"application not found", "DDF1", {0x6A, 0x82}, 0},
        {"application, one byte", "DDF1", {0x61}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        scriptAnswers({c.answer});
        EXPECT_EQ(SelectFile(c.name), c.result);
    }
    control("remove-card");
    EXPECT_EQ(SelectFile("DDF1"), 1) << "a reader error";
    EXPECT_EQ(SelectFile("DF01"), 1);
}

TEST_F(CardRoutines, ReadItemFailuresLeaveTheValue) {
    struct Case {
        const char* label;
        const char* ef;
        std::uint8_t tag;
        int length;
    };
    const Case cases[] = {
        {"file not in the directory", "EF19", 0x01, 16},
        {"record not in the file", "EF05", 0x50, 4},
        {"wrong length: the card asks for another", "EF05", 0x01, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        enter("DDF1");
        std::string value = "kept";
        EXPECT_EQ(ReadItem(c.ef, c.tag, c.length, Encoding::Hex, value), 1);
        EXPECT_EQ(value, "kept");
    }
    control("remove-card");
    std::string value = "kept";
    EXPECT_EQ(ReadItem("EF05", 0x01, 16, Encoding::Hex, value), 1);
    EXPECT_EQ(value, "kept");
}

TEST_F(CardRoutines, ReadItemJudgesTheAnswers) {
    const std::vector<std::uint8_t> ok{0x90, 0x00};
    struct Case {
        const char* label;
        std::vector<std::uint8_t> select, read;
        Encoding encoding;
        int result;
        const char* value;
    };
    const Case cases[] = {
        {"file select must answer 90", {0x61, 0x10}, {}, Encoding::Text, 1, "kept"},
        {"file select of one byte", {0x90}, {}, Encoding::Text, 1, "kept"},
        {"read must end in 90", ok, {0x07, 0x02, 'A', 'B', 0x62, 0x82}, Encoding::Text, 1, "kept"},
        {"read of one byte", ok, {0x90}, Encoding::Text, 1, "kept"},
        {"text ends at its first zero", ok, {0x07, 0x04, 'A', 0x00, 'B', 'C', 0x90, 0x00}, Encoding::Text, 0, "A"},
        {"text without room for tag and length", ok, {0x07, 0x90, 0x00}, Encoding::Text, 0, ""},
        {"text with a zero length byte", ok, {0x07, 0x00, 'A', 0x90, 0x00}, Encoding::Text, 0, ""},
        {"status words only", ok, {0x90, 0x00}, Encoding::Hex, 0, ""},
        {"hex of a cut answer", ok, {0x05, 0x04, 0x20, 0x21, 0x90, 0x00}, Encoding::Hex, 0, "2021"},
        {"hex of a longer answer than asked", ok, {0x05, 0x01, 0xAB, 0xCD, 0xEF, 0x90, 0x00}, Encoding::Hex, 0,
         "ABCDEF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        scriptAnswers({c.select});
        if (!c.read.empty()) scriptAnswers({c.read});  // no read follows a refused select
        std::string value = "kept";
        EXPECT_EQ(ReadItem("EF05", 0x07, 9, c.encoding, value), c.result);
        EXPECT_EQ(value, c.value);
    }
}

TEST_F(CardRoutines, CompositeItems) {
    struct Case {
        const char* df;
        const char* ef;
        int item;
        const char* apdu;
        std::string elements;
    };
    const Case cases[] = {
        {"DF01", "EF15", 3, "00B2400036",
         "<C6457>B02</C6457><C6458>000120</C6458>"
         "<C6459>\xCE\xF7\xB0\xB2\xBD\xBB\xCD\xA8\xB4\xF3\xD1\xA7\xB5\xDA\xD2\xBB\xB8\xBD\xCA\xF4\xD2\xBD\xD4\xBA"
         "</C6459>"},
        {"DF02", "EF15", 1, "00B2990012", "<C1510>310</C1510><C1511>20180301</C1511><C1512>000001</C1512>"},
        {"DF02", "EF15", 4, "00B2990012", "<C1510>310</C1510><C1511>20180301</C1511><C1512>000001</C1512>"},
        {"DF03", "EF19", 2, "00B2790029",
         "<C1218>510</C1218><C1219>000001</C1219><C121A>20240101</C121A><C121B>20241231</C121B>"
         "<C121C>00002000</C121C><C121D>001</C121D><C121E>20240315</C121E>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.df) + " " + c.ef + " " + std::to_string(c.item));
        const CompositeItem* item = findCompositeItem(c.df, c.ef, c.item);
        ASSERT_NE(item, nullptr);
        enter(c.df);
        std::string out = "<C03>";
        ASSERT_EQ(ReadCompositeItem(c.ef, item->tag, item->totalLength, item->subItems, item->subItemCount, out), 0);
        EXPECT_EQ(out, "<C03>" + c.elements) << "elements are appended";
        EXPECT_EQ(lastApdu(), c.apdu);
    }
}

TEST_F(CardRoutines, CompositeItemOfTheHolder) {
    const CompositeItem* item = findCompositeItem("DF03", "EF06", 9);
    ASSERT_NE(item, nullptr);
    enter("DF03");
    std::string out;
    ASSERT_EQ(ReadCompositeItem("EF06", item->tag, item->totalLength, item->subItems, item->subItemCount, out), 0);
    EXPECT_EQ(out.substr(0, 42), "<C7413>01</C7413><C7414>1</C7414><C7415>61");
    EXPECT_NE(out.find("<C7416>20180301</C7416><C7417>"), std::string::npos) << out;
    EXPECT_EQ(lastApdu(), "00B24A0063");
}

TEST_F(CardRoutines, CompositeItemFromHostileAnswers) {
    const std::vector<std::uint8_t> ok{0x90, 0x00};
    const SubItem subs[] = {{"10", {3, Encoding::Text}}, {"11", {2, Encoding::Hex}}};
    struct Case {
        const char* label;
        std::vector<std::uint8_t> read;
        int result;
        std::string out;
    };
    const Case cases[] = {
        {"cut inside the second sub-item", {0x99, 0x09, 0x10, 0x03, 'A', 0, 'C', 0x11, 0x02, 0xAB, 0x90, 0x00}, 0,
         "<C1510>A</C1510><C1511>AB</C1511>"},
        {"only the outer tag and length", {0x99, 0x09, 0x90, 0x00}, 0, "<C1510></C1510><C1511></C1511>"},
        {"status words only", {0x90, 0x00}, 0, "<C1510></C1510><C1511></C1511>"},
        {"stored sub-item tags are not compared", {0x99, 0x09, 0x55, 0x03, 'x', 'y', 'z', 0x66, 0x02, 0x0F, 0xF0,
                                                    0x90, 0x00},
         0, "<C1510>xyz</C1510><C1511>0FF0</C1511>"},
        {"record not found", {0x6A, 0x83}, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        scriptAnswers({ok, c.read});
        std::string out;
        EXPECT_EQ(ReadCompositeItem("EF15", 0x99, 9, subs, 2, out), c.result);
        EXPECT_EQ(out, c.out);
    }
}

TEST_F(CardRoutines, Rows) {
    struct Case {
        const char* df;
        const char* ef;
        int row;
        const char* apdu;
        std::string element;
    };
    const Case cases[] = {
        {"DF04", "EF15", 1, "00B2010403", "<ROW1><C01>0101</C01><C02>1</C02></ROW1>"},
        {"DF04", "EF15", 2, "00B2020403", "<ROW2><C01>0102</C01><C02>0</C02></ROW2>"},
        {"DF02", "EF16", 1, "00B2010412",
         "<ROW1><C01>310</C01><C02>20240101</C02><C03>00012000</C03><C04>00003500</C04><C05>000120</C05></ROW1>"},
        {"DF02", "EF07", 3, "00B2030455",
         "<ROW3><C01>4100001</C01><C02>20190101</C02><C03>20191231</C03>"
         "<C04>\xB9\xA4\xC9\xCB\xB1\xA3\xCF\xD5</C04></ROW3>"},
        {"DF04", "EF08", 3, "00B203041C",
         "<ROW3><C01>0003</C01><C02>2</C02><C03>000000020000</C03><C04>20240517154903</C04>"
         "<C05>61010300</C05><C06>00000003</C06><C07>00000014</C07></ROW3>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.df) + " " + c.ef + " " + std::to_string(c.row));
        const RecordFile* f = findRecordFile(c.df, c.ef);
        ASSERT_NE(f, nullptr);
        enter(c.df);
        std::string out = "<ROW0></ROW0>";
        ASSERT_EQ(ReadRow(c.ef, c.row, f->recordLength, f->fields, f->fieldCount, out), 0);
        EXPECT_EQ(out, "<ROW0></ROW0>" + c.element);
        EXPECT_EQ(lastApdu(), c.apdu);
    }
}

TEST_F(CardRoutines, RowFieldsInHexAreLowerCase) {
    const Layout fields[] = {{2, Encoding::Hex}, {1, Encoding::Text}};
    scriptAnswers({{0x90, 0x00}, {0xAB, 0xCD, 'z', 0x90, 0x00}});
    std::string out;
    ASSERT_EQ(ReadRow("EF15", 12, 3, fields, 2, out), 0);
    EXPECT_EQ(out, "<ROW12><C01>abcd</C01><C02>z</C02></ROW12>");
}

TEST_F(CardRoutines, RowFailuresAndShortRows) {
    const RecordFile* f = findRecordFile("DF04", "EF15");
    ASSERT_NE(f, nullptr);
    enter("DF04");
    std::string out = "kept";
    EXPECT_EQ(ReadRow("EF15", 3, f->recordLength, f->fields, f->fieldCount, out), 1) << "the card has two rows";
    EXPECT_EQ(ReadRow("EF0B", 1, f->recordLength, f->fields, f->fieldCount, out), 1) << "no such file";
    EXPECT_EQ(out, "kept");

    scriptAnswers({{0x90, 0x00}, {0x01, 0x90, 0x00}});
    out.clear();
    EXPECT_EQ(ReadRow("EF15", 1, f->recordLength, f->fields, f->fieldCount, out), 0);
    EXPECT_EQ(out, "<ROW1><C01>01</C01><C02></C02></ROW1>") << "a cut row gives what it holds";
}

}  // namespace
