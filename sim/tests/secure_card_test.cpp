// Authenticated writes and PIN management between the simulated PSAM and
// card, at the APDU level, as the transactions run them.
#include <gtest/gtest.h>

#include <random>

#include "sim/cards.h"
#include "sim/control.h"
#include "sim/keys/scheme.h"
#include "sim/reader_sim.h"
#include "sim/tests/host.h"

using namespace simtest;

namespace {

namespace k = sim::keys;
constexpr std::uint8_t kCard = sim::kUserSlot;
constexpr std::uint8_t kPsam = sim::kSam1Slot;

const Bytes kSelectDdf1 = {0x00, 0xA4, 0x04, 0x00, 0x0F, 0x73, 0x78, 0x31, 0x2E, 0x73, 0x68, 0x2E,
                           0xC9, 0xE7, 0xBB, 0xE1, 0xB1, 0xA3, 0xD5, 0xCF};
const Bytes kOk = {0x90, 0x00};
const Bytes kPlain = {1, 2, 3, 4, 5, 6, 7, 8};

Bytes selectId(std::uint16_t fid, std::uint8_t p1 = 0x00) {
    return {0x00, 0xA4, p1, 0x00, 0x02, static_cast<std::uint8_t>(fid >> 8), static_cast<std::uint8_t>(fid)};
}
Bytes cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
Bytes sw(const Bytes& r) { return r.size() >= 2 ? Bytes(r.end() - 2, r.end()) : r; }
Bytes update(std::uint8_t p1, const Bytes& data) {
    return cat({0x00, 0xDC, p1, 0x04, static_cast<std::uint8_t>(data.size())}, data);
}
Bytes tlv(std::uint8_t tag, Bytes value) { return cat({tag, static_cast<std::uint8_t>(value.size())}, value); }

class SecureCard : public ::testing::Test {
protected:
    void SetUp() override {
        const HostReply atr = powerOn(sim, kCard);
        ASSERT_EQ(atr.status, 0x00);
        ASSERT_GE(atr.data.size(), 8u);
        atrTail.assign(atr.data.end() - 8, atr.data.end());
        ASSERT_EQ(powerOn(sim, kPsam).status, 0x00);
        card = dynamic_cast<sim::card::SocialSecurityCard*>(sim.card(kCard));
        ASSERT_NE(card, nullptr);
    }

    Bytes toCard(const Bytes& apdu) { return transmit(sim, kCard, apdu).data; }
    Bytes toPsam(const Bytes& apdu) { return transmit(sim, kPsam, apdu).data; }

    Bytes challenge() {
        const Bytes r = toCard({0x00, 0x84, 0x00, 0x00, 0x08});
        EXPECT_EQ(sw(r), kOk);
        return Bytes(r.begin(), r.end() - 2);
    }

    // The PSAM's answer to a key command: the bytes GET RESPONSE hands out.
    Bytes psamCompute(std::uint8_t p1, std::uint8_t p2, const Bytes& challenge, const Bytes& command) {
        EXPECT_EQ(sw(toPsam(selectId(0xDF01))), (Bytes{0x61, 0x06}));
        Bytes data = cat(cat(atrTail, Bytes(id6sx.begin(), id6sx.end())), challenge);
        EXPECT_EQ(toPsam(cat({0xBF, 0xDE, p1, p2, 0x18}, data)), kOk);
        EXPECT_EQ(toPsam(command), (Bytes{0x61, 0x08}));
        const Bytes r = toPsam({0x00, 0xC0, 0x00, 0x00, 0x08});
        EXPECT_EQ(sw(r), kOk);
        return Bytes(r.begin(), r.end() - 2);
    }

    // AuthenticateWithPsam: the card's answer to EXTERNAL AUTHENTICATE.
    Bytes authenticate(std::uint8_t p1, std::uint8_t p2, std::uint8_t keyId) {
        const Bytes c = challenge();
        const Bytes cryptogram = psamCompute(p1, p2, c, cat({0x80, 0xFA, 0x00, 0x00, 0x08}, kPlain));
        return toCard(cat(cat({0x00, 0x82, 0x00, keyId, 0x10}, cryptogram), kPlain));
    }

    // The unblock MAC as code 4003 has the PSAM compute it.
    Bytes unblockMac() {
        const Bytes c = challenge();
        const Bytes m = psamCompute(0x48, 0x09, c,
                                    cat(cat({0x80, 0xFA, 0x05, 0x00, 0x10}, c), {0x84, 0x24, 0x00, 0x00, 0x04, 0x80, 0x00, 0x00}));
        return Bytes(m.begin(), m.begin() + 4);
    }

    std::string control(const std::string& line) {
        bool ok = false;
        std::string r = sim::control(sim, line, ok);
        EXPECT_TRUE(ok) << line << " -> " << r;
        return r;
    }

