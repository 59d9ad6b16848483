// Card image files: the built-in sample and what a bad image is told.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <tuple>

#include "sim/card_image.h"
#include "sim/keys/scheme.h"
#include "sim/card_map.h"
#include "sim/cards.h"
#include "sim/reader_sim.h"
#include "sim/tests/host.h"

using namespace simtest;
using sim::card::Image;
using sim::card::ImageSet;
using sim::card::LoadError;
using sim::card::Node;

namespace {

const Node* find(const Image& image, const std::string& df, const std::string& ef) {
    for (const Node& n : image.nodes)
        if (n.label == ef && n.parent >= 0 && image.nodes[static_cast<std::size_t>(n.parent)].label == df) return &n;
    return nullptr;
}

Bytes record(const Node& ef, std::uint8_t tag) {
    for (const auto& r : ef.records)
        if (r.tag == tag) return r.bytes;
    return {};
}

TEST(SampleImage, LoadsAndFollowsTheCardFileMap) {
    ImageSet set;
    LoadError error;
    ASSERT_TRUE(sim::card::parseImage(sim::card::sampleImageText(), set, error)) << error.message();
    ASSERT_TRUE(set.card);
    ASSERT_TRUE(set.psam);
    const Image& card = *set.card;

    EXPECT_EQ(card.atr.size(), 13u);
    std::uint8_t ta1 = 0;
    EXPECT_FALSE(sim::card::atrTa1(card.atr, ta1)) << "the sample announces no TA1";
    const Bytes ddf1Name = {0x73, 0x78, 0x31, 0x2E, 0x73, 0x68, 0x2E, 0xC9, 0xE7, 0xBB, 0xE1, 0xB1, 0xA3, 0xD5, 0xCF};
    bool named = false;
    for (const Node& n : card.nodes) named = named || (n.label == "DDF1" && n.dfName == ddf1Name);
    EXPECT_TRUE(named);

    // Every record of a file the map knows has the map's length.
    int checked = 0;
    for (const Node& n : card.nodes) {
        if (n.kind != Node::Kind::Tlv) continue;
        const std::string df = card.nodes[static_cast<std::size_t>(n.parent)].label;
        for (const auto& r : n.records) {
            SCOPED_TRACE(df + " " + n.label + " tag " + std::to_string(r.tag));
            const int length = sim::cardmap::recordLength(df, n.label, r.tag);
            ASSERT_GT(length, 0) << "a record the file map does not know";
            EXPECT_EQ(r.bytes.size(), static_cast<std::size_t>(length) + 2);
            EXPECT_EQ(r.bytes[1], length);
            ++checked;
        }
    }
    EXPECT_GT(checked, 90);
    for (const auto& [df, ef] : {std::pair{"DF02", "EF07"}, {"DF02", "EF16"}, {"DF04", "EF08"}, {"DF04", "EF15"}}) {
        SCOPED_TRACE(std::string(df) + " " + ef);
        const Node* rows = find(card, df, ef);
        ASSERT_NE(rows, nullptr);
        int total = 0;
        for (int f : sim::cardmap::rowLayout(df, ef)) total += f;
        EXPECT_EQ(rows->rowLength, static_cast<std::size_t>(total));
        EXPECT_FALSE(rows->records.empty());
    }

    // The holder's numbers are well formed.
    const Node* ef05 = find(card, "DDF1", "EF05");
    const Node* ef06 = find(card, "DDF1", "EF06");
    ASSERT_TRUE(ef05 && ef06);
    const Bytes number = record(*ef05, 0x07);
    EXPECT_EQ(std::string(number.begin() + 2, number.end()).size(), 9u);
    const Bytes ssn = record(*ef06, 0x08);
    const std::string id(ssn.begin() + 2, ssn.end());
    ASSERT_EQ(id.size(), 18u);
    const int weights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    int sum = 0;
    for (int i = 0; i < 17; ++i) sum += (id[static_cast<std::size_t>(i)] - '0') * weights[i];
    EXPECT_EQ(id[17], "10X98765432"[sum % 11]);
    const Bytes name = record(*ef06, 0x09);
    EXPECT_EQ(Bytes(name.begin() + 2, name.begin() + 8), (Bytes{0xB3, 0xCC, 0xD4, 0xB6, 0xD6, 0xDB})) << "程远舟";
    EXPECT_EQ(name.back(), 0x00) << "text is padded with zeros";

    // The PSAM files that the transactions read.
    const Image& psam = *set.psam;
    const Node* pub = find(psam, "MF", "0015");
    ASSERT_NE(pub, nullptr);
    EXPECT_EQ(pub->data.size(), 15u);
    const Node* terminal = find(psam, "MF", "0016");
    ASSERT_NE(terminal, nullptr);
    EXPECT_EQ(terminal->sfi, 0x16);
    EXPECT_EQ(terminal->data.size(), 6u);
    const Node* counter = find(psam, "DF01", "0019");
    ASSERT_NE(counter, nullptr);
    EXPECT_GE(counter->data.size(), 4u);
    const Node* keyIndex = find(psam, "DF01", "001C");
    ASSERT_NE(keyIndex, nullptr);
    EXPECT_EQ(keyIndex->sfi, 0x1C);

    // The purse, and the files read only after the PIN, in DF04.
    ASSERT_GE(card.purse.df, 0);
    EXPECT_EQ(card.nodes[static_cast<std::size_t>(card.purse.df)].label, "DF04");
    EXPECT_EQ(card.purse.balance, 123456u);
    EXPECT_EQ(card.purse.counter, 3u);
    for (const auto& [df, ef, pin] : {std::tuple{"DF04", "EF05", false}, {"DF04", "EF06", true},
                                     {"DF04", "EF08", true}, {"DF04", "EF15", false}, {"DDF1", "EF05", false}}) {
        ASSERT_NE(find(card, df, ef), nullptr);
        EXPECT_EQ(find(card, df, ef)->readPin, pin) << df << " " << ef;
    }
}

TEST(SampleImage, EveryPrefixParsesOrFailsCleanly) {
    // Cut anywhere, the loader must say what is wrong without reading past the
    // text (the sanitizers watch) and without accepting half a section silently.
    const std::string& text = sim::card::sampleImageText();
    for (std::size_t cut = 0; cut < text.size(); cut += 37) {
        ImageSet set;
        LoadError error;
        if (!sim::card::parseImage(text.substr(0, cut), set, error)) {
            EXPECT_FALSE(error.reason.empty()) << cut;
            EXPECT_FALSE(set.card) << cut;
        }
    }
}

struct BadImage {
    const char* label;
    std::string text;
    int line;
    const char* reason;  // a part of the reason
};

TEST(ImageErrors, NameTheLineAndTheReason) {
    const std::string head = "[card]\natr 3B 00\n";  // lines 1 and 2
    const BadImage cases[] = {
        {"statement before any section", "atr 3B 00\n", 1, "before any [card]"},
        {"unknown statement", head + "df DDF1 name \"x\"\nfoo bar\n", 4, "unknown statement 'foo'"},
        {"record before any file", head + "rec 07 \"A\"\n", 3, "before any ef"},
        {"text longer than the record", head + "df DDF1 name \"x\"\nef EF05 tlv\nrec 07 \"K7031582612\"\n", 5,
         "takes 9 bytes, the value has 11"},
        {"hex shorter than the record", head + "df DDF1 name \"x\"\nef EF05 tlv\nrec 05 2021\n", 5,
         "takes 4 bytes, the hex value has 2"},
        {"not hex", head + "df DDF1 name \"x\"\nef EF05 tlv\nrec 05 2021031G\n", 5, "'2021031G' is neither"},
        {"odd hex digits", "[card]\natr 3B 0\n", 2, "not hex"},
        {"unterminated text", head + "df DDF1 name \"sx1\n", 3, "closing quote"},
        {"record twice", head + "df DDF1 name \"x\"\nef EF05 tlv\nrec 02 \"3\"\nrec 02 \"3\"\n", 6, "appears twice"},
        {"unknown parent", head + "df DF01 in DDF1\n", 3, "no directory DDF1"},
        {"file without a kind", head + "ef EF05\n", 3, "wants a label and a kind"},
        {"file with a bad kind", head + "ef EF05 records\n", 3, "not 'records'"},
        {"text without a known length", head + "ef EF05 tlv\nrec 50 \"abc\"\n", 4, "give its length as 50/LEN"},
        {"row with too few fields", head + "df DDF1 name \"x\"\ndf DF04 in DDF1\nef EF15 rows\nrow 1 0101\n", 6,
         "has 2 fields, this one 1"},
        {"rows out of order", head + "df DDF1 name \"x\"\ndf DF04 in DDF1\nef EF15 rows\nrow 2 0101 \"1\"\n", 6,
         "the next is 1"},
        {"rows without a layout", head + "ef EF99 rows\n", 3, "need field lengths"},
        {"answer to reset shorter than T0 says", "[card]\natr 3B 69 00 00 80\n", 2, "announce 13 bytes"},
        {"answer to reset with a bad TS", "[card]\natr 3A 00\n", 2, "starts with 3B or 3F"},
        {"section without an answer to reset", "# a card\n[card]\ndf DDF1 name \"x\"\n", 2, "no atr"},
        {"composite without sub-items", head + "ef EF15 tlv\nrec 40 composite\nrec 2A 01\n", 4, "no sub-items"},
        {"composite of the wrong size",
         head + "df DDF1 name \"x\"\ndf DF01 in DDF1\nef EF15 tlv\nrec 40 composite\nsub 57 \"B02\"\nsub 58 000120\n", 6,
         "holds 10 bytes, it should hold 52"},
        {"sub-item outside a composite", head + "ef EF15 tlv\nsub 57 \"B02\"\n", 4, "after 'rec TAG composite'"},
        {"text GBK cannot hold", head + "ef EF05 tlv\nrec 50/4 \"\xF0\x9F\x98\x80\"\n", 4, "GBK cannot hold"},
        {"a section twice", head + "[card]\n", 3, "appears twice"},
        {"the same file twice", head + "ef 0015 binary\nef 0015 binary\n", 4, "already exists in MF"},
        {"binary data beyond its size", head + "ef 0015 binary 2\ndata 010203\n", 4, "at most 2 bytes"},
        {"a PIN of letters", head + "pin 12ab\n", 3, "decimal digits"},
        {"a bad PPS mode", head + "pps maybe\n", 3, "echo, refuse, mute"},
        {"a record longer than Le can ask", head + "ef EF05 tlv\nrec 50/255 \"a\"\n", 4, "at most 254 bytes"},
        {"nothing at all", "# only a comment\n", 0, "no [card] or [psam] section"},
        {"a derived key without an identification code", head + "df DDF1 name \"x\"\nkey 04 from 4812\n", 4,
         "card identification code"},
        {"a derived key of a master the PSAM lacks",
         "[card]\natr 3B 69 00 00 80 11 22 33 44 55 66 77 88\ndf DDF1 name \"x\"\nkey 04 from 4812\nkey 05 from 4899\nef EF05 tlv\nrec 01 " + std::string(32, '1') +
             "\n[psam]\natr 3B 00\ndf DF01\nkey 4812 " + std::string(32, '2') + "\n",
         5, "no 16-byte master key 4899"},
        {"a PSAM deriving keys", "[psam]\natr 3B 00\nkey 04 from 4812\n", 3, "only a card derives"},
        {"a master named by one byte", head + "key 04 from 48\n", 3, "two hex bytes"},
        {"a purse on a PSAM", "[psam]\natr 3B 00\npurse 100\n", 3, "only a card has a purse"},
        {"a second purse", head + "purse 100\ndf DF04\npurse 200\n", 5, "a second purse"},
        {"a balance beyond four bytes", head + "purse 4294967296\n", 3, "0 to 4294967295"},
        {"a balance in hex", head + "purse 1E240\n", 3, "balance in fen"},
        {"a counter beyond two bytes", head + "purse 100 counter 65536\n", 3, "counter is 0 to 65535"},
        {"a purse without its balance", head + "purse counter 3\n", 3, "balance in fen"},
    };
    for (const BadImage& c : cases) {
        SCOPED_TRACE(c.label);
        ImageSet set;
        LoadError error;
        ASSERT_FALSE(sim::card::parseImage(c.text, set, error));
        EXPECT_EQ(error.line, c.line) << error.message();
        EXPECT_NE(error.reason.find(c.reason), std::string::npos) << error.reason;
        EXPECT_FALSE(set.card);
        if (c.line > 0) {
            EXPECT_EQ(error.message().rfind("line " + std::to_string(c.line) + ": ", 0), 0u);
        }
    }
}

TEST(ImageFormat, ExplicitLengthsLayoutsAndOptions) {
    const std::string text =
        "\xEF\xBB\xBF# a card of our own\n"
        "[card]\r\n"
        "atr 3B 9F 96 80 1F C6 80 31 E0 73 FE 21 1B 64 41 00 00 00 82 90 00 3C\n"
        "pps refuse\n"
        "pin 4321 tries 5\n"
        "df APP name A0000000031010 fid 7F10   # by name and by id\n"
        "key 01 00112233445566778899AABBCCDDEEFF\n"
        "ef EF01 sfi 01 tlv write-key 01\n"
        "rec 5A/6 \"ab\\\"c\" # quote inside\n"
        "rec 5F20 \n"  // not a tag
        ;
    ImageSet set;
    LoadError error;
    ASSERT_FALSE(sim::card::parseImage(text, set, error));
    EXPECT_EQ(error.line, 10) << error.message();

    const std::string good =
        "[card]\n"
        "atr 3B 9F 96 80 1F C6 80 31 E0 73 FE 21 1B 64 41 00 00 00 82 90 00 3C\n"
        "pps answer FF 10 11 FE\n"
        "pin 4321 tries 5\n"
        "df APP name A0000000031010 fid 7F10\n"
        "key 01 00112233445566778899AABBCCDDEEFF\n"
        "ef EF01 sfi 01 tlv write-key 01\n"
        "rec 5A/6 \"ab\\\"c\"\n"
        "rec 5B 0102 03\n"
        "rec 5C composite\n"
        "sub 01/2 \"x\"\n"
        "sub 02 AABB\n"
        "ef 1234 fid 0002 rows 2 3\n"
        "row 1 0102 \"z\"\n"
        "ef CAFE binary 8 read-pin\n"
        "data \"ab\" 01\n"
        "data 02\n"
        "purse 4294967295 counter 65535\n";
    ASSERT_TRUE(sim::card::parseImage(good, set, error)) << error.message();
    const Image& card = *set.card;
    EXPECT_EQ(card.pps, sim::card::Pps::Answer);
    EXPECT_EQ(card.ppsAnswer, (Bytes{0xFF, 0x10, 0x11, 0xFE}));
    EXPECT_EQ(card.pin, "4321");
    EXPECT_EQ(card.pinTries, 5);
    std::uint8_t ta1 = 0;
    ASSERT_TRUE(sim::card::atrTa1(card.atr, ta1));
    EXPECT_EQ(ta1, 0x96);
    const Node* app = nullptr;
    for (const Node& n : card.nodes)
        if (n.label == "APP") app = &n;
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->fid, 0x7F10);
    EXPECT_EQ(app->dfName, (Bytes{0xA0, 0x00, 0x00, 0x00, 0x03, 0x10, 0x10}));
    EXPECT_EQ(app->keys.at(0x01).size(), 16u);
    const Node* ef01 = find(card, "APP", "EF01");
    ASSERT_NE(ef01, nullptr);
    EXPECT_EQ(ef01->writeKey, 0x01);
    EXPECT_EQ(record(*ef01, 0x5A), (Bytes{0x5A, 6, 'a', 'b', '"', 'c', 0, 0}));
    EXPECT_EQ(record(*ef01, 0x5B), (Bytes{0x5B, 3, 1, 2, 3}));
    EXPECT_EQ(record(*ef01, 0x5C), (Bytes{0x5C, 8, 0x01, 2, 'x', 0, 0x02, 2, 0xAA, 0xBB}));
    const Node* rows = find(card, "APP", "1234");
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->fid, 0x0002);
    EXPECT_EQ(rows->sfi, 0x02);
    ASSERT_EQ(rows->records.size(), 1u);
    EXPECT_EQ(rows->records[0].bytes, (Bytes{0x01, 0x02, 'z', 0, 0}));
    const Node* bin = find(card, "APP", "CAFE");
    ASSERT_NE(bin, nullptr);
    EXPECT_EQ(bin->data, (Bytes{'a', 'b', 0x01, 0x02, 0, 0, 0, 0}));
    EXPECT_EQ(bin->sfi, 0) << "FE is no short file identifier";
    EXPECT_TRUE(bin->readPin);
    EXPECT_FALSE(ef01->readPin);
    EXPECT_EQ(card.nodes[static_cast<std::size_t>(card.purse.df)].label, "APP") << "the directory declared last";
    EXPECT_EQ(card.purse.balance, 4294967295u);
    EXPECT_EQ(card.purse.counter, 65535u);
    EXPECT_FALSE(set.psam);
}

