// The sample social security card and PSAM behind the reader's contact
// slots: APDUs in 0x72 frames, answers with ISO status words.
#include <gtest/gtest.h>

#include <random>

#include "sim/cards.h"
#include "sim/commands.h"
#include "sim/reader_sim.h"
#include "sim/tests/host.h"

using namespace simtest;

namespace {

constexpr std::uint8_t kCard = sim::kUserSlot;
constexpr std::uint8_t kPsam = sim::kSam1Slot;

const Bytes kSelectDdf1 = {0x00, 0xA4, 0x04, 0x00, 0x0F, 0x73, 0x78, 0x31, 0x2E, 0x73, 0x68, 0x2E,
                           0xC9, 0xE7, 0xBB, 0xE1, 0xB1, 0xA3, 0xD5, 0xCF};

Bytes selectId(std::uint8_t hi, std::uint8_t lo, std::uint8_t p1 = 0x00) { return {0x00, 0xA4, p1, 0x00, 0x02, hi, lo}; }
Bytes readTag(std::uint8_t tag, std::uint8_t le) { return {0x00, 0xB2, tag, 0x00, le}; }
Bytes readRow(std::uint8_t n, std::uint8_t le) { return {0x00, 0xB2, n, 0x04, le}; }

Bytes cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
Bytes text(const std::string& s) { return {s.begin(), s.end()}; }
const Bytes kOk = {0x90, 0x00};
const Bytes kVerify = {0x00, 0x20, 0x00, 0x00, 0x03, 0x12, 0x34, 0x56};  // the sample card's PIN

struct ApduCase {
    const char* label;
    std::vector<Bytes> before;  // sent first, after a fresh power-on
    Bytes apdu;
    Bytes expected;  // the whole response, status words included
};

class SocialSecurityCard : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(powerOn(sim, kCard).status, 0x00); }

    Bytes exchange(const Bytes& apdu, std::uint8_t slot = kCard) {
        const HostReply r = transmit(sim, slot, apdu);
        EXPECT_EQ(r.status, 0x00);
        return r.data;
    }

    void runTable(const std::vector<ApduCase>& cases, std::uint8_t slot) {
        for (const ApduCase& c : cases) {
            SCOPED_TRACE(c.label);
            ASSERT_EQ(powerOn(sim, slot).status, 0x00);
            for (const Bytes& b : c.before) exchange(b, slot);
            EXPECT_EQ(exchange(c.apdu, slot), c.expected);
        }
    }

    sim::ReaderSim sim;
};