    sim::ReaderSim sim;
    sim::card::SocialSecurityCard* card = nullptr;
    Bytes atrTail;
    const std::string id6sx = "610100sx";
};

// Every writable file of the write tables: its PSAM key and card key agree,
// and its write needs exactly that authentication.
TEST_F(SecureCard, EveryWriteKeyAuthenticatesAndGuardsItsFile) {
    struct Case {
        std::uint16_t df, ef;
        std::uint8_t p1, p2, keyId;
        Bytes data;  // a whole record (tlv) or row 1
    };
    const Bytes row85 = cat(Bytes{'3', '1', '0', '0', '0', '0', '9'}, Bytes(78, 0x11));
    const Case cases[] = {
        {0x0000, 0xEF05, 0x48, 0x12, 0x04, tlv(0x07, {'K', '0', '0', '0', '0', '0', '0', '0', '1'})},
        {0x0000, 0xEF06, 0x48, 0x12, 0x04, tlv(0x0A, {'2'})},
        {0xDF01, 0xEF05, 0x48, 0x42, 0x83, tlv(0x0E, {0x61, 0x01, 0x04})},
        {0xDF01, 0xEF06, 0x47, 0x25, 0x86, tlv(0x24, {0x61, 0x01, 0x05})},
        {0xDF01, 0xEF07, 0x48, 0x43, 0x84, tlv(0x29, {'2'})},
        {0xDF01, 0xEF08, 0x47, 0x24, 0x85, tlv(0x2B, {'3'})},
        {0xDF01, 0xEF09, 0x48, 0x43, 0x84, tlv(0x32, {'2', '0'})},
        {0xDF01, 0xEF0A, 0x48, 0x44, 0x87, tlv(0x39, {0x20, 0x26, 0x01, 0x01})},
        {0xDF01, 0xEF15, 0x47, 0x2F, 0x89, tlv(0x2A, {0x02})},
        {0xDF02, 0xEF06, 0x48, 0x45, 0x84, tlv(0x4D, {0, 0, 2})},
        {0xDF02, 0xEF07, 0x48, 0x46, 0x85, row85},
        {0xDF02, 0xEF09, 0x47, 0x27, 0x86, tlv(0x97, {0, 3, 0x16})},
        {0xDF02, 0xEF15, 0x47, 0x28, 0x87, tlv(0x1F, {0, 1, 0x51})},
        {0xDF02, 0xEF16, 0x47, 0x36, 0x89, Bytes(18, 0x22)},
        {0xDF03, 0xEF05, 0x48, 0x47, 0x86, tlv(0x98, {0x20, 0x26, 0x06, 0x30})},
        {0xDF03, 0xEF06, 0x47, 0x29, 0x87, tlv(0x48, {'0'})},
        {0xDF03, 0xEF07, 0x48, 0x48, 0x88, tlv(0x71, {0, 0, 9})},
        {0xDF03, 0xEF15, 0x47, 0x37, 0x89, tlv(0x7A, {0, 0, 8})},
        {0xDF03, 0xEF16, 0x47, 0x38, 0x8A, tlv(0x5F, {'0'})},
        {0xDF03, 0xEF17, 0x47, 0x39, 0x8B, tlv(0x3D, {'2'})},
        {0xDF03, 0xEF18, 0x47, 0x3A, 0x8C, tlv(0x76, {0x07})},
        {0xDF03, 0xEF19, 0x47, 0x3B, 0x8D,
         tlv(0x79, cat(cat(tlv(0x18, {'5', '1', '1'}), tlv(0x19, {0, 0, 2})),
                       cat(cat(tlv(0x1A, Bytes(4, 1)), tlv(0x1B, Bytes(4, 2))),
                           cat(cat(tlv(0x1C, Bytes(4, 3)), tlv(0x1D, {'0', '0', '9'})), tlv(0x1E, Bytes(4, 4))))))},
        {0xDF04, 0xEF05, 0x48, 0x49, 0x85, tlv(0x8F, {'2'})},
        {0xDF04, 0xEF06, 0x47, 0x2A, 0x86, tlv(0x93, {'0', '2'})},
        {0xDF04, 0xEF15, 0x47, 0x2A, 0x86, Bytes{0x09, 0x09, '9'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.df << " " << c.ef);
        ASSERT_EQ(powerOn(sim, kCard).status, 0x00);
        toCard(kSelectDdf1);
        if (c.df) toCard(selectId(c.df));
        // Some files are read back only after the PIN.
        EXPECT_EQ(toCard({0x00, 0x20, 0x00, 0x00, 0x03, 0x12, 0x34, 0x56}), kOk);
        const bool rows = c.data.size() != c.data[1] + 2u;
        EXPECT_EQ(toCard(selectId(c.ef, rows ? 0x00 : 0x02)), kOk);
        EXPECT_EQ(toCard(update(1, c.data)), (Bytes{0x69, 0x82})) << "not authenticated";
        EXPECT_EQ(authenticate(c.p1, c.p2, c.keyId), kOk);
        EXPECT_EQ(card->rights(), (std::vector<std::uint8_t>{c.keyId}));
        EXPECT_EQ(toCard(selectId(c.ef, rows ? 0x00 : 0x02)), kOk) << "an EF of the same directory keeps the rights";
        EXPECT_EQ(toCard(update(rows ? 1 : 7, c.data)), kOk);
        const Bytes read = rows ? toCard({0x00, 0xB2, 0x01, 0x04, static_cast<std::uint8_t>(c.data.size())})
                                : toCard({0x00, 0xB2, c.data[0], 0x00, static_cast<std::uint8_t>(c.data.size())});
        EXPECT_EQ(read, cat(c.data, kOk));
    }
}

TEST_F(SecureCard, RightsEndWithTheDirectoryAResetOrAFailedAuthentication) {
    const Bytes write29 = update(1, tlv(0x29, {'5'}));
    auto inDf01Ef07 = [&] {
        toCard(kSelectDdf1);
        toCard(selectId(0xDF01));
        EXPECT_EQ(toCard(selectId(0xEF07, 0x02)), kOk);
    };
    inDf01Ef07();
    ASSERT_EQ(authenticate(0x48, 0x43, 0x84), kOk);
    EXPECT_EQ(toCard(write29), kOk);

    // Another directory, and back: the rights are gone.
    toCard(selectId(0xDF02));
    toCard(selectId(0xDF01));
    toCard(selectId(0xEF07, 0x02));
    EXPECT_EQ(toCard(write29), (Bytes{0x69, 0x82}));

    ASSERT_EQ(authenticate(0x48, 0x43, 0x84), kOk);
    powerOn(sim, kCard);
    inDf01Ef07();
    EXPECT_EQ(toCard(write29), (Bytes{0x69, 0x82})) << "after a reset";

    ASSERT_EQ(authenticate(0x48, 0x43, 0x84), kOk);
    EXPECT_EQ(authenticate(0x48, 0x42, 0x84), (Bytes{0x63, 0x00})) << "another master's cryptogram";
    EXPECT_TRUE(card->rights().empty());
    EXPECT_EQ(toCard(write29), (Bytes{0x69, 0x82})) << "after a failed authentication";

    // A key of the directory grants its own files only.
    ASSERT_EQ(authenticate(0x48, 0x42, 0x83), kOk);
    EXPECT_EQ(toCard(write29), (Bytes{0x69, 0x82}));
    EXPECT_EQ(authenticate(0x48, 0x12, 0x04), (Bytes{0x6A, 0x88})) << "DDF1's key is not DF01's";
    EXPECT_TRUE(card->rights().empty());

    // One authentication in DDF1 serves both its files.
    toCard(kSelectDdf1);
    ASSERT_EQ(authenticate(0x48, 0x12, 0x04), kOk);
    toCard(selectId(0xEF05, 0x02));
    EXPECT_EQ(toCard(update(3, tlv(0x03, {'3', '.', '1', '0'}))), kOk);
    toCard(selectId(0xEF06, 0x02));
    EXPECT_EQ(toCard(update(4, tlv(0x0A, {'2'}))), kOk);
    EXPECT_EQ(control("record? DDF1 EF06 0A"), "0A0132");
}

TEST_F(SecureCard, AChallengeServesTheNextCommandOnce) {
    toCard(kSelectDdf1);
    Bytes c = challenge();
    const Bytes cryptogram = psamCompute(0x48, 0x12, c, cat({0x80, 0xFA, 0x00, 0x00, 0x08}, kPlain));
    const Bytes authenticateApdu = cat(cat({0x00, 0x82, 0x00, 0x04, 0x10}, cryptogram), kPlain);
    EXPECT_EQ(toCard(authenticateApdu), kOk);
    EXPECT_EQ(toCard(authenticateApdu), (Bytes{0x69, 0x85})) << "replayed";
    EXPECT_TRUE(card->rights().empty()) << "a failure drops the rights";

    c = challenge();
    EXPECT_EQ(toCard(selectId(0xEF05, 0x02)), kOk);
    const Bytes late = psamCompute(0x48, 0x12, c, cat({0x80, 0xFA, 0x00, 0x00, 0x08}, kPlain));
    EXPECT_EQ(toCard(cat(cat({0x00, 0x82, 0x00, 0x04, 0x10}, late), kPlain)), (Bytes{0x69, 0x85}))
        << "another command came between";
    EXPECT_EQ(toCard({0x00, 0x84, 0x00, 0x00, 0x04}).size(), 6u);
    EXPECT_EQ(toCard(cat(cat({0x00, 0x82, 0x00, 0x04, 0x10}, late), kPlain)), (Bytes{0x69, 0x85}))
        << "a four-byte challenge authenticates nothing";
}

TEST_F(SecureCard, UpdateRecordRefusals) {
    toCard(kSelectDdf1);
    toCard(selectId(0xDF02));
    struct Case {
        const char* label;
        std::uint16_t ef;
        Bytes apdu;
        Bytes expected;
    };
    const Case cases[] = {
        {"a TLV shorter than the record", 0xEF06, update(3, tlv(0x4D, {0, 1})), {0x67, 0x00}},
        {"a tag the file lacks", 0xEF06, update(3, tlv(0x55, {0, 1, 2})), {0x6A, 0x83}},
        {"length byte and data disagree", 0xEF06, update(3, {0x4D, 0x04, 0, 1, 2}), {0x6A, 0x80}},
        {"record number 0", 0xEF06, update(0, tlv(0x4D, {0, 1, 2})), {0x6A, 0x86}},
        {"P2 other than record mode", 0xEF06, {0x00, 0xDC, 0x01, 0x00, 0x05, 0x4D, 0x03, 0, 1, 2}, {0x6A, 0x86}},
        {"a row too short", 0xEF07, update(1, Bytes(84, 0x30)), {0x67, 0x00}},
        {"a row past the last", 0xEF07, update(4, Bytes(85, 0x30)), {0x6A, 0x83}},
        {"a file without a write key", 0xEF05, update(1, tlv(0x01, {1})), {0x69, 0x82}},
        {"no data", 0xEF06, {0x00, 0xDC, 0x01, 0x04}, {0x67, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        toCard(selectId(c.ef));
        const bool ef07 = c.ef == 0xEF07;
        ASSERT_EQ(authenticate(0x48, ef07 ? 0x46 : 0x45, ef07 ? 0x85 : 0x84), kOk);
        EXPECT_EQ(toCard(c.apdu), c.expected);
    }
    EXPECT_EQ(control("record? DF02 EF06 4D"), "4D03000001") << "nothing was written";
    toCard(selectId(0x3F00));
    EXPECT_EQ(toCard(update(1, tlv(0x4D, {0, 1, 2}))), (Bytes{0x69, 0x86})) << "no current EF";
}

TEST_F(SecureCard, ChangePin) {
    struct Case {
        const char* label;
        Bytes data;
        Bytes expected;
        std::string pinAfter;
        int triesAfter;
    };
    const Case cases[] = {
        {"right old PIN", {0x12, 0x34, 0x56, 0xFF, 0x65, 0x43, 0x21}, {0x90, 0x00}, "654321", 3},
        {"wrong old PIN", {0x12, 0x34, 0x57, 0xFF, 0x65, 0x43, 0x21}, {0x63, 0xC2}, "123456", 2},
        {"no FF between", {0x12, 0x34, 0x56, 0x00, 0x65, 0x43, 0x21}, {0x6A, 0x80}, "123456", 3},
        {"a new PIN that is not BCD", {0x12, 0x34, 0x56, 0xFF, 0x65, 0x4A, 0x21}, {0x6A, 0x80}, "123456", 3},
        {"six bytes", {0x12, 0x34, 0x56, 0xFF, 0x65, 0x43}, {0x67, 0x00}, "123456", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        control("load-sample");
        powerOn(sim, kCard);
        toCard(kSelectDdf1);
        EXPECT_EQ(toCard(cat({0x80, 0x5E, 0x01, 0x00, static_cast<std::uint8_t>(c.data.size())}, c.data)), c.expected);
        card = dynamic_cast<sim::card::SocialSecurityCard*>(sim.card(kCard));
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->pin(), c.pinAfter);
        EXPECT_EQ(card->pinTriesLeft(), c.triesAfter);
    }
    const Bytes wrong = {0x80, 0x5E, 0x01, 0x00, 0x07, 0x11, 0x11, 0x11, 0xFF, 0x22, 0x22, 0x22};
    EXPECT_EQ(toCard(wrong), (Bytes{0x63, 0xC2}));
    EXPECT_EQ(toCard(wrong), (Bytes{0x63, 0xC1}));
    EXPECT_EQ(toCard(wrong), (Bytes{0x69, 0x83}));
    EXPECT_EQ(toCard({0x80, 0x5E, 0x01, 0x00, 0x07, 0x12, 0x34, 0x56, 0xFF, 0x22, 0x22, 0x22}), (Bytes{0x69, 0x83}))
        << "blocked, even with the right PIN";
    EXPECT_EQ(toCard({0x00, 0x20, 0x00, 0x00, 0x03, 0x12, 0x34, 0x56}), (Bytes{0x69, 0x83}));
}

// Code 4003: PUK authentication, a fresh challenge, the PSAM's MAC.
TEST_F(SecureCard, UnblockWithThePsamsMac) {
    const Bytes wrongPin = {0x00, 0x20, 0x00, 0x00, 0x03, 0x99, 0x99, 0x99};
    toCard(kSelectDdf1);
    for (int i = 0; i < 3; ++i) toCard(wrongPin);
    ASSERT_EQ(card->pinTriesLeft(), 0);

    EXPECT_EQ(toCard(cat({0x84, 0x24, 0x00, 0x00, 0x04}, unblockMac())), (Bytes{0x69, 0x82})) << "without the PUK";
    ASSERT_EQ(authenticate(0x48, 0x10, k::kPukKey), kOk);
    Bytes mac = unblockMac();
    mac[3] ^= 0x01;
    EXPECT_EQ(toCard(cat({0x84, 0x24, 0x00, 0x00, 0x04}, mac)), (Bytes{0x69, 0x88}));
    EXPECT_EQ(toCard(cat({0x84, 0x24, 0x00, 0x00, 0x04}, unblockMac())), kOk);
    EXPECT_EQ(card->pinTriesLeft(), 3);
    EXPECT_EQ(toCard({0x00, 0x20, 0x00, 0x00, 0x03, 0x12, 0x34, 0x56}), kOk) << "the PIN itself is unchanged";
    EXPECT_EQ(toCard(cat({0x84, 0x24, 0x00, 0x00, 0x04}, mac)), (Bytes{0x69, 0x85})) << "no challenge";
}

// Code 9999: PUK authentication, a fresh challenge, the encryptor's block and MAC.
TEST_F(SecureCard, ResetWithTheEncryptorsBlockAndMac) {
    toCard(kSelectDdf1);
    ASSERT_EQ(authenticate(0x48, 0x10, k::kPukKey), kOk);
    auto resetCommand = [&](const std::string& block) {
        const std::string chal = k::toHex(challenge());
        const std::string div = "3631303130307378", tail = k::toHex(atrTail);
        std::string io = block;
        EXPECT_TRUE(k::hsmCompute("b0a6000000000000000001017302" + div + tail, chal, io));
        std::string macIo = "842400010C" + io.substr(0, 16) + "800000";
        EXPECT_TRUE(k::hsmCompute("b0a1000000000000000001017302" + div + tail, chal, macIo));
        Bytes b, m;
        k::fromHex(io.substr(0, 16), b);
        k::fromHex(macIo.substr(0, 8), m);
        return cat(cat({0x84, 0x24, 0x00, 0x01, 0x0C}, b), m);
    };
    Bytes tampered = resetCommand("0365432180000000");
    tampered[5] ^= 0x80;
    EXPECT_EQ(toCard(tampered), (Bytes{0x69, 0x88}));

    EXPECT_EQ(toCard(resetCommand("0365432180000001")), (Bytes{0x6A, 0x80})) << "padding";
    EXPECT_EQ(toCard(resetCommand("0765432180000000")), (Bytes{0x6A, 0x80})) << "length";
    EXPECT_EQ(card->pin(), "123456");
    EXPECT_EQ(toCard(resetCommand("0365432180000000")), kOk);
    EXPECT_EQ(card->pin(), "654321");
    EXPECT_EQ(toCard({0x00, 0x20, 0x00, 0x00, 0x03, 0x65, 0x43, 0x21}), kOk);

    powerOn(sim, kCard);
    toCard(kSelectDdf1);
    EXPECT_EQ(toCard(resetCommand("0311111180000000")), (Bytes{0x69, 0x82})) << "the PUK's rights end with a reset";
}

// Code 7005 carries a command the host built: the card takes it with the MAC
// of its last challenge.
TEST_F(SecureCard, ReloadWithAHostBuiltCommand) {
    toCard(kSelectDdf1);
    challenge();
    Bytes reload;
    ASSERT_TRUE(k::fromHex(control("pin-reload? 24680135"), reload));
    ASSERT_EQ(reload.size(), 13u);
    Bytes wrong = reload;
    wrong[12] ^= 0xFF;
    EXPECT_EQ(toCard(wrong), (Bytes{0x69, 0x88}));
    EXPECT_EQ(card->pin(), "123456");
    EXPECT_EQ(toCard(reload), (Bytes{0x69, 0x85})) << "its challenge was spent on the wrong MAC";
    challenge();
    ASSERT_TRUE(k::fromHex(control("pin-reload? 24680135"), reload));
    EXPECT_EQ(toCard(reload), kOk);
    EXPECT_EQ(control("pin-code?"), "24680135");
    bool ok = true;
    sim::control(sim, "pin-reload? 123456", ok);
    EXPECT_FALSE(ok) << "no fresh challenge";
}

TEST_F(SecureCard, PsamKeyCommandRefusals) {
    struct Case {
        const char* label;
        std::vector<Bytes> before;
        Bytes apdu;
        Bytes expected;
    };
    const Bytes div = cat(cat(atrTail, Bytes(id6sx.begin(), id6sx.end())), kPlain);
    const Bytes diversify = cat({0xBF, 0xDE, 0x48, 0x12, 0x18}, div);
    const Case cases[] = {
        {"no master of that name", {selectId(0xDF01)}, cat({0xBF, 0xDE, 0x48, 0x13, 0x18}, div), {0x6A, 0x88}},
        {"the masters live in DF01", {}, diversify, {0x6A, 0x88}},
        {"encrypt before a diversification", {selectId(0xDF01)}, cat({0x80, 0xFA, 0x00, 0x00, 0x08}, kPlain), {0x69, 0x85}},
        {"half a block", {selectId(0xDF01), diversify}, {0x80, 0xFA, 0x00, 0x00, 0x04, 1, 2, 3, 4}, {0x67, 0x00}},
        {"a MAC of the IV alone", {selectId(0xDF01), diversify}, cat({0x80, 0xFA, 0x05, 0x00, 0x08}, kPlain), {0x67, 0x00}},
        {"another operation", {selectId(0xDF01), diversify}, cat({0x80, 0xFA, 0x01, 0x00, 0x08}, kPlain), {0x6A, 0x86}},
        {"a directory change forgets the session", {selectId(0xDF01), diversify, selectId(0x3F00)},
         cat({0x80, 0xFA, 0x00, 0x00, 0x08}, kPlain), {0x69, 0x85}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        powerOn(sim, kPsam);
        for (const Bytes& b : c.before) toPsam(b);
        EXPECT_EQ(toPsam(c.apdu), c.expected);
    }
}

// --- Debits -----------------------------------------------------------------------------

const Bytes kVerifyPin = {0x00, 0x20, 0x00, 0x00, 0x03, 0x12, 0x34, 0x56};
const Bytes kTerminal = {0x61, 0x01, 0x03, 0x00, 0x00, 0x27};  // the sample PSAM's
const Bytes kWhen = {0x20, 0x26, 0x01, 0x02, 0x03, 0x04, 0x05};

Bytes part(const Bytes& b, std::size_t at, std::size_t n) {
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n));
}
k::Block block(const Bytes& b) {
    k::Block out{};
    std::copy(b.begin(), b.begin() + 8, out.begin());
    return out;
}
// The first amount, then the second and third (zero).
Bytes amounts(std::uint32_t first) {
    Bytes a = {static_cast<std::uint8_t>(first >> 24), static_cast<std::uint8_t>(first >> 16),
               static_cast<std::uint8_t>(first >> 8), static_cast<std::uint8_t>(first)};
    a.resize(12, 0x00);
    return a;
}

// The card's purse and the PSAM's debit commands as code 7002 runs them.
class Purse : public SecureCard {
protected:
    // DF04 selected and the PIN verified there.
    void enterPurse() {
        toCard(kSelectDdf1);
        toCard(selectId(0xDF04));
        ASSERT_EQ(toCard(kVerifyPin), kOk);
    }
    Bytes initialisation(const Bytes& amountsOf, std::uint8_t keyIndex = 0x01) {
        return cat(cat(cat({0xB0, 0x28, 0x01, 0x01, 0x13, keyIndex}, amountsOf), kTerminal), {0x16});
    }
    // The PSAM's answer to 80 70 for the card's answer to the initialisation.
    Bytes psamInitialisation(const Bytes& init, const Bytes& amountsOf, std::uint8_t type = 0x32) {
        toPsam(selectId(0xDF01));
        Bytes data = cat(cat(part(init, 18, 4), part(init, 14, 2)), amountsOf);
        data.push_back(type);
        data = cat(cat(cat(cat(data, kWhen), part(init, 16, 2)), atrTail), Bytes(id6sx.begin(), id6sx.end()));
        return toPsam(cat(cat({0x80, 0x70, 0x01, 0x00, 0x2C}, data), {0x08}));
    }
    Bytes debit(const Bytes& transaction, const Bytes& mac1) {
        return toCard(cat(cat(cat(cat({0xB0, 0x2C, 0x01, 0x00, 0x0F}, transaction), kWhen), mac1), {0x08}));
    }
    // The card's purse key, as the issuer derives it from the master 70 01.
    k::Key purseKey() const {
        k::Key master{};
        EXPECT_TRUE(k::masterKey(0x7001, master));
        return k::cardKey(master, block(atrTail), block(Bytes(id6sx.begin(), id6sx.end())));
    }
};

TEST_F(Purse, ADebitBetweenCardAndPsam) {
    EXPECT_EQ(control("purse?"), "123456 3");
    enterPurse();
    const Bytes init = toCard(initialisation(amounts(1200)));
    ASSERT_EQ(init.size(), 24u);
    EXPECT_EQ(sw(init), kOk);
    EXPECT_EQ(part(init, 0, 4), (Bytes{0x00, 0x01, 0xE2, 0x40})) << "the balance";
    EXPECT_EQ(part(init, 4, 3), (Bytes{0, 0, 0})) << "no overdraft";
    EXPECT_EQ(part(init, 7, 6), kTerminal);
    EXPECT_EQ(part(init, 13, 5), (Bytes{0x01, 0x00, 0x03, 0x01, 0x00})) << "key index, counter, version, algorithm";

    const Bytes psam = psamInitialisation(init, amounts(1200));
    ASSERT_EQ(psam.size(), 10u);
    ASSERT_EQ(sw(psam), kOk);
    const Bytes txn = part(psam, 0, 4), mac1 = part(psam, 4, 4);
    EXPECT_EQ(txn, (Bytes{0x00, 0x00, 0x00, 0x2B})) << "one more than file 0019 held";
    EXPECT_EQ(control("debit-mac? 0000002B 20260102030405"), k::toHex(mac1)) << "what a host computes, too";

    const Bytes answer = debit(txn, mac1);
    ASSERT_EQ(answer.size(), 10u);
    ASSERT_EQ(sw(answer), kOk);
    EXPECT_EQ(control("purse?"), "122256 4");
    const k::Key session = k::sessionKey(purseKey(), block(cat(part(init, 18, 4), txn)));
    EXPECT_EQ(part(answer, 4, 4), k::mac4(session, part(amounts(1200), 0, 4))) << "MAC2 over the amount taken";
    Bytes proof = cat(cat(cat(part(amounts(1200), 0, 4), {0x32}), kTerminal), {0x00, 0x03});
    EXPECT_EQ(part(answer, 0, 4), k::mac4(purseKey(), cat(cat(proof, txn), kWhen))) << "the TAC";

    EXPECT_EQ(toPsam(cat({0x80, 0x72, 0x00, 0x00, 0x04}, part(answer, 4, 4))), kOk);
    EXPECT_EQ(toPsam(cat({0x80, 0x72, 0x00, 0x00, 0x04}, part(answer, 4, 4))), (Bytes{0x69, 0x85})) << "checked once";
    EXPECT_EQ(debit(txn, mac1), (Bytes{0x69, 0x85})) << "the initialisation is spent";
    EXPECT_EQ(control("purse?"), "122256 4");
}

TEST_F(Purse, RefusedDebitsLeaveThePurseAlone) {
    enterPurse();
    Bytes init = toCard(initialisation(amounts(1200)));
    Bytes psam = psamInitialisation(init, amounts(1200));
    Bytes wrongMac = part(psam, 4, 4);
    wrongMac[0] ^= 0x01;
    EXPECT_EQ(debit(part(psam, 0, 4), wrongMac), (Bytes{0x93, 0x02}));
    EXPECT_EQ(debit(part(psam, 0, 4), part(psam, 4, 4)), (Bytes{0x69, 0x85})) << "spent on the wrong MAC";
    EXPECT_EQ(control("purse?"), "123456 3");

    init = toCard(initialisation(amounts(123457)));
    psam = psamInitialisation(init, amounts(123457));
    EXPECT_EQ(debit(part(psam, 0, 4), part(psam, 4, 4)), (Bytes{0x94, 0x01})) << "more than the balance";
    EXPECT_EQ(control("purse?"), "123456 3");

    init = toCard(initialisation(amounts(1200)));
    psam = psamInitialisation(init, amounts(1200));
    Bytes answer = debit(part(psam, 0, 4), part(psam, 4, 4));
    ASSERT_EQ(sw(answer), kOk);
    Bytes wrongMac2 = part(answer, 4, 4);
    wrongMac2[3] ^= 0x80;
    EXPECT_EQ(toPsam(cat({0x80, 0x72, 0x00, 0x00, 0x04}, wrongMac2)), (Bytes{0x93, 0x02}));
}

TEST_F(Purse, InitialisationRefusals) {
    struct Case {
        const char* label;
        std::vector<Bytes> before;  // after a fresh power-on
        Bytes apdu;
        Bytes expected;  // the status words
    };
    const Bytes init = initialisation(amounts(1200));
    const Case cases[] = {
        {"without the PIN", {kSelectDdf1, selectId(0xDF04)}, init, {0x69, 0x82}},
        {"the PIN verified in DDF1", {kSelectDdf1, kVerifyPin, selectId(0xDF04)}, init, {0x69, 0x82}},
        {"outside the purse's directory", {kSelectDdf1, kVerifyPin}, init, {0x69, 0x85}},
        {"a key index the card lacks", {kSelectDdf1, selectId(0xDF04), kVerifyPin}, initialisation(amounts(1), 0x02),
         {0x6A, 0x88}},
        {"Le not 16", {kSelectDdf1, selectId(0xDF04), kVerifyPin}, cat(part(init, 0, 24), {0x0F}), {0x6C, 0x16}},
        {"no Le", {kSelectDdf1, selectId(0xDF04), kVerifyPin}, part(init, 0, 24), {0x6C, 0x16}},
        {"other parameters", {kSelectDdf1, selectId(0xDF04), kVerifyPin}, cat({0xB0, 0x28, 0x01, 0x02}, part(init, 4, 21)),
         {0x6A, 0x86}},
        {"six bytes of terminal missing", {kSelectDdf1, selectId(0xDF04), kVerifyPin},
         cat({0xB0, 0x28, 0x01, 0x01, 0x0D}, cat(part(init, 5, 13), {0x16})), {0x67, 0x00}},
        {"a byte after Le other than 00", {kSelectDdf1, selectId(0xDF04), kVerifyPin}, cat(init, {0x01}), {0x67, 0x00}},
        {"a debit without an initialisation", {kSelectDdf1, selectId(0xDF04), kVerifyPin},
         cat(cat({0xB0, 0x2C, 0x01, 0x00, 0x0F}, Bytes(15, 0)), {0x08}), {0x69, 0x85}},
        {"a debit after leaving the directory", {kSelectDdf1, selectId(0xDF04), kVerifyPin, init, selectId(0xDF01)},
         cat(cat({0xB0, 0x2C, 0x01, 0x00, 0x0F}, Bytes(15, 0)), {0x08}), {0x69, 0x85}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_EQ(powerOn(sim, kCard).status, 0x00);
        for (const Bytes& b : c.before) toCard(b);
        EXPECT_EQ(toCard(c.apdu), c.expected);
    }
    // 6001's form, one 00 byte after Le, is taken.
    ASSERT_EQ(powerOn(sim, kCard).status, 0x00);
    enterPurse();
    const Bytes answer = toCard(cat(init, {0x00}));
    EXPECT_EQ(answer.size(), 24u);
    EXPECT_EQ(sw(answer), kOk);
    EXPECT_EQ(control("purse?"), "123456 3");
}

TEST_F(Purse, ACounterAtItsEndTakesNoMoreDebits) {
    std::string text = sim::card::sampleImageText();
    text.replace(text.find("purse 123456 counter 3"), 22, "purse 123456 counter 65535");
    std::string error;
    ASSERT_TRUE(sim.loadImageText(text, error)) << error;
    ASSERT_EQ(powerOn(sim, kCard).status, 0x00);
    enterPurse();
    EXPECT_EQ(toCard(initialisation(amounts(1))), (Bytes{0x69, 0x85}));
}

TEST_F(Purse, PsamDebitRefusals) {
    enterPurse();
    const Bytes init = toCard(initialisation(amounts(1200)));
    ASSERT_EQ(sw(init), kOk);
    const Bytes good = [&] {
        Bytes data = cat(cat(part(init, 18, 4), part(init, 14, 2)), amounts(1200));
        data.push_back(0x32);
        return cat(cat(cat(cat(data, kWhen), part(init, 16, 2)), atrTail), Bytes(id6sx.begin(), id6sx.end()));
    }();
    Bytes otherType = good;
    otherType[18] = 0x33;
    Bytes otherVersion = good;
    otherVersion[26] = 0x02;
    const Bytes mac2 = {0x80, 0x72, 0x00, 0x00, 0x04, 1, 2, 3, 4};
    struct Case {
        const char* label;
        std::vector<Bytes> before;  // after a fresh power-on
        Bytes apdu;
        Bytes expected;
    };
    const Case cases[] = {
        {"the masters live in DF01", {}, cat(cat({0x80, 0x70, 0x01, 0x00, 0x2C}, good), {0x08}), {0x6A, 0x88}},
        {"a key version without a master", {selectId(0xDF01)},
         cat(cat({0x80, 0x70, 0x01, 0x00, 0x2C}, otherVersion), {0x08}), {0x6A, 0x88}},
        // The 36-byte form has no card data to derive the card's key from.
        {"the 36-byte form", {selectId(0xDF01)}, cat(cat({0x80, 0x70, 0x01, 0x00, 0x24}, part(good, 0, 36)), {0x08}),
         {0x67, 0x00}},
        {"another type", {selectId(0xDF01)}, cat(cat({0x80, 0x70, 0x01, 0x00, 0x2C}, otherType), {0x08}), {0x6A, 0x80}},
        {"no Le", {selectId(0xDF01)}, cat({0x80, 0x70, 0x01, 0x00, 0x2C}, good), {0x6C, 0x08}},
        {"other parameters", {selectId(0xDF01)}, cat(cat({0x80, 0x70, 0x00, 0x00, 0x2C}, good), {0x08}), {0x6A, 0x86}},
        {"a MAC2 before any initialisation", {selectId(0xDF01)}, mac2, {0x69, 0x85}},
        {"a directory change forgets the debit",
         {selectId(0xDF01), cat(cat({0x80, 0x70, 0x01, 0x00, 0x2C}, good), {0x08}), selectId(0x3F00)}, mac2,
         {0x69, 0x85}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        powerOn(sim, kPsam);
        for (const Bytes& b : c.before) toPsam(b);
        EXPECT_EQ(toPsam(c.apdu), c.expected);
    }
}

// Whatever arrives at the key and PIN commands, both cards answer with
// status words (the sanitizers watch the reads).
TEST_F(SecureCard, AnyBytesAtTheKeyCommandsGetAStatusWord) {
    std::mt19937 random(11);
    const Bytes heads[] = {{0x00, 0x82}, {0x00, 0xDC}, {0x80, 0x5E}, {0x84, 0x24}, {0xBF, 0xDE},
                           {0x80, 0xFA}, {0xB0, 0x28}, {0xB0, 0x2C}, {0x80, 0x70}, {0x80, 0x72}};
    for (int i = 0; i < 4000; ++i) {
        Bytes apdu = heads[random() % std::size(heads)];
        apdu.resize(2 + random() % 30);
        for (std::size_t j = 2; j < apdu.size(); ++j) apdu[j] = static_cast<std::uint8_t>(random());
        if (apdu.size() > 4 && i % 2 == 0) apdu[4] = static_cast<std::uint8_t>(apdu.size() - 5);
        if (i % 50 == 0) {
            sim.card(kCard)->transmit({0x00, 0x84, 0x00, 0x00, 0x08});
            sim.card(kPsam)->transmit(selectId(0xDF01));
            // In the purse, with the PIN, so that debits get as far as they can.
            sim.card(kCard)->transmit(kSelectDdf1);
            sim.card(kCard)->transmit(selectId(0xDF04));
            sim.card(kCard)->transmit(kVerifyPin);
        }
        ASSERT_GE(sim.card(kCard)->transmit(apdu).size(), 2u);
        ASSERT_GE(sim.card(kPsam)->transmit(apdu).size(), 2u);
    }
}

}  // namespace
