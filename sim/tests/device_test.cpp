// The reader's own data and its sense of time: versions, serial numbers,
// EEPROM and flash, modes, the timed card read, busy answers on a clock.
#include <gtest/gtest.h>

#include "platform/bytes.h"
#include "platform/clock.h"
#include "sim/cards.h"
#include "sim/commands.h"
#include "sim/reader_sim.h"
#include "sim/tests/host.h"

using namespace simtest;

namespace {

Bytes text(const std::string& s) { return {s.begin(), s.end()}; }

HostReply ask(sim::ReaderSim& sim, const Bytes& body) {
    send(sim, frame(body));
    return fetchLong(sim);
}

Bytes storage(std::uint8_t code, std::uint16_t offset, std::uint16_t length, const Bytes& data = {}) {
    Bytes body = {code, static_cast<std::uint8_t>(offset & 0xFF), static_cast<std::uint8_t>(offset >> 8),
                  static_cast<std::uint8_t>(length & 0xFF), static_cast<std::uint8_t>(length >> 8)};
    platform::appendBytes(body, data.begin(), data.end());
    return body;
}

TEST(DeviceData, VersionsAndSerialNumbers) {
    sim::ReaderSim sim;
    HostReply r = ask(sim, {0x10});
    EXPECT_EQ(r.status, 0x00);
    EXPECT_EQ(r.data, text("VMK-R3 V2.17 20240510"));
    r = ask(sim, {0x15});
    EXPECT_EQ(r.data, text("VMK-KP16 V1.3.2 secure keypad 20231128"));
    EXPECT_EQ(r.fetches, 2) << "the keypad version spans two reports";
    r = ask(sim, {0x11});
    EXPECT_EQ(r.data.size(), 8u);
    EXPECT_EQ(r.fetches, 1);
    r = ask(sim, {0x14});
    EXPECT_EQ(r.data, text("VK3A2405170031"));

    sim.setSerialNumber("12345678901234567890");
    sim.setFirmwareVersion("V1");
    sim.setCsn({0xAB});
    EXPECT_EQ(ask(sim, {0x14}).data, text("12345678901234567890"));
    EXPECT_EQ(ask(sim, {0x10}).data, text("V1"));
    EXPECT_EQ(ask(sim, {0x11}).data, Bytes{0xAB});
}

TEST(DeviceData, EepromAndFlashKeepWhatIsWrittenInsideTheirSize) {
    sim::ReaderSim sim;
    EXPECT_EQ(sim.eeprom().size(), 2048u);
    EXPECT_EQ(sim.flash().size(), 0x10000u);
    const Bytes data = seq(22, 0x40);  // 34-byte frame: two reports
    HostReply r = ask(sim, storage(0xA4, 100, 22, data));
    EXPECT_EQ(r.status, 0x00);
    EXPECT_EQ(sim.frames().back().reports, 2u);
    EXPECT_EQ(ask(sim, storage(0xA3, 100, 22)).data, data);
    EXPECT_EQ(ask(sim, storage(0xA3, 99, 1)).data, Bytes{0xFF}) << "untouched bytes read as erased";

    struct Range {
        std::uint16_t offset, length;
        std::uint8_t status;
    };
    // The host allows offsets to 1024 and lengths to 1025; the store ends at 2048.
    for (Range c : {Range{0, 0, 0x00}, Range{1024, 1024, 0x00}, Range{1024, 1025, sim::kStatusBadParameter},
                    Range{2048, 0, 0x00}, Range{2048, 1, sim::kStatusBadParameter},
                    Range{0xFFFF, 0xFFFF, sim::kStatusBadParameter}}) {
        SCOPED_TRACE(std::to_string(c.offset) + "+" + std::to_string(c.length));
        r = ask(sim, storage(0xA3, c.offset, c.length));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.data.size(), c.status == 0 ? c.length : 0u);
    }
    r = ask(sim, storage(0xA4, 2040, 9, seq(9)));
    EXPECT_EQ(r.status, sim::kStatusBadParameter);
    EXPECT_EQ(sim.eeprom()[2040], 0xFF) << "a refused write writes nothing";
    EXPECT_EQ(ask(sim, storage(0xA4, 2040, 8, seq(8))).status, 0x00);
    EXPECT_EQ(sim.eeprom()[2047], 7);

    // Flash: write with 0x15 (length 5 + n), read with 0x16.
    EXPECT_EQ(ask(sim, storage(0x15, 0xFFF0, 16, seq(16, 1))).status, 0x00);
    EXPECT_EQ(sim.frames().back().command, "ICC_Reader_WriteFlash");
    EXPECT_EQ(ask(sim, storage(0x16, 0xFFF0, 16)).data, seq(16, 1));
    EXPECT_EQ(ask(sim, storage(0x16, 0xFFF1, 16)).status, sim::kStatusBadParameter);
    EXPECT_EQ(ask(sim, {0x15}).data.size(), 38u) << "length 1 is still the keypad version";
}