TEST_F(SocialSecurityCard, SelectsAndReadsAsTheTransactionsDo) {
    const Bytes fciDdf1 = cat({0x6F, 0x11, 0x84, 0x0F}, Bytes(kSelectDdf1.begin() + 5, kSelectDdf1.end()));
    const Bytes cardId = {0x01, 0x10, 0x61, 0x01, 0x00, 0x00, 0xD1, 0x56, 0x00, 0x00,
                          0x05, 0x86, 0x32, 0x10, 0x45, 0x27, 0x90, 0x13};
    Bytes name = {0x09, 0x1E, 0xB3, 0xCC, 0xD4, 0xB6, 0xD6, 0xDB};
    name.resize(32, 0x00);
    const std::vector<Bytes> inEf05 = {kSelectDdf1, selectId(0xEF, 0x05)};
    const std::vector<ApduCase> cases = {
        {"DDF1 by name waits with its FCI", {}, kSelectDdf1, {0x61, 0x13}},
        {"GET RESPONSE hands the FCI out", {kSelectDdf1}, {0x00, 0xC0, 0x00, 0x00, 0x13}, cat(fciDdf1, kOk)},
        {"GET RESPONSE for fewer leaves the rest", {kSelectDdf1}, {0x00, 0xC0, 0x00, 0x00, 0x04},
         {0x6F, 0x11, 0x84, 0x0F, 0x61, 0x0F}},
        {"GET RESPONSE for more is told the length", {kSelectDdf1}, {0x00, 0xC0, 0x00, 0x00, 0x20}, {0x6C, 0x13}},
        {"GET RESPONSE not right after the select", {kSelectDdf1, selectId(0xEF, 0x05)},
         {0x00, 0xC0, 0x00, 0x00, 0x13}, {0x69, 0x85}},
        {"an unknown DF name", {}, {0x00, 0xA4, 0x04, 0x00, 0x03, 0x73, 0x78, 0x32}, {0x6A, 0x82}},
        {"EF05 in DDF1", {kSelectDdf1}, selectId(0xEF, 0x05), kOk},
        {"EF06 with P1 02", {kSelectDdf1}, selectId(0xEF, 0x06, 0x02), kOk},
        {"a file that is not there", {kSelectDdf1}, selectId(0xEF, 0x99), {0x6A, 0x82}},
        {"DF01 by id waits with its FCI", {kSelectDdf1}, selectId(0xDF, 0x01), {0x61, 0x06}},
        {"DF04 from inside DF01", {kSelectDdf1, selectId(0xDF, 0x01)}, selectId(0xDF, 0x04), {0x61, 0x06}},
        {"P1 02 selects no directory", {kSelectDdf1}, selectId(0xDF, 0x01, 0x02), {0x6A, 0x82}},
        {"the MF", {kSelectDdf1}, selectId(0x3F, 0x00), {0x61, 0x06}},
        {"DDF1's files are not in the MF", {}, selectId(0xEF, 0x05), {0x6A, 0x82}},
        {"select with P2 0C", {}, {0x00, 0xA4, 0x00, 0x0C, 0x02, 0x3F, 0x00}, {0x6A, 0x86}},
        {"select with P1 01", {}, {0x00, 0xA4, 0x01, 0x00, 0x02, 0xDF, 0x01}, {0x6A, 0x86}},
        {"select by id with one byte", {}, {0x00, 0xA4, 0x00, 0x00, 0x01, 0x3F}, {0x67, 0x00}},

        {"card identification code", inEf05, readTag(0x01, 0x12), cat(cardId, kOk)},
        {"card number", inEf05, readTag(0x07, 0x0B), cat(cat({0x07, 0x09}, text("K70315826")), kOk)},
        {"Le one short", inEf05, readTag(0x07, 0x0A), {0x6C, 0x0B}},
        {"Le 00", inEf05, readTag(0x07, 0x00), {0x6C, 0x0B}},
        {"no Le at all", inEf05, {0x00, 0xB2, 0x07, 0x00}, {0x6C, 0x0B}},
        {"a tag the file lacks", inEf05, readTag(0x50, 0x03), {0x6A, 0x83}},
        {"record 4 by number, as the PIN check reads it", inEf05, readRow(0x04, 0x0E),
         cat({0x04, 0x0C, 0x61, 0x01, 0x00, 0x00, 0x00, 0x00, 0x20, 0x18, 0x03, 0x00, 0x00, 0x01}, kOk)},
        {"record 8 of 7", inEf05, readRow(0x08, 0x03), {0x6A, 0x83}},
        {"record number 0", inEf05, readRow(0x00, 0x03), {0x6A, 0x86}},
        {"a read mode the card lacks", inEf05, {0x00, 0xB2, 0x07, 0x05, 0x0B}, {0x6A, 0x86}},
        {"the name, zero-padded GBK", {kSelectDdf1, selectId(0xEF, 0x06)}, readTag(0x09, 0x20), cat(name, kOk)},
        {"by short file identifier, no select", {kSelectDdf1}, {0x00, 0xB2, 0x07, 0x28, 0x0B},
         cat(cat({0x07, 0x09}, text("K70315826")), kOk)},
        {"a short file identifier not there", {kSelectDdf1}, {0x00, 0xB2, 0x07, 0xF8, 0x0B}, {0x6A, 0x82}},
        {"read record with no file selected", {kSelectDdf1}, readTag(0x07, 0x0B), {0x69, 0x86}},
        {"read binary of a record file", inEf05, {0x00, 0xB0, 0x00, 0x00, 0x04}, {0x69, 0x81}},

        {"a composite record", {kSelectDdf1, selectId(0xDF, 0x02), selectId(0xEF, 0x15)}, readTag(0x99, 0x12),
         cat({0x99, 0x10, 0x10, 0x03, '3', '1', '0', 0x11, 0x04, 0x20, 0x18, 0x03, 0x01, 0x12, 0x03, 0x00, 0x00, 0x01},
             kOk)},
        {"a row", {kSelectDdf1, selectId(0xDF, 0x04), selectId(0xEF, 0x15)}, readRow(0x01, 0x03),
         cat({0x01, 0x01, '1'}, kOk)},
        {"a row past the last", {kSelectDdf1, selectId(0xDF, 0x04), kVerify, selectId(0xEF, 0x08)},
         readRow(0x04, 0x1C), {0x6A, 0x83}},
        {"a file read only after the PIN", {kSelectDdf1, selectId(0xDF, 0x04), selectId(0xEF, 0x08)},
         readRow(0x01, 0x1C), {0x69, 0x82}},
        {"the PIN verified in another directory", {kSelectDdf1, kVerify, selectId(0xDF, 0x04), selectId(0xEF, 0x06)},
         readTag(0x90, 0x03), {0x69, 0x82}},
        {"the PIN verified in the file's directory", {kSelectDdf1, selectId(0xDF, 0x04), kVerify, selectId(0xEF, 0x06)},
         readTag(0x90, 0x03), cat({0x90, 0x01, '1'}, kOk)},
        {"a row by tag", {kSelectDdf1, selectId(0xDF, 0x04), selectId(0xEF, 0x15)}, readTag(0x01, 0x03), {0x6A, 0x83}},

        {"an instruction the card lacks", {}, {0x00, 0xCA, 0x00, 0x00, 0x00}, {0x6D, 0x00}},
        {"its own class, an unknown instruction", {}, {0x80, 0xCA, 0x00, 0x00, 0x00}, {0x6D, 0x00}},
        {"a class the card does not know", {}, {0xA0, 0xA4, 0x00, 0x00, 0x02, 0x3F, 0x00}, {0x6E, 0x00}},
        {"three bytes", {}, {0x00, 0xA4, 0x04}, {0x67, 0x00}},
        {"Lc longer than the data", {}, {0x00, 0xA4, 0x04, 0x00, 0x0F, 0x73, 0x78}, {0x67, 0x00}},
        {"extended length", {}, {0x00, 0xA4, 0x04, 0x00, 0x00, 0x00, 0x02, 0x3F, 0x00}, {0x67, 0x00}},
    };
    runTable(cases, kCard);
}

