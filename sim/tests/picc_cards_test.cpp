// The contactless card models on their own: MIFARE access bits, Ultralight
// locks and one-time bits, the CPU card's waiting-time extensions, and the
// control lines that put cards in the field.
#include <gtest/gtest.h>

#include "sim/control.h"
#include "sim/picc_cards.h"
#include "sim/reader_sim.h"

namespace {

using sim::picc::Bytes;
using sim::picc::MifareClassic;
using sim::picc::Outcome;

const Bytes kTransport(6, 0xFF);
const Bytes kKeyB = {0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5};

MifareClassic::Block trailerWith(std::uint8_t b6, std::uint8_t b7, std::uint8_t b8) {
    MifareClassic::Block t{};
    std::fill(t.begin(), t.begin() + 6, 0xFF);
    t[6] = b6;
    t[7] = b7;
    t[8] = b8;
    std::copy(kKeyB.begin(), kKeyB.end(), t.begin() + 10);
    return t;
}

TEST(PiccCardModels, MifareAccessBitsDecideWhoMayDoWhat) {
    MifareClassic card;
    card.setPhase(sim::picc::Phase::Selected);
    ASSERT_EQ(card.authenticate(false, 2, kTransport), Outcome::Done);
    // Data blocks of sector 2 as 011 (key B reads and writes, key A
    // nothing), the trailer as 011; C1 = 0, C2 = F, C3 = F.
    const MifareClassic::Block t = trailerWith(0x0F, 0x00, 0xFF);
    ASSERT_EQ(card.write(11, t), Outcome::Done);
    MifareClassic::Block b{};
    EXPECT_EQ(card.read(8, b), Outcome::Refused) << "key A may not read";
    card.setPhase(sim::picc::Phase::Selected);
    ASSERT_EQ(card.authenticate(true, 2, kKeyB), Outcome::Done);
    EXPECT_EQ(card.write(8, b), Outcome::Done);
    EXPECT_EQ(card.read(8, b), Outcome::Done);
    EXPECT_EQ(card.change(8, 1, true), Outcome::Refused) << "no increment in 011";
    ASSERT_EQ(card.read(11, b), Outcome::Done);
    EXPECT_EQ(Bytes(b.begin() + 10, b.end()), Bytes(6, 0x00)) << "key B is secret in 011";
    // A trailer whose bits disagree with their copies blocks the sector.
    ASSERT_EQ(card.write(11, trailerWith(0x0F, 0x00, 0xFE)), Outcome::Done);
    EXPECT_EQ(card.read(8, b), Outcome::Refused);
    EXPECT_EQ(card.write(11, t), Outcome::Refused);
    // A wrong key sends the card back to idle.
    EXPECT_EQ(card.authenticate(false, 3, kKeyB), Outcome::AuthFailed);
    EXPECT_EQ(card.phase(), sim::picc::Phase::Idle);
    EXPECT_EQ(card.authenticatedSector(), -1);
    EXPECT_EQ(card.read(12, b), Outcome::NotAuthenticated);
}

TEST(PiccCardModels, UltralightLocksAndOneTimeBits) {
    sim::picc::Ultralight card;
    EXPECT_EQ(card.write(3, {0x01, 0x00, 0x00, 0x00}), Outcome::Done);
    EXPECT_EQ(card.write(3, {0x02, 0x00, 0x00, 0x00}), Outcome::Done);
    Bytes out;
    ASSERT_EQ(card.read(3, out), Outcome::Done);
    EXPECT_EQ(out[0], 0x03) << "one-time bits only get set";
    // Lock bits for page 8 (byte 3 bit 0) and for page 3 (byte 2 bit 3).
    ASSERT_EQ(card.write(2, {0x00, 0x00, 0x08, 0x01}), Outcome::Done);
    EXPECT_EQ(card.write(8, {1, 2, 3, 4}), Outcome::Refused);
    EXPECT_EQ(card.write(3, {0x04, 0, 0, 0}), Outcome::Refused);
    EXPECT_EQ(card.write(9, {1, 2, 3, 4}), Outcome::Done);
    ASSERT_EQ(card.write(2, {0xFF, 0xFF, 0x00, 0x00}), Outcome::Done);
    ASSERT_EQ(card.read(2, out), Outcome::Done);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), (Bytes{0x04, 0x48, 0x08, 0x01})) << "lock bits stay; byte 0 and 1 untouched";
    EXPECT_EQ(card.write(16, {1, 2, 3, 4}), Outcome::OutOfCard);
}

TEST(PiccCardModels, CpuCardAsksForTimeAndWantsItsRequestEchoed) {
    sim::picc::CpuCard card(sim::picc::Kind::CpuTypeA);
    card.activate();
    card.askForTime(2, 0x07);
    const Bytes challenge = {0x00, 0x84, 0x00, 0x00, 0x04};
    auto a = card.command(challenge);
    EXPECT_TRUE(a.wantsTime);
    EXPECT_EQ(a.parameter, 0x07);
    sim::picc::CpuCard::Answer next;
    EXPECT_FALSE(card.granted(0xF2, 0x08, next)) << "another parameter";
    ASSERT_TRUE(card.granted(0xF2, 0x07, next));
    EXPECT_TRUE(next.wantsTime);
    ASSERT_TRUE(card.granted(0xF2, 0x07, next));
    EXPECT_FALSE(next.wantsTime);
    EXPECT_EQ(next.response.size(), 6u);
    EXPECT_FALSE(card.granted(0xF2, 0x07, next)) << "nothing pending";
    EXPECT_EQ(card.blockNumber(), 1);
    card.reset();
    EXPECT_FALSE(card.active());
}

TEST(PiccCardModels, ControlLinesPutCardsInTheField) {
    sim::ReaderSim reader;
    bool ok = false;
    EXPECT_EQ(sim::control(reader, "picc?", ok), "none");
    EXPECT_EQ(sim::control(reader, "picc mifare", ok), "ok");
    EXPECT_EQ(sim::control(reader, "picc?", ok), "mifare idle -");
    EXPECT_EQ(sim::control(reader, "picc-block? 0", ok), "1A2B3C4D400804000000000000000000");
    sim::control(reader, "picc-wtx 3", ok);
    EXPECT_FALSE(ok) << "no CPU card";
    EXPECT_EQ(sim::control(reader, "picc cpu-b", ok), "ok");
    EXPECT_EQ(sim::control(reader, "picc-wtx 3 0A", ok), "ok");
    EXPECT_EQ(sim::control(reader, "picc 15693", ok), "ok");
    EXPECT_EQ(sim::control(reader, "picc-block? 27", ok), "00000000");
    sim::control(reader, "picc-block? 28", ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(sim::control(reader, "emulation-write 010203", ok), "ok");
    sim::control(reader, "emulation-write " + std::string(56, 'A'), ok);
    EXPECT_FALSE(ok) << "28 bytes do not fit one report";
    EXPECT_EQ(sim::control(reader, "emulation?", ok), "00 00");
    EXPECT_EQ(sim::control(reader, "picc none", ok), "ok");
    EXPECT_EQ(sim::control(reader, "picc?", ok), "none");
}

}  // namespace
