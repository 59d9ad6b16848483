// The ID card module: the card's message and photo as the formats say, and
// the module's answers to find, select, read and its own commands.
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "sim/control.h"
#include "sim/idcard.h"
#include "sim/reader_sim.h"
#include "sim/tests/host.h"

using namespace simtest;

namespace {

HostReply ask(sim::ReaderSim& sim, const Bytes& body) {
    send(sim, frame(body));
    return fetchLong(sim);
}

// The fixed frame of the read with the fingerprint: no check byte.
HostReply readWithFingerprint(sim::ReaderSim& sim) {
    send(sim, {0x00, 0x02, 0x08, 0x00, 0x01, 0x00, 0xB5, 0x01});
    return fetchLong(sim);
}

std::string control(sim::ReaderSim& sim, const std::string& line, bool expectOk = true) {
    bool ok = false;
    std::string reply = sim::control(sim, line, ok);
    EXPECT_EQ(ok, expectOk) << line << ": " << reply;
    return reply;
}

// UCS-2 little-endian of ASCII text.
Bytes ucs2(const std::string& ascii) {
    Bytes out;
    for (char c : ascii) {
        out.push_back(static_cast<std::uint8_t>(c));
        out.push_back(0x00);
    }
    return out;
}

Bytes slice(const Bytes& b, std::size_t at, std::size_t n) {
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n));
}

TEST(IdCardFormats, PhotoAsTheDecodersWorkedExample) {
    // outside/unpack/README.md: colour 0 white, colour 1 (200, 16, 32),
    // colour 15 blue; the top-left pixel colour 1, its right neighbour 15,
    // every other pixel colour 0.
    sim::idcard::Picture p;
    p.palette[0] = {0xFF, 0xFF, 0xFF};
    p.palette[1] = {0xC8, 0x10, 0x20};
    p.palette[15] = {0x00, 0x00, 0xFF};
    p.at(0, 0) = 1;
    p.at(1, 0) = 15;
    Bytes want(1024, 0x00);
    for (std::size_t i : {0, 1, 2}) want[i] = 0xFF;
    want[3] = 0xC8, want[4] = 0x10, want[5] = 0x20;
    want[47] = 0xFF;
    want[48] = 0x1F;
    EXPECT_EQ(sim::idcard::encodePhoto(p), want);

    // The last pixel of the last row: offset 48 + 17 * 41 + 16, low nibble.
    p.at(33, 41) = 9;
    EXPECT_EQ(sim::idcard::encodePhoto(p)[48 + 17 * 41 + 16], 0x09);
    EXPECT_EQ(sim::idcard::encodePhoto(p)[762], 0x00) << "the reserved part stays zero";
}

TEST(IdCardFormats, MessageFieldsAreUcs2PaddedWithBlanks) {
    sim::idcard::Identity id = sim::idcard::sampleCard().identity;
    Bytes m;
    std::string error;
    ASSERT_TRUE(sim::idcard::encodeMessage(id, m, error)) << error;
    ASSERT_EQ(m.size(), 256u);
    // 程远舟 and twelve blanks.
    EXPECT_EQ(slice(m, 0, 6), (Bytes{0x0B, 0x7A, 0xDC, 0x8F, 0x1F, 0x82}));
    EXPECT_EQ(slice(m, 6, 24), ucs2(std::string(12, ' ')));
    EXPECT_EQ(slice(m, 30, 2), ucs2("1"));
    EXPECT_EQ(slice(m, 32, 4), ucs2("01"));
    EXPECT_EQ(slice(m, 36, 16), ucs2("19780913"));
    EXPECT_EQ(slice(m, 122, 36), ucs2("610103197809132471"));
    EXPECT_EQ(slice(m, 188, 16), ucs2("20180315"));
    EXPECT_EQ(slice(m, 204, 16), ucs2("20380315"));
    EXPECT_EQ(slice(m, 220, 36), ucs2(std::string(18, ' '))) << "reserved";

    id.name = "一二三四五六七八九十一二三四五六";  // 16 characters for 15
    EXPECT_FALSE(sim::idcard::encodeMessage(id, m, error));
    EXPECT_NE(error.find("name"), std::string::npos);
    id.name = "\xF0\x9F\x98\x80";  // beyond UCS-2
    EXPECT_FALSE(sim::idcard::encodeMessage(id, m, error));
}