TEST_F(SocialSecurityCard, SelectingAnEfKeepsTheDirectoryAndResetClearsIt) {
    sim::card::Card* card = sim.card(kCard);
    ASSERT_NE(card, nullptr);
    exchange(kSelectDdf1);
    exchange(selectId(0xDF, 0x03));
    EXPECT_EQ(exchange(selectId(0xEF, 0x17)), kOk);
    EXPECT_EQ(card->currentDf(), "DF03");
    EXPECT_EQ(card->currentEf(), "EF17");
    EXPECT_EQ(exchange(selectId(0xEF, 0x05)), kOk) << "a sibling EF of the same directory";
    EXPECT_EQ(card->currentDf(), "DF03");
    EXPECT_EQ(exchange(selectId(0xEF, 0x99)), (Bytes{0x6A, 0x82}));
    EXPECT_EQ(card->currentEf(), "EF05") << "a failed select changes nothing";
    powerOn(sim, kCard, false);
    EXPECT_EQ(card->currentDf(), "MF");
    EXPECT_EQ(card->currentEf(), "");
    EXPECT_EQ(exchange(readTag(0x61, 0x05)), (Bytes{0x69, 0x86}));
}

TEST_F(SocialSecurityCard, PinTriesCountDownAndACorrectPinRestoresThem) {
    auto* card = dynamic_cast<sim::card::SocialSecurityCard*>(sim.card(kCard));
    ASSERT_NE(card, nullptr);
    const Bytes right = {0x00, 0x20, 0x00, 0x00, 0x03, 0x12, 0x34, 0x56};
    const Bytes wrong = {0x00, 0x20, 0x00, 0x00, 0x03, 0x12, 0x34, 0x57};
    const Bytes ask = {0x00, 0x20, 0x00, 0x00};
    EXPECT_EQ(exchange(ask), (Bytes{0x63, 0xC3}));
    EXPECT_EQ(exchange(wrong), (Bytes{0x63, 0xC2}));
    EXPECT_FALSE(card->pinVerified());
    EXPECT_EQ(exchange({0x00, 0x20, 0x00, 0x00, 0x02, 0x12, 0x34}), (Bytes{0x63, 0xC1})) << "four digits are not six";
    EXPECT_EQ(exchange(right), kOk);
    EXPECT_TRUE(card->pinVerified());
    EXPECT_EQ(exchange(ask), (Bytes{0x63, 0xC3}));
    powerOn(sim, kCard);
    EXPECT_FALSE(card->pinVerified()) << "a reset forgets the verification";

    EXPECT_EQ(exchange(wrong), (Bytes{0x63, 0xC2}));
    EXPECT_EQ(exchange(wrong), (Bytes{0x63, 0xC1}));
    EXPECT_EQ(exchange(wrong), (Bytes{0x69, 0x83}));
    EXPECT_EQ(exchange(right), (Bytes{0x69, 0x83})) << "blocked stays blocked";
    // Taken out and put back, the card still remembers.
    sim.removeCard();
    ASSERT_TRUE(sim.insertCard());
    powerOn(sim, kCard);
    EXPECT_EQ(exchange(right), (Bytes{0x69, 0x83}));
    EXPECT_EQ(exchange({0x00, 0x20, 0x01, 0x00, 0x03, 0x12, 0x34, 0x56}), (Bytes{0x6A, 0x86}));
}