TEST(DeviceData, ModesAreKept) {
    sim::ReaderSim sim;
    EXPECT_EQ(ask(sim, {0x3E}).data, (Bytes{0xA4, 0x00, 0x00, 0x00}));
    EXPECT_EQ(ask(sim, {0x3F, 0xA5, 0x01, 0x02, 0x03}).status, 0x00);
    EXPECT_EQ(ask(sim, {0x3E}).data, (Bytes{0xA5, 0x01, 0x02, 0x03}));
    EXPECT_EQ(ask(sim, {0x3F, 0x00, 0x09, 0x09, 0x09}).status, sim::kStatusBadParameter);
    EXPECT_EQ(ask(sim, {0x3E}).data, (Bytes{0xA5, 0x01, 0x02, 0x03}));
    EXPECT_EQ(ask(sim, {0x7C, 0x02}).status, 0x00);
    EXPECT_EQ(sim.readMode(), 0x02);
    // The contactless information record: field on or off, cards in it.
    ask(sim, {0x4E, 0x01});
    EXPECT_EQ(ask(sim, {0x8F}).data, (Bytes{0x01, 0x00}));
}

// A reader on virtual time: busy answers last until the clock says so.
class Timed : public ::testing::Test {
protected:
    void SetUp() override { sim.setClock(&clock); }

    // One fetch, as the host's busy loop makes it.
    std::uint8_t poll() {
        sim::Report r{};
        sim.getFeature(r.data());
        last = r;
        return r[3];
    }

    platform::VirtualClock clock;
    sim::ReaderSim sim;
    sim::Report last{};
};

TEST_F(Timed, TimedCardReadIsBusyUntilTheCardIsSwiped) {
    const Bytes track = text(";6212345678901234=2512?");
    sim.scriptSwipe(track, 1500);
    send(sim, frame({0x30, 0x01, 0x05}));  // kind 1, five seconds
    EXPECT_EQ(poll(), 0x16);
    clock.advance(1499);
    EXPECT_EQ(poll(), 0x16);
    clock.advance(1);
    const HostReply r = fetchLong(sim);
    EXPECT_EQ(r.status, 0x00);
    EXPECT_EQ(r.data, track);

    // No card: busy for the whole time-out, then the read ends without data.
    send(sim, frame({0x30, 0x02, 0x02}));
    clock.advance(1999);
    EXPECT_EQ(poll(), 0x16);
    clock.advance(1);
    EXPECT_EQ(poll(), sim::kStatusTimedOut);

    // A card that comes after the time-out is not seen.
    sim.scriptSwipe(track, 3001);
    send(sim, frame({0x30, 0x01, 0x03}));
    clock.advance(3000);
    EXPECT_EQ(poll(), sim::kStatusTimedOut);

    // The host gives up and cancels: the cancel is answered at once.
    sim.scriptSwipe(track, 800);
    send(sim, frame({0x30, 0x01, 0x01}));
    EXPECT_EQ(poll(), 0x16);
    send(sim, frame({0xB3, 0x02}));
    EXPECT_EQ(poll(), 0x00);
    EXPECT_EQ(sim.cancelCount(), 1);

    EXPECT_EQ(ask(sim, {0x30, 0x05, 0x01}).status, sim::kStatusBadParameter) << "kinds are 1 to 4";
    EXPECT_EQ(ask(sim, {0x30, 0x00, 0x01}).status, sim::kStatusBadParameter);
}

TEST(Untimed, NoClockMeansNoBusy) {
    sim::ReaderSim sim;
    sim.scriptSwipe({0x42}, 60000);
    HostReply r = ask(sim, {0x30, 0x01, 0xFF});
    EXPECT_EQ(r.fetches, 1);
    EXPECT_EQ(r.data, Bytes{0x42});
    r = ask(sim, {0x30, 0x01, 0x05});
    EXPECT_EQ(r.fetches, 1);
    EXPECT_EQ(r.status, sim::kStatusTimedOut);
    powerOn(sim, sim::kUserSlot);
    EXPECT_EQ(transmit(sim, sim::kUserSlot, {0x00, 0x84, 0x00, 0x00, 0x08}).fetches, 1);
}