TEST(IdCardModule, FindSelectRead) {
    sim::ReaderSim sim;
    // Reading before the card is selected fails.
    EXPECT_EQ(ask(sim, {0xB4}).status, 0x02);
    EXPECT_EQ(ask(sim, {0xB1}).status, 0x01) << "selecting needs the card found first";
    EXPECT_EQ(ask(sim, {0xB0}).status, 0x00);
    EXPECT_EQ(ask(sim, {0xB1}).status, 0x00);
    EXPECT_TRUE(sim.idCardSelected());

    const sim::idcard::Card& card = sim.idCard();
    HostReply r = ask(sim, {0xB4});
    ASSERT_EQ(r.status, 0x00);
    ASSERT_EQ(r.data.size(), 1280u);
    Bytes message;
    std::string error;
    ASSERT_TRUE(sim::idcard::encodeMessage(card.identity, message, error));
    EXPECT_EQ(slice(r.data, 0, 256), message);
    EXPECT_EQ(slice(r.data, 256, 1024), sim::idcard::encodePhoto(card.photo));

    r = readWithFingerprint(sim);
    ASSERT_EQ(r.status, 0x00);
    ASSERT_EQ(r.data.size(), 2304u);
    EXPECT_EQ(slice(r.data, 1280, 1024), card.fingerprint);
    EXPECT_EQ(card.fingerprint[0], 0x43);

    // Switching the field off ends the selection.
    EXPECT_EQ(ask(sim, {0x4E, 0x00}).status, 0x00);
    EXPECT_FALSE(sim.idCardSelected());
    EXPECT_EQ(ask(sim, {0xB4}).status, 0x02);
}

TEST(IdCardModule, NoCardNoSelectionModuleFault) {
    sim::ReaderSim sim;
    control(sim, "idcard remove");
    EXPECT_EQ(ask(sim, {0xB0}).status, 0x02);
    EXPECT_EQ(ask(sim, {0x12}).status, 0x02);
    EXPECT_EQ(ask(sim, {0x18}).status, 0x02);
    control(sim, "idcard insert");
    control(sim, "idcard select fail");
    EXPECT_EQ(ask(sim, {0xB0}).status, 0x00);
    EXPECT_EQ(ask(sim, {0xB1}).status, 0x01) << "the module's own status for a failed selection";
    control(sim, "idcard select ok");
    EXPECT_EQ(ask(sim, {0xB1}).status, 0x00);
    control(sim, "idcard module fault");
    EXPECT_NE(ask(sim, {0xB6}).status, 0x00);
    EXPECT_NE(ask(sim, {0xB4}).status, 0x00);
    EXPECT_NE(ask(sim, {0xE0}).status, 0x00);
    control(sim, "idcard module ready");
    EXPECT_EQ(ask(sim, {0xB6}).status, 0x00);
}

TEST(IdCardModule, UidSerialAndModuleNumber) {
    sim::ReaderSim sim;
    HostReply r = ask(sim, {0x12});
    EXPECT_EQ(r.data, sim.idCard().uid);
    EXPECT_EQ(r.data.size(), 8u);
    r = ask(sim, {0x18});
    EXPECT_EQ(std::string(r.data.begin(), r.data.end()), sim.idCard().serial);
    EXPECT_EQ(r.fetches, 1);
    r = ask(sim, {0xE0});
    EXPECT_EQ(std::string(r.data.begin(), r.data.end()), "0501-20180315-0000171032");
    EXPECT_EQ(r.fetches, 1) << "one report";
}

TEST(IdCardModule, ReadingTakesTheModulesTime) {
    sim::ReaderSim sim;
    platform::VirtualClock clock;
    sim.setClock(&clock);
    ask(sim, {0xB0});
    ask(sim, {0xB1});
    send(sim, frame({0xB4}));
    HostReply r = fetchLong(sim, 0);
    EXPECT_EQ(r.status, 0x16) << "busy while it reads the card";
    clock.advance(600);
    r = fetchLong(sim, 0);
    EXPECT_EQ(r.status, 0x00);
    EXPECT_EQ(r.data.size(), 1280u);
}

TEST(IdCardControl, FieldsPhotoAndQuestions) {
    sim::ReaderSim sim;
    control(sim, "idcard set name 张 三");
    EXPECT_EQ(sim.idCard().identity.name, "张 三") << "blanks inside kept";
    control(sim, "idcard set nation 57");
    EXPECT_EQ(sim.idCard().identity.nation, "57");
    control(sim, "idcard set address");
    EXPECT_EQ(sim.idCard().identity.address, "");
    control(sim, "idcard set birth 123456789", false);
    control(sim, "idcard set height 180", false);
    control(sim, "idcard select maybe", false);
    const auto before = sim.idCard().photo.palette;
    control(sim, "idcard photo 1");
    EXPECT_NE(sim.idCard().photo.palette, before);
    control(sim, "idcard widest");
    std::vector<std::uint16_t> units;
    ASSERT_TRUE(sim::idcard::toUcs2(sim.idCard().identity.address, units));
    EXPECT_EQ(units, std::vector<std::uint16_t>(35, 0x4E00)) << "35 characters of 一";
    EXPECT_EQ(sim.idCard().identity.nation, "57") << "codes as they were";
    control(sim, "idcard sample");
    EXPECT_EQ(sim.idCard().identity.name, "程远舟");
    EXPECT_EQ(control(sim, "idcard?"), "not selected");
    ask(sim, {0xB0});
    ask(sim, {0xB1});
    EXPECT_EQ(control(sim, "idcard?"), "selected");
}

}  // namespace
