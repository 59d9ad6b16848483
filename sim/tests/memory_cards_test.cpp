// The memory card models on their own: what each card refuses, how its
// counters run down, and the control lines that put them in the slot.
#include <gtest/gtest.h>

#include "sim/control.h"
#include "sim/memory_cards.h"
#include "sim/reader_sim.h"

namespace {

using sim::memory::Bytes;
using sim::memory::Outcome;

TEST(MemoryCardModels, ProtectedCardsLockAfterTheirAttempts) {
    struct Case {
        const char* label;
        std::unique_ptr<sim::memory::ProtectedCard> card;
        Bytes code;
        int attempts;
    };
    Case cases[] = {
        {"4442", std::make_unique<sim::memory::Sle4442>(), {0xFF, 0xFF, 0xFF}, 3},
        {"4428", std::make_unique<sim::memory::Sle4428>(), {0xFF, 0xFF}, 8},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto& card = *c.card;
        card.powerOn();
        Bytes wrong(c.code.size(), 0x00);
        for (int left = c.attempts - 1; left > 0; --left) {
            EXPECT_EQ(card.verify(wrong), Outcome::WrongCode);
            EXPECT_EQ(card.attemptsLeft(), left);
        }
        EXPECT_EQ(card.verify(c.code), Outcome::Done);
        EXPECT_EQ(card.attemptsLeft(), c.attempts);
        for (int i = 0; i < c.attempts - 1; ++i) card.verify(wrong);
        EXPECT_EQ(card.verify(wrong), Outcome::Locked) << "the last attempt";
        EXPECT_EQ(card.errorCounter(), 0);
        EXPECT_EQ(card.verify(c.code), Outcome::Locked);
        EXPECT_EQ(card.write(100, {1}), Outcome::NotAllowed);
        Bytes out;
        EXPECT_EQ(card.read(0, 4, out), Outcome::Done) << "reads stay free";
        EXPECT_EQ(card.read(static_cast<int>(card.memory().size()) - 1, 2, out), Outcome::OutOfCard);
    }
}

TEST(MemoryCardModels, ProtectionOf4442NeedsMatchingDataAndCoversThe32FirstBytes) {
    sim::memory::Sle4442 card;
    card.powerOn();
    EXPECT_EQ(card.protect(4, {0xFF}), Outcome::NotAllowed) << "no code presented";
    ASSERT_EQ(card.verify({0xFF, 0xFF, 0xFF}), Outcome::Done);
    EXPECT_EQ(card.protect(31, {0xFF, 0xFF}), Outcome::OutOfCard) << "past the 32 protected bytes";
    EXPECT_EQ(card.protect(4, {0x00}), Outcome::NotAllowed) << "the byte holds FF";
    EXPECT_EQ(card.protect(4, {0xFF}), Outcome::Done);
    EXPECT_EQ(card.protectionMap(), (Bytes{0xE0, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(card.write(3, {0x00, 0x00}), Outcome::NotAllowed) << "a write touching a protected byte";
    EXPECT_EQ(card.write(40, {0x00}), Outcome::Done) << "beyond the protected part";
    ASSERT_EQ(card.change({1, 2, 3}), Outcome::Done);
    card.powerOn();
    EXPECT_EQ(card.write(40, {0x01}), Outcome::NotAllowed) << "a power-on forgets the code";
    EXPECT_EQ(card.verify({1, 2, 3}), Outcome::Done);
}

TEST(MemoryCardModels, ZoneCardsInUserModeFollowTheirFlags) {
    sim::memory::At102 card;
    card.powerOn();
    ASSERT_EQ(card.verify(0, {0xF0, 0xF0}), Outcome::Done);
    EXPECT_EQ(card.write(12, {0x00}), Outcome::Done) << "issuer mode: even the counter";
    ASSERT_EQ(card.write(12, {0xFF}), Outcome::Done);
    ASSERT_EQ(card.personalise(), Outcome::Done);
    EXPECT_EQ(card.write(12, {0x00}), Outcome::NotAllowed) << "counters are the card's";
    EXPECT_EQ(card.write(2, {0x00}), Outcome::NotAllowed) << "the issuer zone";
    // Flag bytes only lose bits.
    EXPECT_EQ(card.write(22, {0xF0}), Outcome::Done);
    EXPECT_EQ(card.write(22, {0xFF}), Outcome::NotAllowed);
    Bytes out;
    EXPECT_EQ(card.read(23, 1, out), Outcome::Done) << "the code is presented";
    card.powerOn();
    EXPECT_EQ(card.read(23, 1, out), Outcome::NotAllowed) << "zone 1 no longer read freely";
    EXPECT_EQ(card.read(22, 1, out), Outcome::Done) << "its flag byte is";
    EXPECT_EQ(card.read(10, 2, out), Outcome::Done);
    EXPECT_EQ(out, (Bytes{0xFF, 0xFF})) << "the code reads as FF";
    // Zone 2's erase key: each presentation takes one of 128 bits, then none.
    for (int i = 0; i < 128; ++i) ASSERT_EQ(card.verifyEraseKey(2, {0xE2, 0xE2}), Outcome::Done) << i;
    EXPECT_EQ(card.verifyEraseKey(2, {0xE2, 0xE2}), Outcome::Locked);
    EXPECT_EQ(card.verifyEraseKey(3, {0xE2, 0xE2}), Outcome::BadParameter);
    // Zone 1's key has no counter.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(card.verifyEraseKey(1, {0, 0}), Outcome::WrongCode);
    EXPECT_EQ(card.verifyEraseKey(1, {0xE1, 0xE1}), Outcome::Done);
    EXPECT_EQ(card.erase(23, 3), Outcome::Done);
    EXPECT_EQ(card.erase(92, 1), Outcome::NotAllowed) << "zone 2's flag byte is no data";
}

TEST(MemoryCardModels, ZonesOf1604HaveTheirOwnCodesAndKeys) {
    sim::memory::At1604 card;
    card.powerOn();
    ASSERT_EQ(card.verify(0, {0xF0, 0xF0}), Outcome::Done);
    ASSERT_EQ(card.personalise(), Outcome::Done);
    EXPECT_EQ(card.write(1300, {1}), Outcome::NotAllowed) << "zone 2 needs its own code";
    EXPECT_EQ(card.verify(2, {0x00, 0x00}), Outcome::WrongCode);
    EXPECT_EQ(card.codeAttempts(2), -1) << "zones 2 to 4 keep no code counter";
    ASSERT_EQ(card.verify(2, {0x22, 0x22}), Outcome::Done);
    EXPECT_EQ(card.write(1300, {1}), Outcome::Done);
    EXPECT_EQ(card.erase(1300, 1), Outcome::NotAllowed);
    for (int left = 7; left > 0; --left) EXPECT_EQ(card.verifyEraseKey(2, {0, 0}), Outcome::WrongCode);
    EXPECT_EQ(card.verifyEraseKey(2, {0, 0}), Outcome::Locked);
    EXPECT_EQ(card.verifyEraseKey(2, {0xE2, 0xE2}), Outcome::Locked) << "for good";
    ASSERT_EQ(card.verifyEraseKey(3, {0xE3, 0xE3}), Outcome::Done);
    EXPECT_EQ(card.erase(1489, 255), Outcome::Done);
    EXPECT_EQ(card.erase(1488, 2), Outcome::NotAllowed);
    EXPECT_EQ(card.verify(5, {0, 0}), Outcome::BadParameter);
    EXPECT_EQ(card.write(2047, {0}), Outcome::NotAllowed) << "the manufacturer's zone";
    EXPECT_EQ(card.write(2047, {0, 0}), Outcome::OutOfCard);
}

TEST(MemoryCardModels, ControlLinesPutCardsInTheSlot) {
    sim::ReaderSim reader;
    bool ok = false;
    EXPECT_EQ(sim::control(reader, "memory?", ok), "none");
    EXPECT_EQ(sim::control(reader, "memory-card 4442", ok), "ok");
    EXPECT_EQ(sim::control(reader, "slot? card", ok), "empty 11") << "the holder's card went aside";
    EXPECT_EQ(sim::control(reader, "memory?", ok), "4442 off 3");
    EXPECT_EQ(sim::control(reader, "memory-bytes? 0 4", ok), "A2131091");
    EXPECT_EQ(sim::control(reader, "memory-card 24c", ok), "ok");
    EXPECT_EQ(sim::control(reader, "memory?", ok), "24c off -");
    EXPECT_EQ(sim::control(reader, "insert-card", ok), "ok");
    EXPECT_EQ(sim::control(reader, "memory?", ok), "none") << "the holder's card took its place";
    sim::control(reader, "memory-card 8888", ok);
    EXPECT_FALSE(ok);
    sim::control(reader, "memory-bytes? 0 4", ok);
    EXPECT_FALSE(ok) << "no memory card";
}

}  // namespace