TEST_F(SocialSecurityCard, ChallengesAreFreshBytes) {
    const Bytes a = exchange({0x00, 0x84, 0x00, 0x00, 0x08});
    const Bytes b = exchange({0x00, 0x84, 0x00, 0x00, 0x08});
    ASSERT_EQ(a.size(), 10u);
    EXPECT_EQ(Bytes(a.end() - 2, a.end()), kOk);
    EXPECT_NE(a, b);
    EXPECT_EQ(exchange({0x00, 0x84, 0x00, 0x00, 0x04}).size(), 6u);
    EXPECT_EQ(exchange({0x00, 0x84, 0x00, 0x00, 0x05}), (Bytes{0x67, 0x00}));
}

TEST_F(SocialSecurityCard, AnyBytesGetAStatusWord) {
    // Whatever arrives, the card answers with at least its status words.
    std::mt19937 random(7);
    for (int i = 0; i < 3000; ++i) {
        Bytes apdu(random() % 24);
        for (auto& b : apdu) b = static_cast<std::uint8_t>(random());
        if (i % 3 == 0 && apdu.size() >= 2) apdu[0] = 0x00, apdu[1] = "\xA4\xB2\xB0\xC0\x20\x84"[random() % 6];
        if (!apdu.empty() && apdu[0] == 0xFF) apdu[0] = 0x00;  // not a PPS request after a reset
        const Bytes r = sim.card(kCard)->transmit(apdu);
        ASSERT_GE(r.size(), 2u);
        if (r.size() > 2) {
            EXPECT_TRUE(r[r.size() - 2] == 0x90 || r[r.size() - 2] == 0x61);
        }
    }
}

