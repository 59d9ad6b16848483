// The PIN pad as the host drives it: a start frame, then fetches only, until
// the scripted holder has typed or cancelled; display, sound, lights and
// settings as observable state.
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "sim/control.h"
#include "sim/reader_sim.h"
#include "sim/tests/host.h"

using namespace simtest;

namespace {

using Phase = sim::PinPadInfo::Phase;

class PinPadModel : public ::testing::Test {
protected:
    std::string control(const std::string& line, bool expectOk = true) {
        bool ok = !expectOk;
        std::string r = sim::control(sim, line, ok);
        EXPECT_EQ(ok, expectOk) << line << " -> " << r;
        return r;
    }
    // The start (0x6C, length field 3): the reply to it.
    HostReply start(std::uint8_t seconds = 60) {
        send(sim, frame({0x6C, seconds, 0x01, 0x00}, 3));
        sim::Report r{};
        sim.getFeature(r.data());
        HostReply h;
        h.status = r[3];
        return h;
    }
    // Polls as the library does (fetch only) until the status is not busy,
    // at most `limit` times; the number of busy polls is in `fetches`.
    HostReply poll(int limit = 100, platform::VirtualClock* clock = nullptr) {
        HostReply h;
        for (int i = 0; i < limit; ++i) {
            if (clock) clock->advance(500);
            h = fetchLong(sim, 0);
            if (h.status != 0x16) {
                h.fetches = i;
                return h;
            }
        }
        h.fetches = limit;
        return h;
    }
    sim::ReaderSim sim;
};

TEST_F(PinPadModel, ScriptsDecideWhatThePollsEndWith) {
    struct Case {
        const char* script;
        int busyPolls;
        std::uint8_t status;
        Bytes data;
        Phase phase;
    };
    const Case cases[] = {
        {"pinpad digits 123456", 6, 0x00, {1, 2, 3, 4, 5, 6}, Phase::Delivered},
        {"pinpad digits 9087", 4, 0x00, {9, 0, 8, 7}, Phase::Delivered},
        {"pinpad ascii 123456", 6, 0x00, {'1', '2', '3', '4', '5', '6'}, Phase::Delivered},
        {"pinpad raw 1234 56FF FFFF", 6, 0x00, {0x12, 0x34, 0x56, 0xFF, 0xFF, 0xFF}, Phase::Delivered},
        {"pinpad raw", 0, 0x00, {}, Phase::Delivered},
        {"pinpad cancel", 1, 0x01, {}, Phase::Aborted},
        {"pinpad cancel 03", 1, 0x03, {}, Phase::Aborted},
        {"pinpad cancel 22", 1, 0x22, {}, Phase::Aborted},
        {"pinpad ascii 1234567890123456789012345678901", 31, 0x00,
         Bytes{'1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '1', '2', '3', '4', '5', '6',
               '7', '8', '9', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '1'},
         Phase::Delivered},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        control(c.script);
        EXPECT_EQ(start().status, 0x16) << "keypad active";
        EXPECT_EQ(sim.pinPadPhase(), Phase::Active);
        const HostReply r = poll();
        EXPECT_EQ(r.fetches, c.busyPolls);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.data, c.data) << "long form, over two reports when it must";
        EXPECT_EQ(sim.pinPadPhase(), c.phase);
    }
    EXPECT_EQ(control("pinpad?"), "delivered 3C 01 00");
    EXPECT_EQ(sim.frames().size(), 9u) << "polls send nothing";
}

TEST_F(PinPadModel, NobodyTypesUntilTheHostCancels) {
    control("pinpad none");
    start(1);
    EXPECT_EQ(poll(500).fetches, 500);
    send(sim, frame({0xB3, 0x01}));
    EXPECT_EQ(fetchLong(sim).status, 0x00);
    EXPECT_EQ(sim.pinPadPhase(), Phase::Cancelled);
    EXPECT_EQ(control("pinpad?"), "cancelled 01 01 00");
    EXPECT_EQ(control("cancels?"), "1 1");

    // Another command also ends the entry; the keypad stops answering busy.
    control("pinpad digits 1");
    start();
    send(sim, frame({0x6B, 0x04, 0x01}));
    EXPECT_EQ(fetchLong(sim).status, 0x00);
    EXPECT_EQ(sim.pinPadPhase(), Phase::Abandoned);
    EXPECT_EQ(fetchLong(sim).status, 0x00) << "the last report again, no entry";
}

