// The command table: length-field quirks, shared codes, the commands that
// already have behaviour.
#include <gtest/gtest.h>

#include <string>

#include "sim/cards.h"
#include "sim/commands.h"
#include "sim/picc_cards.h"
#include "sim/tests/host.h"

using namespace simtest;

namespace {

struct FrameCase {
    const char* label;
    Bytes frame;      // from the report id on
    const char* command;
    Bytes body;       // as the row counts it
};

// Builds 00 02 08 00 L body with the check byte over offset 2 .. last body byte.
Bytes quirky(const Bytes& body, int lengthField) { return frame(body, lengthField); }

// Frames whose length field or closing bytes are not the plain rule, exactly
// as the exports send them.
std::vector<FrameCase> quirkFrames() {
    Bytes brush0 = frame({0xC3, 0x10, 0x00, 0x00, 0x00});
    // Erase of 3 bytes: L = 8, the XOR of offsets 2..10 at 11, zeros, check 0.
    Bytes brush3 = {0x00, 0x02, 0x08, 0x00, 0x08, 0x00, 0xC3, 0x10, 0x00, 0x03, 0x00};
    brush3.push_back(xorRange(brush3, 2, 11));
    brush3.insert(brush3.end(), {0x00, 0x00, 0x00});
    Bytes imitate = {0x00, 0x02, 0x08, 0x00, 0x03, 0x00, 0xD7, 0x02};
    imitate.push_back(xorRange(imitate, 2, 8));
    imitate.push_back(0x00);
    Bytes personal = {0x00, 0x02, 0x08, 0x00, 0x02, 0x00, 0xC8};
    personal.push_back(xorRange(personal, 2, 7));
    personal.push_back(0x00);
    Bytes passId = {0x68, 0x3C, 0x01, 0x00};
    const Bytes block = seq(12, 0x30);
    passId.insert(passId.end(), block.begin(), block.end());
    return {
        {"cold power-on, slot 1", {0x00, 0x02, 0x08, 0x00, 0x03, 0x00, 0x74, 0x0C, 0x13, 0x60},
         "ICC_Reader_pre_PowerOn / ICC_Reader_Zpre_PowerOn", {0x74, 0x0C, 0x13}},
        {"hot power-on, slot 1", {0x00, 0x02, 0x08, 0x00, 0x03, 0x00, 0x75, 0x0C, 0x40, 0x32},
         "ICC_Reader_hot_PowerOn", {0x75, 0x0C, 0x40}},
        {"power-off says length 1 for two bytes", quirky({0x73, 0x0C}, 1), "ICC_Reader_PowerOff", {0x73, 0x0C}},
        {"PIN entry start: length 3 for four bytes", quirky({0x6C, 0x3C, 0x01, 0x00}, 3), "ICC_GetInputPass",
         {0x6C, 0x3C, 0x01, 0x00}},
        {"identified PIN entry: length 15 for sixteen bytes", quirky(passId, 15), "ICC_GetInputPassID", passId},
        {"single key: length 3 for two bytes", quirky({0xEE, 0x00}, 3), "ICC_GetInputPass_UP", {0xEE, 0x00}},
        {"15693 inventory", quirky({0x90}, 1), "PICC_Reader_Inventory", {0x90}},
        {"15693 read", quirky({0x91, 0x05}, 1), "PICC_Reader_15693_Read", {0x91, 0x05}},
        {"15693 write", quirky({0x92, 0x05, 1, 2, 3, 4}, 1), "PICC_Reader_15693_Write", {0x92, 0x05, 1, 2, 3, 4}},
        {"15693 API, non-zero parameter", quirky({0x93, 0x07}, 1), "PICC_Reader_API", {0x93, 0x07}},
        {"15693 API, zero brings a second byte", quirky({0x93, 0x00, 0x07}, 1), "PICC_Reader_API", {0x93, 0x00, 0x07}},
        {"15693 DSFID, zero brings a second byte", quirky({0x94, 0x00, 0x09}, 1), "PICC_Reader_DSFID",
         {0x94, 0x00, 0x09}},
        {"15693 lock", quirky({0x95, 0x02}, 1), "PICC_Reader_LockDataBlock", {0x95, 0x02}},
        {"15693 system information", quirky({0x96}, 1), "PICC_Reader_SystemInfor", {0x96}},
        {"fingerprint read, fixed frame", {0x00, 0x02, 0x08, 0x00, 0x01, 0x00, 0xB5, 0x01},
         "PICC_Reader_ReadIDInfo / PICC_Reader_ID_ReadMsgEx", {0xB5, 0x01}},
        {"102 erase of 0 bytes is a plain frame", brush0, "ICC_Reader_102_BrushCard", {0xC3, 0x10, 0x00, 0x00, 0x00}},
        {"102 erase of 3 bytes: closing XOR, zeros, check 0", brush3, "ICC_Reader_102_BrushCard",
         Bytes(brush3.begin() + 6, brush3.end() - 1)},
        {"1604 imitate: closing XOR, check 0", imitate, "ICC_Reader_1604_Imitate", Bytes(imitate.begin() + 6, imitate.end() - 1)},
        {"102 personal: closing XOR alone, check 0", personal, "ICC_Reader_102_Personal",
         Bytes(personal.begin() + 6, personal.end() - 1)},
        {"4442 protection write: one-byte count", frame({0x57, 0x00, 0x02, 0xAA, 0xBB}), "ICC_Reader_4442_WriteProtect",
         {0x57, 0x00, 0x02, 0xAA, 0xBB}},
        {"Initval of 100 into block 5",
         frame({0x47, 0x05, 0x64, 0x00, 0x00, 0x00, 0x9B, 0xFF, 0xFF, 0xFF, 0x64, 0x00, 0x00, 0x00, 0x05, 0xFA, 0x05, 0xFA}),
         "PICC_Reader_Write / PICC_Reader_Initval",
         {0x47, 0x05, 0x64, 0x00, 0x00, 0x00, 0x9B, 0xFF, 0xFF, 0xFF, 0x64, 0x00, 0x00, 0x00, 0x05, 0xFA, 0x05, 0xFA}},
        {"enter DFU", {0x00, 0x02, 0x08, 0x00, 0x01, 0x00, 0xA1, 0xA8}, "ICC_Reader_EnterDFU", {0xA1}},
        {"device serial number", {0x00, 0x02, 0x08, 0x00, 0x01, 0x00, 0x14, 0x1D}, "ICC_Reader_GetDeviceSN", {0x14}},
        {"ID card request", {0x00, 0x02, 0x08, 0x00, 0x01, 0x00, 0xB0, 0xB9}, "PICC_Reader_ID_Request", {0xB0}},
        {"ID card UID", {0x00, 0x02, 0x08, 0x00, 0x01, 0x00, 0x12, 0x1B}, "PICC_Reader_ID_ReadUID", {0x12}},
    };
}

TEST(CommandTable, FramesAsTheExportsSendThemAreTaken) {
    for (const FrameCase& c : quirkFrames()) {
        SCOPED_TRACE(c.label);
        sim::ReaderSim sim;
        send(sim, c.frame, 0xEE);
        ASSERT_EQ(sim.frames().size(), 1u);
        const auto& f = sim.frames()[0];
        EXPECT_TRUE(f.known);
        EXPECT_TRUE(f.checkOk);
        EXPECT_EQ(f.command, c.command);
        EXPECT_EQ(f.body, c.body);
        EXPECT_EQ(f.code, c.body[0]);
        EXPECT_EQ(f.lengthField, c.frame[4] | (c.frame[5] << 8));
        EXPECT_EQ(f.raw, Bytes(c.frame.begin() + 2, c.frame.end()));
        // Taken: the command ran, though it may fail (no card selected, no card
        // on the antenna); not refused as a frame.
        EXPECT_NE(fetchLong(sim).status, sim::kStatusRejected);
    }
}

TEST(CommandTable, QuirkFramesSentTheOrdinaryWayAreRefused) {
    Bytes brushBadXor = {0x00, 0x02, 0x08, 0x00, 0x06, 0x00, 0xC3, 0x10, 0x00, 0x01, 0x00, 0x42};
    brushBadXor.push_back(xorRange(brushBadXor, 2, brushBadXor.size()));
    Bytes brushNoise = {0x00, 0x02, 0x08, 0x00, 0x07, 0x00, 0xD3, 0x10, 0x00, 0x02, 0x00};
    brushNoise.push_back(xorRange(brushNoise, 2, 11));
    brushNoise.push_back(0x01);  // must be zero
    brushNoise.push_back(xorRange(brushNoise, 2, brushNoise.size()));
    const struct {
        const char* label;
        Bytes frame;
    } cases[] = {
        {"power-off with its true length", frame({0x73, 0x0C})},
        {"power-off check byte over the length field only", [] {
             Bytes f = quirky({0x73, 0x0C}, 1);
             f.back() = 0x08 ^ 0x01 ^ 0x73;
             return f;
         }()},
        {"15693 read with its true length", frame({0x91, 0x05})},
        {"single key wait with its true length", frame({0xEE, 0x00})},
        {"identified PIN entry with its true length", frame(seq(16, 0x68))},
        {"PIN entry start with its true length", frame({0x6C, 0x3C, 0x01, 0x00})},
        {"fingerprint read with a proper check byte", frame({0xB5})},
        {"erase with a wrong closing XOR byte", brushBadXor},
        {"erase with noise after the closing XOR byte", brushNoise},
        {"4442 protection write with a wrong count", frame({0x57, 0x00, 0x03, 0xAA, 0xBB})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        sim::ReaderSim sim;
        send(sim, c.frame);
        ASSERT_EQ(sim.frames().size(), 1u);
        EXPECT_FALSE(sim.frames()[0].checkOk);
        EXPECT_EQ(fetchLong(sim).status, 0x01);
    }
}

TEST(CommandTable, SharedCodesAreToldApartByTheirBody) {
    const struct {
        Bytes frame;
        const char* command;
    } cases[] = {
        {frame({0x15}), "ICC_Reader_GetKeybordVersion"},
        {frame({0x15, 0x00, 0x01, 0x02, 0x00, 0xAA, 0xBB}), "ICC_Reader_WriteFlash"},
        {frame({0x15, 0x00, 0x01, 0x00, 0x00}), "ICC_Reader_WriteFlash"},
        {frame({0x64}), "ICC_PassGetDevID"},
        {frame({0x64, 0x12, 0x34}), "ICC_Reader_4428_Verify"},
        {frame({0x65, 1, 2, 3, 4}), "ICC_PassSetDevID"},
        {frame({0x65, 0x12, 0x34}), "ICC_Reader_4428_Change"},
        {frame({0x66, 0x01}), "ICC_PassSetDES"},
        {frame({0x66, 0x00, 0x20}), "ICC_Reader_4428_ReadProtect"},
        {frame({0x68}), "ICC_Reader_4428_ReadCount"},
        {frame(seq(16, 0x68), 15), "ICC_GetInputPassID"},
        {frame({0x44, 0x60, 0x01}), "PICC_Reader_Authentication"},
        {frame({0x44, 0x60, 0x01, 1, 2, 3, 4, 5, 6}), "PICC_Reader_Authentication_Pass"},
        {frame({0xE1, 0x00, 0x04}), "PICC_Ultralight_Read"},
        {frame({0xE1, 0x01, 0x04, 1, 2, 3, 4}), "PICC_Ultralight_Write"},
        {frame({0x7C, 0x01}), "ICC_Reader_Auto / ICC_Reader_SetDeviceReadMode"},
        {frame({0xA2}), "ICC_Reader_LeaveDFU / ICC_Machine_Reset"},
        {frame({0xC6, 0x01, 0x12, 0x34}), "ICC_Reader_102_VerifyBrush / ICC_Reader_1604_VerifyBrush"},
        {frame({0x87, 0x42}), "PICC_Reader_SetTypeA / PICC_Reader_SetTypeB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        sim::ReaderSim sim;
        send(sim, c.frame);
        ASSERT_EQ(sim.frames().size(), 1u);
        EXPECT_TRUE(sim.frames()[0].checkOk);
        EXPECT_EQ(sim.frames()[0].command, c.command);
    }
}

// A frame as small as each row allows, built from the row's own rules: every
// row must be reachable, i.e. no earlier row of the same code swallows it.
Bytes smallestFrameFor(const sim::CommandRow& row) {
    Bytes body(row.body.size, 0x00);
    body[0] = row.code;
    if (row.body.kind == sim::Body::Kind::Counted) {
        body.push_back(0x5A);  // one data byte, and a count that says so
        body[row.body.countAt] = 1;
    }
    if (row.body.kind == sim::Body::Kind::Iso15693Param) body[1] = 0x01;
    // Rows that name a contact slot take the user slot; the others that check
    // their parameters get good ones.
    if ((row.code >= 0x72 && row.code <= 0x78) || row.code == 0x7A) body[1] = 0x0C;
    if (row.code == 0x30) body[1] = 0x01;
    if (row.code == 0x3F) body[1] = 0xA4;  // magnetic card mode 1
    int field = -1;
    if (row.length.kind == sim::Length::Kind::Constant) field = row.length.value;
    if (row.trailer.kind == sim::Trailer::Kind::FixedOne) return {0x00, 0x02, 0x08, 0x00, 0x01, 0x00, row.code, 0x01};
    if (row.trailer.kind == sim::Trailer::Kind::ClosingXor && body.size() > row.trailer.at) {
        Bytes f = frame(body, field);
        f[6 + row.trailer.at] = xorRange(f, 2, 6 + row.trailer.at);
        std::fill(f.begin() + 7 + row.trailer.at, f.end() - 1, 0);
        f.back() = xorRange(f, 2, f.size() - 1);
        return f;
    }
    return frame(body, field);
}

TEST(CommandTable, EveryRowIsReachableAndAnswers) {
    for (const sim::CommandRow& row : sim::commandTable()) {
        SCOPED_TRACE(std::string(row.names) + " code " + std::to_string(row.code));
        sim::ReaderSim sim;
        // A powered card for the APDU carriers, a card to swipe for the timed
        // read, an ID card found and selected for the ID card reads.
        powerOn(sim, 0x0C);
        sim.scriptSwipe({0x3B}, 0);
        send(sim, frame({0xB0}));
        send(sim, frame({0xB1}));
        sim.clearObservations();
        send(sim, smallestFrameFor(row));
        ASSERT_EQ(sim.frames().size(), 1u);
        EXPECT_TRUE(sim.frames()[0].checkOk);
        EXPECT_EQ(sim.frames()[0].command, row.names);
        sim::Report r{};
        sim.getFeature(r.data());
        EXPECT_EQ(r[2], 0x02);
        // The PIN pad's starts answer busy: the keypad is active. Memory
        // and contactless card commands find no card of theirs.
        const std::string names = row.names;
        const bool startsEntry = names.rfind("ICC_GetInputPass", 0) == 0;
        const bool cardFamily = (names.rfind("PICC_", 0) == 0 && names.find("_ID") == std::string::npos &&
                                 names.find("IdCard") == std::string::npos && names.find("IDInfo") == std::string::npos &&
                                 names.find("Moudle") == std::string::npos && names != "PICC_Reader_RFControl") ||
                                names.find("ICC_Reader_4442") == 0 || names.find("ICC_Reader_4428") == 0 ||
                                names.find("ICC_Reader_24c") == 0 || names.find("ICC_Reader_102") == 0 ||
                                names.find("ICC_Reader_1604") == 0;
        if (cardFamily)
            EXPECT_NE(r[3], sim::kStatusRejected);
        else
            EXPECT_EQ(r[3], startsEntry ? 0x16 : 0x00);
    }
}

TEST(Commands, RfControlRecordsTheMode) {
    sim::ReaderSim sim;
    EXPECT_EQ(sim.rfMode(), 0xFF);
    for (std::uint8_t mode : {0x00, 0x01, 0x00}) {
        send(sim, frame({0x4E, mode}));
        sim::Report r{};
        sim.getFeature(r.data());
        EXPECT_EQ(r[3], 0x00);
        EXPECT_EQ(sim.rfMode(), mode);
    }
}

TEST(Commands, CancelInputCountsAndKeepsTheReason) {
    sim::ReaderSim sim;
    for (std::uint8_t reason : {0x01, 0x02}) {
        // 00 02 08 00 02 00 B3 reason, check = reason xor B9
        const Bytes f = {0x00, 0x02, 0x08, 0x00, 0x02, 0x00, 0xB3, reason, static_cast<std::uint8_t>(reason ^ 0xB9)};
        send(sim, f);
        EXPECT_EQ(fetchLong(sim).status, 0x00);
        EXPECT_EQ(sim.lastCancelReason(), reason);
    }
    EXPECT_EQ(sim.cancelCount(), 2);
}

TEST(Commands, ResetFrameLeavesDfuModeElseResets) {
    sim::ReaderSim sim;
    const Bytes reset = {0x00, 0x02, 0x08, 0x00, 0x01, 0x00, 0xA2, 0xAB};
    send(sim, reset);
    EXPECT_EQ(fetchLong(sim).status, 0x00);
    EXPECT_EQ(sim.resetCount(), 1);
    send(sim, frame({0xA1}));
    EXPECT_TRUE(sim.inDfu());
    send(sim, reset);
    EXPECT_FALSE(sim.inDfu());
    EXPECT_EQ(sim.resetCount(), 1) << "leaving DFU mode is not a reset";
    send(sim, reset);
    EXPECT_EQ(sim.resetCount(), 2);
}

TEST(Commands, ApduCarriersAnswerInTheirForm) {
    sim::ReaderSim sim;
    powerOn(sim, 0x0C);
    // GET CHALLENGE: eight bytes and 90 00, by either carrier.
    for (std::uint8_t code : {0x72, 0x78}) {
        send(sim, frame({code, 0x0C, 0x00, 0x00, 0x84, 0x00, 0x00, 0x08}));
        const HostReply reply = fetchLong(sim);
        EXPECT_EQ(reply.status, 0x00);
        ASSERT_EQ(reply.data.size(), 10u);
        EXPECT_EQ(Bytes(reply.data.end() - 2, reply.data.end()), (Bytes{0x90, 0x00}));
    }
    // Contactless: protocol bytes 6 and 7 (an I-block), then the answer.
    sim.placeInField(sim::picc::makeCard(sim::picc::Kind::CpuTypeA));
    send(sim, frame({0x85}));
    EXPECT_EQ(fetchLong(sim).status, 0x00);
    send(sim, frame({0x86, 0x00, 0x00, 0x00, 0x84, 0x00, 0x00, 0x08}));
    sim::Report r{};
    sim.getFeature(r.data());
    EXPECT_EQ(r[4], 10);
    EXPECT_EQ(r[7] & 0xFE, 0x02);
    EXPECT_EQ(r[16], 0x90);
    EXPECT_EQ(r[17], 0x00);
}

TEST(Commands, AHostileCardAnswersInPlaceOfTheCards) {
    sim::ReaderSim sim;
    powerOn(sim, 0x0C);
    powerOn(sim, 0x0D);
    std::vector<std::pair<std::uint8_t, Bytes>> seen;
    sim.answerApdusWith([&](std::uint8_t slot, const Bytes& apdu) {
        seen.emplace_back(slot, apdu);
        Bytes answer = seq(300, 1);  // longer than any card may answer
        answer.push_back(0x90);
        answer.push_back(0x00);
        return answer;
    });
    const Bytes select = {0x00, 0xA4, 0x04, 0x00, 0x02, 0x3F, 0x00};
    HostReply reply = transmit(sim, 0x0C, select);
    EXPECT_EQ(reply.status, 0x00);
    ASSERT_EQ(reply.data.size(), 302u);
    EXPECT_EQ(reply.data[299], 44) << "300 mod 256";
    transmit(sim, 0x0D, {0x00, 0xB0, 0x00, 0x00, 0x0F});
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (std::pair<std::uint8_t, Bytes>{0x0C, select}));
    EXPECT_EQ(seen[1].first, 0x0D);
    EXPECT_EQ(sim.card(0x0C)->currentDf(), "MF") << "the card itself saw nothing";

    sim.answerApdusWith(nullptr);
    reply = transmit(sim, 0x0C, {0x00, 0x84, 0x00, 0x00, 0x08});
    EXPECT_EQ(reply.data.size(), 10u) << "the card answers again";
}

}  // namespace