TEST(Psam, HoldsTheFilesTheTransactionsRead) {
    sim::ReaderSim sim;
    const HostReply atr = powerOn(sim, kPsam);
    EXPECT_EQ(atr.status, 0x00);
    EXPECT_EQ(atr.data.size(), 16u);
    auto x = [&](const Bytes& apdu) { return transmit(sim, kPsam, apdu).data; };
    // Public data after power-on, without selecting the MF first.
    EXPECT_EQ(x(selectId(0x00, 0x15)), kOk);
    const Bytes pub = x({0x00, 0xB0, 0x00, 0x00, 0x0F});
    ASSERT_EQ(pub.size(), 17u);
    EXPECT_EQ(Bytes(pub.begin(), pub.begin() + 10), (Bytes{0x61, 0x01, 0x00, 0x00, 0x24, 0x05, 0x00, 0x00, 0x01, 0x07}));
    EXPECT_EQ(x({0x00, 0xB0, 0x00, 0x0A, 0x02}), (Bytes{0x01, 0x02, 0x90, 0x00})) << "from an offset";
    EXPECT_EQ(x({0x00, 0xB0, 0x00, 0x00, 0x10}), (Bytes{0x6C, 0x0F}));
    EXPECT_EQ(x({0x00, 0xB0, 0x00, 0x0F, 0x01}), (Bytes{0x6B, 0x00}));
    // The debit preparation's sequence.
    EXPECT_EQ(x(selectId(0x3F, 0x00)), (Bytes{0x61, 0x06}));
    EXPECT_EQ(x({0x00, 0xB0, 0x96, 0x00, 0x06}), (Bytes{0x61, 0x01, 0x03, 0x00, 0x00, 0x27, 0x90, 0x00}));
    EXPECT_EQ(x(selectId(0xDF, 0x01)), (Bytes{0x61, 0x06}));
    EXPECT_EQ(x({0x00, 0xB0, 0x9C, 0x00, 0x01}), (Bytes{0x01, 0x90, 0x00}));
    EXPECT_EQ(x(selectId(0x00, 0x19)), kOk);
    EXPECT_EQ(x({0x00, 0xB0, 0x00, 0x00, 0x04}), (Bytes{0x00, 0x00, 0x00, 0x2A, 0x90, 0x00}));
    EXPECT_EQ(x({0x00, 0xB0, 0x96, 0x00, 0x06}), (Bytes{0x6A, 0x82})) << "the terminal number is in the MF";
    EXPECT_EQ(x({0x00, 0xB0, 0xF6, 0x00, 0x06}), (Bytes{0x6A, 0x86})) << "bits 7 and 6 of P1 must be clear";
    // The key commands are the PSAM's own class (sim/tests/keys_test.cpp).
    EXPECT_EQ(x({0xBF, 0xDE, 0x48, 0x12, 0x01, 0x00}), (Bytes{0x67, 0x00}));
    EXPECT_EQ(x({0xBF, 0xCA, 0x00, 0x00, 0x00}), (Bytes{0x6D, 0x00}));
    EXPECT_EQ(x({0x00, 0x20, 0x00, 0x00, 0x03, 0x12, 0x34, 0x56}), (Bytes{0x6D, 0x00})) << "no PIN on a PSAM";
    EXPECT_EQ(x({0x84, 0x24, 0x00, 0x00, 0x04, 1, 2, 3, 4}), (Bytes{0x6E, 0x00}));
}

TEST(Slots, EmptyAndUnpoweredSlotsAreRefusedByTheReader) {
    sim::ReaderSim sim;
    const Bytes select = {0x00, 0xA4, 0x00, 0x00, 0x02, 0x3F, 0x00};
    EXPECT_EQ(transmit(sim, kCard, select).status, sim::kStatusCardOff) << "in the slot, not powered";
    EXPECT_EQ(transmit(sim, 0x11, select).status, sim::kStatusNoCard) << "the second slot is empty";
    EXPECT_EQ(powerOn(sim, 0x11).status, sim::kStatusNoCard);
    EXPECT_EQ(powerOn(sim, 0x11, false).status, sim::kStatusNoCard);
    EXPECT_EQ(powerOn(sim, 0x00).status, sim::kStatusNoCard) << "no such slot";

    sim.removeCard();
    HostReply r = powerOn(sim, kCard);
    EXPECT_NE(r.status, 0x00);
    EXPECT_TRUE(r.data.empty());
    EXPECT_NE(powerOn(sim, kCard, false).status, 0x00);
    EXPECT_EQ(transmit(sim, kCard, select).status, sim::kStatusNoCard);
    EXPECT_FALSE(sim.slot(kCard).present);

    ASSERT_TRUE(sim.insertCard());
    EXPECT_TRUE(sim.slot(kCard).present);
    EXPECT_FALSE(sim.slot(kCard).powered);
    r = powerOn(sim, kCard, false);  // a warm reset activates an unpowered card
    EXPECT_EQ(r.status, 0x00);
    EXPECT_EQ(r.data.size(), 13u);
    EXPECT_TRUE(sim.slot(kCard).powered);
    EXPECT_EQ(transmit(sim, kCard, select).data, (Bytes{0x61, 0x06}));
    // Power-off: 0x73 with length field 1.
    send(sim, frame({0x73, kCard}, 1));
    EXPECT_EQ(fetchLong(sim).status, 0x00);
    EXPECT_FALSE(sim.slot(kCard).powered);
    EXPECT_EQ(transmit(sim, kCard, select).status, sim::kStatusCardOff);
    EXPECT_FALSE(sim.insertCard(0x11)) << "nothing to put into the second slot";
}