TEST_F(PinPadModel, TypingTakesTimeOnTheReadersClock) {
    platform::VirtualClock clock;
    sim.setClock(&clock);
    control("pinpad key-ms 1000");
    control("pinpad digits 123456");
    start();
    // Six keys of a second each: the library's 500 ms polls see eleven busy.
    const HostReply r = poll(100, &clock);
    EXPECT_EQ(r.fetches, 11);
    EXPECT_EQ(r.data, (Bytes{1, 2, 3, 4, 5, 6}));
    sim.setClock(nullptr);
}

TEST_F(PinPadModel, IdentifiedStartAndSingleKeyWait) {
    control("pinpad digits 73");
    Bytes body = {0x68, 30, 0x02, 0x01};
    for (std::uint8_t i = 0; i < 12; ++i) body.push_back(static_cast<std::uint8_t>(0xB0 + i));
    send(sim, frame(body, 15));
    const HostReply first = fetchShort(sim);
    EXPECT_EQ(first.status, 0x16) << "short form start reply";
    EXPECT_EQ(sim.pinPad().block, Bytes(body.begin() + 4, body.end()));
    EXPECT_EQ(poll().data, (Bytes{7, 3}));

    send(sim, frame({0xEE, 0x00}, 3));
    EXPECT_EQ(fetchLong(sim, 0).status, 0x16);
    const HostReply key = poll();
    EXPECT_EQ(key.data, Bytes{7}) << "one key: byte 6";
    EXPECT_EQ(key.fetches, 1);
    send(sim, frame({0xEE, 0x01}, 3));
    EXPECT_EQ(fetchLong(sim).status, 0x00);
    EXPECT_EQ(sim.pinPadPhase(), Phase::Idle);
    send(sim, frame({0xEE, 0x05}, 3));
    EXPECT_EQ(fetchLong(sim).status, 0x05);
}

TEST_F(PinPadModel, DisplaySoundLightsAndSettingsAreKept) {
    EXPECT_EQ(control("sound?"), "- - 0");
    EXPECT_EQ(control("lights?"), "off");
    struct Step {
        Bytes body;
        std::uint8_t status;
        Bytes data;
    };
    const Step steps[] = {
        {{0x69, 0x01, 0x02, 'P', 'I', 'N', ':'}, 0x00, {}},
        {{0x6B, 0x04, 0x01}, 0x00, {}},
        {{0x6D}, 0x00, {}},
        {{0x6A}, 0x00, {0x01}},
        {{0x66, 0x02}, 0x00, {}},
        {{0x65, 0x78, 0x56, 0x34, 0x12}, 0x00, {}},
    };
    for (const Step& s : steps) {
        send(sim, frame(s.body));
        const HostReply r = fetchLong(sim);
        EXPECT_EQ(r.status, s.status);
        EXPECT_EQ(r.data, s.data);
    }
    EXPECT_EQ(control("display?"), "01 02 PIN:");
    EXPECT_EQ(control("sound?"), "04 01 1");
    EXPECT_EQ(control("lights?"), "on");
    EXPECT_EQ(control("keypad-mode?"), "02");
    EXPECT_EQ(control("device-id?"), "78563412");
    send(sim, frame({0x64}));
    const HostReply id = fetchShort(sim);
    EXPECT_EQ(id.data, (Bytes{0x78, 0x56, 0x34, 0x12}));
    send(sim, frame({0x6E}));
    EXPECT_EQ(control("lights?"), "off");
    send(sim, frame({0x69, 0x00, 0x00}));
    EXPECT_EQ(control("display?"), "00 00 ");
}

TEST_F(PinPadModel, BadScriptsAreRefused) {
    for (const char* line : {"pinpad", "pinpad digits 12a4", "pinpad cancel 02", "pinpad cancel 01 03",
                             "pinpad none now", "pinpad key-ms", "pinpad key-ms 600001", "pinpad raw 1",
                             "pinpad typing 1234", "pinpad ascii 123456789012345678901234567890123"})
        control(line, false);
}

}  // namespace