TEST(ImageFiles, LoadIntoTheReaderOrLeaveItAlone) {
    const std::string path = testing::TempDir() + "qx-image-test.card";
    {
        std::ofstream out(path);
        out << "[card]\natr 3B 02 41 42\ndf DDF1 name \"sx1.sh.社会保障\"\nef EF05 tlv\nrec 07 \"Z00000001\"\n";
    }
    sim::ReaderSim sim;
    std::string error;
    ASSERT_TRUE(sim.loadImageFile(path, error)) << error;
    EXPECT_EQ(powerOn(sim, sim::kUserSlot).data, (Bytes{0x3B, 0x02, 0x41, 0x42}));
    EXPECT_EQ(powerOn(sim, sim::kSam1Slot).data.size(), 16u) << "the PSAM was not in the file: it stays";

    {
        std::ofstream out(path);
        out << "[card]\natr 3B 00\nef EF05 tlv\nrec 07 \"Z0000000123\"\n";
    }
    EXPECT_FALSE(sim.loadImageFile(path, error));
    EXPECT_EQ(error.rfind("line 4: ", 0), 0u) << error;
    EXPECT_EQ(powerOn(sim, sim::kUserSlot).data, (Bytes{0x3B, 0x02, 0x41, 0x42})) << "a bad image changes nothing";
    std::remove(path.c_str());

    EXPECT_FALSE(sim.loadImageFile(path, error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
}

}  // namespace

// A card's derived key is K2 of the key scheme from its own ATR tail and
// identification code; a card alone takes the masters of the sample PSAM.
TEST(ImageKeys, DerivedKeysFollowTheSchemeAndTheCardsOwnData) {
    const std::string card =
        "[card]\natr 3B 69 00 00 80 11 22 33 44 55 66 77 88\ndf DDF1 name \"x\"\nkey 04 from 4812\n"
        "key 07 00112233445566778899AABBCCDDEEFF\nef EF05 tlv\nrec 01 6A0B1C00 00000000 00000000 00000000\n";
    ImageSet set;
    LoadError error;
    ASSERT_TRUE(sim::card::parseImage(card, set, error)) << error.message();
    const auto& ddf1 = set.card->nodes[1];
    ASSERT_EQ(ddf1.label, "DDF1");
    sim::keys::Key master{};
    ASSERT_TRUE(sim::keys::masterKey(0x4812, master));
    const sim::keys::Block tail = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    const std::uint8_t id[3] = {0x6A, 0x0B, 0x1C};
    const sim::keys::Key k2 = sim::keys::cardKey(master, tail, sim::keys::idBlock(id));
    EXPECT_EQ(ddf1.keys.at(0x04), Bytes(k2.begin(), k2.end()));
    EXPECT_EQ(ddf1.keys.at(0x07).size(), 16u) << "a literal key is kept as given";
}