TEST(Slots, PowerOnAnswersTheAtrInShortFormAndZpreCodesReachTheSameSlot) {
    sim::ReaderSim sim;
    const HostReply card = powerOn(sim, kCard);
    EXPECT_EQ(card.reports[0][4], 13);
    EXPECT_EQ(card.data, (Bytes{0x3B, 0x69, 0x00, 0x00, 0x80, 0x56, 0x4D, 0x53, 0x53, 0x43, 0x33, 0x30, 0x31}));
    EXPECT_EQ(powerOn(sim, 0x8D).data, powerOn(sim, kPsam).data) << "bit 7 of the Zpre slot code";
    sim.card(kCard)->setAnswerToReset({0x3B, 0x00});
    EXPECT_EQ(powerOn(sim, kCard).data, (Bytes{0x3B, 0x00}));
    // The contact information record: slot code, state, TA1 for each slot.
    send(sim, frame({0x7F}));
    const HostReply info = fetchLong(sim);
    ASSERT_EQ(info.data.size(), 30u);
    EXPECT_EQ(info.fetches, 2);
    EXPECT_EQ(Bytes(info.data.begin(), info.data.begin() + 9), (Bytes{0x0C, 2, 0x11, 0x11, 0, 0x11, 0x0D, 2, 0x11}));
}

// A card whose answer to reset announces TA1 = 0x18 (F 372, D 12).
class Pps : public ::testing::Test {
protected:
    void SetUp() override {
        sim.card(kCard)->setAnswerToReset({0x3B, 0x99, 0x18, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9});
        ASSERT_EQ(powerOn(sim, kCard).status, 0x00);
    }
    sim::ReaderSim sim;
    const Bytes request = {0xFF, 0x10, 0x18, 0x18 ^ 0xEF};
};

TEST_F(Pps, EchoedRequestSetsTheRate) {
    EXPECT_EQ(transmit(sim, kCard, request).data, request);
    EXPECT_EQ(sim.slot(kCard).ta1, 0x18);
    // After the first exchange FF is a class byte like any other.
    EXPECT_EQ(transmit(sim, kCard, request).data, (Bytes{0x6E, 0x00}));
    // 0x7A, no reply read by the host: the slot takes the TA1 it is given.
    send(sim, frame({0x7A, kCard, 0x00, 0x96}));
    EXPECT_EQ(sim.slot(kCard).ta1, 0x96);
    powerOn(sim, kCard);
    EXPECT_EQ(sim.slot(kCard).ta1, 0x11) << "reset goes back to the default rate";
}

TEST_F(Pps, RefusalsAsCardsGiveThem) {
    sim.card(kCard)->setPps(sim::card::Pps::Refuse);
    EXPECT_EQ(transmit(sim, kCard, request).data, (Bytes{0xFF, 0x00, 0xFF}));
    EXPECT_EQ(sim.slot(kCard).ta1, 0x11);

    sim.card(kCard)->setPps(sim::card::Pps::Answer, {0x12, 0x34});
    powerOn(sim, kCard);
    EXPECT_EQ(transmit(sim, kCard, request).data, (Bytes{0x12, 0x34}));

    sim.card(kCard)->setPps(sim::card::Pps::Mute);
    powerOn(sim, kCard);
    EXPECT_EQ(transmit(sim, kCard, request).status, sim::kStatusCardMute);
    EXPECT_FALSE(sim.slot(kCard).powered) << "a mute card is switched off";

    // A request with a wrong check byte gets no answer even from a willing card.
    sim.card(kCard)->setPps(sim::card::Pps::Echo);
    powerOn(sim, kCard);
    EXPECT_EQ(transmit(sim, kCard, {0xFF, 0x10, 0x18, 0x00}).status, sim::kStatusCardMute);
}

}  // namespace