TEST_F(Timed, ApduAnswersWaitForTheCardsCharacters) {
    sim.setTiming({0, 1000});  // 1 ms a character at the reset rate
    const HostReply atr = powerOn(sim, sim::kUserSlot);
    EXPECT_EQ(atr.status, 0x00) << "power-on is read once: never busy";
    // 20 bytes out, 2 back: 22 ms.
    send(sim, frame({0x72, 0x0C, 0x00, 0x00, 0xA4, 0x04, 0x00, 0x0F, 0x73, 0x78, 0x31, 0x2E, 0x73, 0x68, 0x2E, 0xC9,
                     0xE7, 0xBB, 0xE1, 0xB1, 0xA3, 0xD5, 0xCF}));
    EXPECT_EQ(poll(), 0x16);
    clock.advance(21);
    EXPECT_EQ(poll(), 0x16);
    clock.advance(1);
    EXPECT_EQ(poll(), 0x00);
    EXPECT_EQ(last[6], 0x61);

    // After a PPS to TA1 18 (D = 12) the same exchange takes 22 / 12 ms: 2.
    sim.card(sim::kUserSlot)->setAnswerToReset({0x3B, 0x10, 0x18});
    powerOn(sim, sim::kUserSlot);
    send(sim, frame({0x72, 0x0C, 0x00, 0xFF, 0x10, 0x18, 0xF7}));
    clock.advance(8);  // 8 characters at 1 ms
    EXPECT_EQ(poll(), 0x00);
    send(sim, frame({0x7A, 0x0C, 0x00, 0x18}));
    send(sim, frame({0x72, 0x0C, 0x00, 0x00, 0xA4, 0x04, 0x00, 0x0F, 0x73, 0x78, 0x31, 0x2E, 0x73, 0x68, 0x2E, 0xC9,
                     0xE7, 0xBB, 0xE1, 0xB1, 0xA3, 0xD5, 0xCF}));
    EXPECT_EQ(poll(), 0x16);
    clock.advance(2);
    EXPECT_EQ(poll(), 0x00);
    // Scripted busy answers come first, then the clock's.
    sim.answerBusy(2);
    send(sim, frame({0x72, 0x0C, 0x00, 0x00, 0x84, 0x00, 0x00, 0x04}));
    clock.advance(100);
    EXPECT_EQ(poll(), 0x16);
    EXPECT_EQ(poll(), 0x16);
    EXPECT_EQ(poll(), 0x00);
}

// With a wire clock every report moves the clock on, a fetch that comes
// before the card is done answers busy and costs its report like any
// other, and the card's own time per APDU comes on top of its characters.
TEST(WireClock, EarlyFetchesAnswerBusyAndCostTheirReport) {
    platform::VirtualClock clock;
    sim::ReaderSim sim;
    sim.setTiming({1000, 1000, 3000});
    sim.setWireClock(&clock);
    powerOn(sim, sim::kUserSlot);
    sim.clearObservations();
    const std::uint64_t start = clock.nowUs();
    send(sim, frame({0x72, 0x0C, 0x00, 0x00, 0xA4, 0x00, 0x00, 0x02, 0x3F, 0x00}));
    EXPECT_EQ(clock.nowUs(), start + 1000) << "one report out";
    // 7 characters out, 2 back and 3 ms of the card's work: ready 12 ms later.
    const std::uint64_t ready = start + 1000 + 12000;
    int busy = 0;
    sim::Report r{};
    while (sim.getFeature(r.data()) && r[3] == 0x16) ++busy;
    EXPECT_EQ(busy, 12);
    EXPECT_EQ(sim.busyAnswers(), 12u);
    EXPECT_EQ(r[3], 0x00);
    EXPECT_EQ(r[4], 2);
    EXPECT_EQ(sim.lastReplyTimes().readyUs, ready);
    EXPECT_EQ(sim.lastReplyTimes().takenUs, ready);
    EXPECT_EQ(clock.nowUs(), ready + 1000) << "the reply's own report";
    EXPECT_EQ(sim.deviceTimeUs(), 1000u + 9000u + 3000u + 13 * 1000u);
    EXPECT_EQ(clock.sleeps(), 0u) << "transfers are not sleeps";
    sim.clearObservations();
    EXPECT_EQ(sim.busyAnswers(), 0u);
}

TEST(DeviceTime, CountsReportsAndCardCharacters) {
    sim::ReaderSim sim;
    sim.setTiming({100, 1000});
    EXPECT_EQ(sim.deviceTimeUs(), 0u);
    ask(sim, {0x10});  // one report each way
    EXPECT_EQ(sim.deviceTimeUs(), 200u);
    powerOn(sim, sim::kUserSlot);  // two reports and 13 characters
    EXPECT_EQ(sim.deviceTimeUs(), 200u + 200u + 13000u);
    transmit(sim, sim::kUserSlot, {0x00, 0xA4, 0x00, 0x00, 0x02, 0x3F, 0x00});  // 7 + 2 characters
    EXPECT_EQ(sim.deviceTimeUs(), 13400u + 200u + 9000u);
    sim.clearObservations();
    EXPECT_EQ(sim.deviceTimeUs(), 0u);
    // Defaults: a USB frame per report, 9600 bit/s characters.
    EXPECT_EQ(sim::ReaderSim().timing().reportUs, 1000u);
    EXPECT_EQ(sim::ReaderSim().timing().charUs, 1250u);
}

}  // namespace
