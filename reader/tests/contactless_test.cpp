// Contactless cards: the frame of every export, how each reply is judged,
// the APDU exchange with its waiting-time extensions, value blocks, and the
// keyboard wedge; then the exports against the simulator's cards.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "opened_reader.h"
#include "platform/bytes.h"
#include "platform/keystrokes.h"
#include "reader/contactless.h"
#include "sim/picc_cards.h"

namespace {

// What the wedge typed, as key-down / key-up pairs.
class RecordingKeys : public platform::KeystrokeSink {
public:
    bool ready() override { return isReady; }
    bool key(std::uint8_t virtualKey, bool down) override {
        if (failAfter-- == 0) return false;
        events.push_back({virtualKey, down});
        return true;
    }
    // The characters typed, each checked to go down then up.
    std::string typed() const {
        std::string out;
        for (std::size_t i = 0; i + 1 < events.size(); i += 2) {
            EXPECT_TRUE(events[i].second && !events[i + 1].second && events[i].first == events[i + 1].first);
            out += static_cast<char>(events[i].first);
        }
        return out;
    }

    bool isReady = true;
    int failAfter = -1;  // this many keys go through, then one is lost
    std::vector<std::pair<std::uint8_t, bool>> events;
};

class Contactless : public OpenedReader {
protected:
    void SetUp() override {
        OpenedReader::SetUp();
        platform::setKeystrokeSink(&keys);
        vomek::forgetLastWedgeCard();
    }
    void TearDown() override {
        platform::setKeystrokeSink(nullptr);
        vomek::forgetLastWedgeCard();
        OpenedReader::TearDown();
    }

    template <typename C = sim::picc::FieldCard>
    C& place(sim::picc::Kind kind) {
        reader->placeInField(sim::picc::makeCard(kind));
        return static_cast<C&>(*reader->fieldCard());
    }
    sim::picc::MifareClassic& placeMifare(Bytes uid = {0x1A, 0x2B, 0x3C, 0x4D}) {
        reader->placeInField(std::make_unique<sim::picc::MifareClassic>(uid));
        return static_cast<sim::picc::MifareClassic&>(*reader->fieldCard());
    }
    // Request, anticollision and select of the type A card in the field.
    void activateTypeA() {
        unsigned char uid[VOMEK_PICC_UID_MAX];
        ASSERT_EQ(PICC_Reader_Request(handle), 0);
        ASSERT_EQ(PICC_Reader_anticoll(handle, uid), 0);
        ASSERT_EQ(PICC_Reader_Select(handle, 'A'), 0);
    }
    void openSector(int sector) {
        activateTypeA();
        ASSERT_EQ(PICC_Reader_Authentication(handle, 0, static_cast<unsigned char>(sector)), 0);
    }
    std::size_t framesWithCode(std::uint8_t c) const {
        std::size_t n = 0;
        for (const auto& f : reader->frames()) n += f.code == c;
        return n;
    }
    static Bytes apduReply(std::uint8_t pcb, const Bytes& response) {
        Bytes d{0x00, pcb};
        platform::appendBytes(d, response.begin(), response.end());
        return d;
    }

    RecordingKeys keys;
};

const unsigned char kKey[6] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
const unsigned char kBlock[16] = {0x1A, 0xFF, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

TEST_F(Contactless, EveryExportSendsItsFrame) {
    unsigned char out[300] = {};
    int value = 0;
    const unsigned char param0[2] = {0x00, 0x07}, param3[2] = {0x03, 0x07}, four[4] = {1, 2, 3, 4};
    const Bytes apdu = {0x00, 0x84, 0x00, 0x00, 0x08};
    Bytes keyed = {0x44, 0x00, 0x01};
    keyed.insert(keyed.end(), kKey, kKey + 6);
    Bytes loaded = keyed;
    loaded[0] = 0x4C;
    Bytes written = {0x47, 0x05};
    written.insert(written.end(), kBlock, kBlock + 16);
    using F = sim::ReplyForm;
    const Bytes block16(16, 0x00);
    expectFrames({
        {"type A", [&] { return PICC_Reader_SetTypeA(handle); }, frame({0x87, 0x41}), F::Long, {}},
        {"type B", [&] { return PICC_Reader_SetTypeB(handle); }, frame({0x87, 0x42}), F::Long, {}},
        {"request", [&] { return PICC_Reader_Request(handle); }, frame({0x41}), F::Long, {}},
        {"anticollision", [&] { return PICC_Reader_anticoll(handle, out); }, frame({0x42}), F::Short, {1, 2, 3, 4}},
        {"select type A", [&] { return PICC_Reader_Select(handle, 'A'); }, frame({0x43}), F::Long, {}},
        {"select another type", [&] { return PICC_Reader_Select(handle, 'B'); }, frame({0x8A}), F::Long, {}},
        {"power on type A", [&] { return PICC_Reader_PowerOnTypeA(handle, out) == 2 ? 0 : -1; }, frame({0x85}),
         F::Short, {5, 6}},
        {"power on type B", [&] { return PICC_Reader_PowerOnTypeB(handle, out) == 2 ? 0 : -1; }, frame({0x88}),
         F::Short, {5, 6}},
        {"APDU: 00 00 before it", [&] { return PICC_Reader_Application(handle, 5, apdu.data(), out); },
         frameOf({0x86, 0x00, 0x00, 0x00, 0x84, 0x00, 0x00, 0x08}), F::Apdu, apduReply(0x02, {0x90, 0x00})},
        {"authentication, sector 39", [&] { return PICC_Reader_Authentication(handle, 0x60, 39); },
         frame({0x44, 0x60, 39}), F::Long, {}},
        {"authentication with the key", [&] { return PICC_Reader_Authentication_Pass(handle, 0x00, 0x01, kKey); },
         frameOf(keyed), F::Long, {}},
        {"key loading", [&] { return PICC_Reader_LoadKey(handle, 0x00, 0x01, kKey); }, frameOf(loaded), F::Long, {}},
        {"block read", [&] { return PICC_Reader_Read(handle, 5, out); }, frame({0x46, 0x05}), F::Short, block16},
        {"block write", [&] { return PICC_Reader_Write(handle, 5, kBlock); }, frameOf(written), F::Long, {}},
        {"value read", [&] { return PICC_Reader_Readval(handle, 5, &value) == -14 ? 0 : -1; }, frame({0x46, 0x05}),
         F::Short, block16},
        {"value block of 100 into block 5", [&] { return PICC_Reader_Initval(handle, 5, 100); },
         frameOf({0x47, 0x05, 0x64, 0x00, 0x00, 0x00, 0x9B, 0xFF, 0xFF, 0xFF, 0x64, 0x00, 0x00, 0x00, 0x05, 0xFA, 0x05,
                  0xFA}),
         F::Long, {}},
        {"increment, amount little-endian", [&] { return PICC_Reader_Increment(handle, 5, 0x01020304); },
         frame({0x48, 0x05, 0x04, 0x03, 0x02, 0x01}), F::Long, {}},
        {"decrement of -1", [&] { return PICC_Reader_Decrement(handle, 6, -1); },
         frame({0x49, 0x06, 0xFF, 0xFF, 0xFF, 0xFF}), F::Long, {}},
        {"reset", [&] { return PICC_Reader_M1Rest(handle, out) == 4 ? 0 : -1; }, frame({0x4D}), F::Short, {1, 2, 3, 4}},
        {"inventory: length 1", [&] { return PICC_Reader_Inventory(handle, out); }, frame(1, {0x90}), F::Short, {0}},
        {"vicinity read", [&] { return PICC_Reader_15693_Read(handle, 5, out); }, frame(1, {0x91, 0x05}), F::Short, {0}},
        {"vicinity write", [&] { return PICC_Reader_15693_Write(handle, 5, four, out); },
         frame(1, {0x92, 0x05, 1, 2, 3, 4}), F::Short, {0}},
        {"AFI: a 0 brings the second byte", [&] { return PICC_Reader_API(handle, param0, out); },
         frame(1, {0x93, 0x00, 0x07}), F::Short, {0}},
        {"AFI: another value goes alone", [&] { return PICC_Reader_API(handle, param3, out); }, frame(1, {0x93, 0x03}),
         F::Short, {0}},
        {"DSFID", [&] { return PICC_Reader_DSFID(handle, param0, out); }, frame(1, {0x94, 0x00, 0x07}), F::Short, {0}},
        {"block lock", [&] { return PICC_Reader_LockDataBlock(handle, 9, out); }, frame(1, {0x95, 0x09}), F::Short, {0}},
        {"system information", [&] { return PICC_Reader_SystemInfor(handle, out); }, frame(1, {0x96}), F::Short, {0}},
        {"Ultralight read", [&] { return PICC_Ultralight_Read(handle, 4, out) == 16 ? 0 : -1; },
         frame({0xE1, 0x00, 0x04}), F::Long, block16},
        {"Ultralight write", [&] { return PICC_Ultralight_Write(handle, 4, four); },
         frame({0xE1, 0x01, 0x04, 1, 2, 3, 4}), F::Long, {}},
        {"card emulation", [&] { return PICC_CardEmulation(handle, 1); }, frame({0xE2, 0x01}), F::Long, {}},
        {"emulation read", [&] { return PICC_CardEmulation_Read(handle, 2, &value, out); }, frame({0xE3, 0x02}),
         F::Long, {9, 9}},
    });
}

TEST_F(Contactless, RepliesAreJudgedByTheirRows) {
    unsigned char out[300];
    int value = 0;
    const unsigned char four[4] = {};
    const sim::Report wrongHeader = report({0x00, 0x02, 0x13, 0x00});
    sim::Report noMarkers = report({0x00, 0x00, 0x00, 0x00, 1, 0x42});
    sim::Report damaged = report({0x00, 0x02, 0x02, 0x00, 16});
    const Bytes v = {0x64, 0, 0, 0, 0x9B, 0xFF, 0xFF, 0xFF, 0x64, 0, 0, 0, 0x05, 0xFA, 0x05, 0xFB};  // 13 != 15
    std::copy(v.begin(), v.end(), damaged.begin() + 5);
    expectResults({
        {"set type: header -1", [&] { return PICC_Reader_SetTypeA(handle); }, true, wrongHeader, 0, -1},
        {"set type: status as result", [&] { return PICC_Reader_SetTypeB(handle); }, false, {}, 0x05, 5},
        {"request: header -100", [&] { return PICC_Reader_Request(handle); }, true, wrongHeader, 0, -100},
        {"request: no card", [&] { return PICC_Reader_Request(handle); }, false, {}, 0x02, 2},
        {"anticollision: status", [&] { return PICC_Reader_anticoll(handle, out); }, false, {}, 0x02, 2},
        {"power on A: header -1", [&] { return PICC_Reader_PowerOnTypeA(handle, out); }, true, wrongHeader, 0, -1},
        {"power on B: refused -20", [&] { return PICC_Reader_PowerOnTypeB(handle, out); }, false, {}, 0x02, -20},
        {"authentication: header -1", [&] { return PICC_Reader_Authentication(handle, 0, 1); }, true, wrongHeader, 0, -1},
        {"authentication: status", [&] { return PICC_Reader_Authentication_Pass(handle, 0, 1, kKey); }, false, {},
         0x13, 0x13},
        {"key loading: header -1", [&] { return PICC_Reader_LoadKey(handle, 0, 1, kKey); }, true, wrongHeader, 0, -1},
        {"read: header -100", [&] { return PICC_Reader_Read(handle, 1, out); }, true, wrongHeader, 0, -100},
        {"read: status", [&] { return PICC_Reader_Read(handle, 1, out); }, false, {}, 0x14, 0x14},
        {"write: status", [&] { return PICC_Reader_Write(handle, 1, kBlock); }, false, {}, 0x12, 0x12},
        {"value read: header -1", [&] { return PICC_Reader_Readval(handle, 1, &value); }, true, wrongHeader, 0, -1},
        {"value read: refused -14", [&] { return PICC_Reader_Readval(handle, 1, &value); }, false, {}, 0x14, -14},
        {"value read: byte 13 not byte 15", [&] { return PICC_Reader_Readval(handle, 1, &value); }, true, damaged, 0, -14},
        {"value write: refused -14", [&] { return PICC_Reader_Initval(handle, 1, 5); }, false, {}, 0x12, -14},
        {"increment: header -1", [&] { return PICC_Reader_Increment(handle, 1, 5); }, true, wrongHeader, 0, -1},
        {"decrement: refused -14", [&] { return PICC_Reader_Decrement(handle, 1, 5); }, false, {}, 0x15, -14},
        {"reset: header -100", [&] { return PICC_Reader_M1Rest(handle, out); }, true, wrongHeader, 0, -100},
        {"vicinity: no header test", [&] { return PICC_Reader_Inventory(handle, out); }, true, noMarkers, 0, 0},
        {"vicinity: status", [&] { return PICC_Reader_15693_Write(handle, 1, four, out); }, false, {}, 0x12, 0x12},
        {"Ultralight: header -100", [&] { return PICC_Ultralight_Read(handle, 1, out); }, true, wrongHeader, 0, -100},
        {"Ultralight: status -200", [&] { return PICC_Ultralight_Write(handle, 1, four); }, false, {}, 0x12, -200},
        {"emulation: status -200", [&] { return PICC_CardEmulation(handle, 1); }, false, {}, 0x05, -200},
        {"emulation read: status -200", [&] { return PICC_CardEmulation_Read(handle, 0, &value, out); }, false, {},
         0x12, -200},
    });
    // A block is sixteen bytes: fewer are not one, and nothing is copied.
    std::fill(out, out + 16, 0xEE);
    reader->scriptReply(0x00, Bytes(15, 0x11), sim::ReplyForm::Short);
    EXPECT_EQ(PICC_Reader_Read(handle, 1, out), -100);
    EXPECT_EQ(out[0], 0xEE);
    // Answers longer than the documented buffers are refused.
    reader->scriptReply(0x00, Bytes(11, 0x11), sim::ReplyForm::Short);
    EXPECT_EQ(PICC_Reader_anticoll(handle, out), -100);
}

TEST_F(Contactless, AuthenticationRefusesSector40WithoutTraffic) {
    EXPECT_EQ(PICC_Reader_Authentication(handle, 0, 40), -14);
    EXPECT_EQ(PICC_Reader_Authentication_Pass(handle, 0, 40, kKey), -14);
    EXPECT_EQ(PICC_Reader_LoadKey(handle, 0, 255, kKey), -14);
    EXPECT_EQ(PICC_Reader_Authentication_Pass(handle, 0, 1, nullptr), -14);
    unsigned char out[32];
    EXPECT_EQ(PICC_Reader_Read(handle, 1, nullptr), -14);
    EXPECT_EQ(PICC_Reader_Inventory(handle, nullptr), -14);
    EXPECT_EQ(PICC_Reader_Authentication(-3, 0, 1), -12);
    EXPECT_EQ(PICC_Reader_Inventory(handle + 1, out), -12);
    EXPECT_EQ(frameCount(), 0u);
}

TEST_F(Contactless, ApduExchangeGrantsTheCardMoreTime) {
    unsigned char response[VOMEK_PICC_APDU_REPLY_MAX];
    const Bytes challenge = {0x00, 0x84, 0x00, 0x00, 0x08};

    // As a card asks: F2 and its parameter come back in a four-byte body.
    reader->scriptReply(0x00, {0x00, 0xF2, 0x05}, sim::ReplyForm::Apdu);
    reader->scriptReply(0x00, apduReply(0x03, {0xAB, 0x90, 0x00}), sim::ReplyForm::Apdu);
    EXPECT_EQ(PICC_Reader_Application(handle, 5, challenge.data(), response), 1);
    ASSERT_EQ(frameCount(), 2u);
    EXPECT_EQ(sent(1), frame({0x86, 0x00, 0xF2, 0x05}));
    EXPECT_EQ(Bytes(response, response + 3), (Bytes{0xAB, 0x90, 0x00}));
    EXPECT_EQ(clock.sleptMs(), 0u) << "the reply is fetched at once";

    // The CPU card in the field, asking three times before each answer.
    auto& card = place<sim::picc::CpuCard>(sim::picc::Kind::CpuTypeA);
    unsigned char ats[VOMEK_PICC_ATS_MAX];
    ASSERT_EQ(PICC_Reader_PowerOnTypeA(handle, ats), 5);
    card.askForTime(3, 0x0A);
    reader->clearObservations();
    EXPECT_EQ(PICC_Reader_Application(handle, 5, challenge.data(), response), 8);
    EXPECT_EQ(Bytes(response + 8, response + 10), (Bytes{0x90, 0x00}));
    EXPECT_EQ(framesWithCode(0x86), 4u);
    EXPECT_EQ(sent(3), frame({0x86, 0x00, 0xF2, 0x0A}));

    // A card that never stops asking is given up after 64 extensions.
    card.askForTime(1000);
    reader->clearObservations();
    EXPECT_EQ(PICC_Reader_Application(handle, 5, challenge.data(), response), -20);
    EXPECT_EQ(framesWithCode(0x86), 65u);

    // A busy reader is polled every 200 ms, with no pause before the first fetch.
    card.askForTime(0);
    reader->answerBusy(2);
    clock.resetCounters();
    EXPECT_EQ(PICC_Reader_Application(handle, 5, challenge.data(), response), 8);
    EXPECT_EQ(clock.sleptMs(), 400u);
}

TEST_F(Contactless, ApduAnswersSpanReportsAndFitTheBuffer) {
    const Bytes select = {0x00, 0xA4, 0x04, 0x00, 0x02, 0x3F, 0x00};
    unsigned char response[VOMEK_PICC_APDU_REPLY_MAX + 8];
    struct Case {
        const char* label;
        std::size_t n;  // answer bytes, SW1 SW2 included
        int result;
    };
    const Case cases[] = {
        {"25 bytes fill the first report", 25, 23},
        {"26 take a second report", 26, 24},
        {"the longest that fits", VOMEK_PICC_APDU_REPLY_MAX, VOMEK_PICC_APDU_REPLY_MAX - 2},
        {"one more is refused", VOMEK_PICC_APDU_REPLY_MAX + 1, -100},
        {"status words alone", 2, 0},
        {"no status words", 1, -100},
        {"nothing", 0, -100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Bytes answer = counting(c.n, 0x20);
        reader->scriptReply(0x00, apduReply(0x02, answer), sim::ReplyForm::Apdu);
        std::fill(std::begin(response), std::end(response), 0xEE);
        EXPECT_EQ(PICC_Reader_Application(handle, static_cast<int>(select.size()), select.data(), response), c.result);
        const std::size_t copied = c.result >= 0 ? c.n : 0;
        EXPECT_EQ(Bytes(response, response + copied), Bytes(answer.begin(), answer.begin() + static_cast<std::ptrdiff_t>(copied)));
        EXPECT_EQ(response[copied], 0xEE) << "nothing behind the answer";
    }
    // A failure status is the reader's: -20.
    reader->scriptReply(0x02, {}, sim::ReplyForm::Apdu);
    EXPECT_EQ(PICC_Reader_Application(handle, 7, select.data(), response), -20);
    // Lengths outside 1..65532 and missing buffers send nothing.
    reader->clearObservations();
    EXPECT_EQ(PICC_Reader_Application(handle, 0, select.data(), response), -14);
    EXPECT_EQ(PICC_Reader_Application(handle, 65533, select.data(), response), -14);
    EXPECT_EQ(PICC_Reader_Application(handle, 7, nullptr, response), -14);
    EXPECT_EQ(frameCount(), 0u);
}

TEST_F(Contactless, CpuCardsOfBothTypesAnswerApdus) {
    // SELECT of the application (61 xx), GET RESPONSE, READ BINARY of its file.
    const Bytes select = {0x00, 0xA4, 0x04, 0x00, 0x0E, '1', 'P', 'A', 'Y', '.', 'S', 'Y', 'S', '.', 'D', 'D', 'F', '0', '1'};
    const Bytes getResponse = {0x00, 0xC0, 0x00, 0x00, 0x12};
    const Bytes readBinary = {0x00, 0xB0, 0x95, 0x00, 0x40};
    for (auto kind : {sim::picc::Kind::CpuTypeA, sim::picc::Kind::CpuTypeB}) {
        const bool typeA = kind == sim::picc::Kind::CpuTypeA;
        SCOPED_TRACE(typeA ? "type A" : "type B");
        place(kind);
        unsigned char answer[VOMEK_PICC_ATS_MAX], response[VOMEK_PICC_APDU_REPLY_MAX];
        // Each type only in its own reader mode.
        EXPECT_EQ(typeA ? PICC_Reader_SetTypeB(handle) : PICC_Reader_SetTypeA(handle), 0);
        EXPECT_EQ(typeA ? PICC_Reader_PowerOnTypeA(handle, answer) : PICC_Reader_PowerOnTypeB(handle, answer), -20);
        EXPECT_EQ(typeA ? PICC_Reader_SetTypeA(handle) : PICC_Reader_SetTypeB(handle), 0);
        EXPECT_GT(typeA ? PICC_Reader_PowerOnTypeA(handle, answer) : PICC_Reader_PowerOnTypeB(handle, answer), 0);
        int n = PICC_Reader_Application(handle, static_cast<int>(select.size()), select.data(), response);
        ASSERT_EQ(n, 0);
        EXPECT_EQ(response[0], 0x61);
        EXPECT_EQ(PICC_Reader_Application(handle, 5, getResponse.data(), response), 0x12);
        n = PICC_Reader_Application(handle, 5, readBinary.data(), response);
        ASSERT_EQ(n, 64);
        EXPECT_EQ(Bytes(response, response + 4), (Bytes{1, 2, 3, 4}));
        EXPECT_EQ(Bytes(response + 64, response + 66), (Bytes{0x90, 0x00}));
        // The field off ends the card's session.
        EXPECT_EQ(PICC_Reader_RFControl(handle, 0), 0);
        EXPECT_EQ(PICC_Reader_Application(handle, 5, readBinary.data(), response), -20);
    }
}

TEST_F(Contactless, MifareSectorsKeysAndBlocks) {
    auto& card = placeMifare();
    unsigned char block[16];
    // Nothing before the card is selected and a sector opened.
    EXPECT_EQ(PICC_Reader_Read(handle, 4, block), 0x02);
    activateTypeA();
    EXPECT_EQ(PICC_Reader_Read(handle, 4, block), 0x14);
    // A wrong key sends the card back to idle.
    EXPECT_EQ(PICC_Reader_Authentication_Pass(handle, 0, 1, kKey), 0x13);
    EXPECT_EQ(PICC_Reader_Authentication(handle, 0, 1), 0x02);
    openSector(1);
    ASSERT_EQ(PICC_Reader_Write(handle, 4, kBlock), 0);
    ASSERT_EQ(PICC_Reader_Read(handle, 4, block), 0);
    EXPECT_EQ(Bytes(block, block + 16), Bytes(kBlock, kBlock + 16));
    EXPECT_EQ(PICC_Reader_Read(handle, 8, block), 0x14) << "another sector";
    // The trailer: key A reads as zeros, access bits and key B as they are.
    ASSERT_EQ(PICC_Reader_Read(handle, 7, block), 0);
    EXPECT_EQ(Bytes(block, block + 10), (Bytes{0, 0, 0, 0, 0, 0, 0xFF, 0x07, 0x80, 0x69}));
    // New key A; the reader's held key no longer opens the sector, a loaded one does.
    Bytes trailer(kKey, kKey + 6);
    trailer.insert(trailer.end(), {0xFF, 0x07, 0x80, 0x69, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    ASSERT_EQ(PICC_Reader_Write(handle, 7, trailer.data()), 0);
    activateTypeA();
    EXPECT_EQ(PICC_Reader_Authentication(handle, 0, 1), 0x13);
    ASSERT_EQ(PICC_Reader_LoadKey(handle, 0, 1, kKey), 0);
    openSector(1);
    EXPECT_EQ(card.authenticatedSector(), 1);
    // Block 0 is the manufacturer's.
    openSector(0);
    EXPECT_EQ(PICC_Reader_Write(handle, 0, kBlock), 0x12);
    ASSERT_EQ(PICC_Reader_Read(handle, 0, block), 0);
    EXPECT_EQ(Bytes(block, block + 4), (Bytes{0x1A, 0x2B, 0x3C, 0x4D}));
}

TEST_F(Contactless, ValueBlocksAreEncodedCheckedAndChangedOnTheCard) {
    placeMifare();
    openSector(1);
    int value = 0;
    ASSERT_EQ(PICC_Reader_Initval(handle, 5, 100), 0);
    ASSERT_EQ(PICC_Reader_Readval(handle, 5, &value), 0);
    EXPECT_EQ(value, 100);
    EXPECT_EQ(PICC_Reader_Increment(handle, 5, 25), 0);
    EXPECT_EQ(PICC_Reader_Decrement(handle, 5, 200), 0);
    ASSERT_EQ(PICC_Reader_Readval(handle, 5, &value), 0);
    EXPECT_EQ(value, -75);
    // The card refuses to leave the 32-bit range, and values in plain blocks.
    ASSERT_EQ(PICC_Reader_Initval(handle, 6, 0x7FFFFFF0), 0);
    EXPECT_EQ(PICC_Reader_Increment(handle, 6, 0x10), -14);
    ASSERT_EQ(PICC_Reader_Write(handle, 4, kBlock), 0);
    EXPECT_EQ(PICC_Reader_Increment(handle, 4, 1), -14);
    EXPECT_EQ(PICC_Reader_Readval(handle, 4, &value), -14);
    EXPECT_EQ(value, -75) << "untouched by a damaged block";
    EXPECT_EQ(PICC_Reader_Decrement(handle, 7, 1), -14) << "a trailer holds no value";
}

TEST_F(Contactless, UltralightVicinityAndEmulationCards) {
    unsigned char out[VOMEK_PICC_REPLY_MAX] = {};
    const unsigned char data[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    place(sim::picc::Kind::Ultralight);
    ASSERT_EQ(PICC_Ultralight_Write(handle, 4, data), 0);
    ASSERT_EQ(PICC_Ultralight_Read(handle, 4, out), 16);
    EXPECT_EQ(Bytes(out, out + 4), Bytes(data, data + 4));
    EXPECT_EQ(PICC_Ultralight_Write(handle, 1, data), -200) << "the serial number is read-only";
    const unsigned char lockPage4[4] = {0, 0, 0x10, 0};
    ASSERT_EQ(PICC_Ultralight_Write(handle, 2, lockPage4), 0);
    EXPECT_EQ(PICC_Ultralight_Write(handle, 4, data), -200) << "locked";
    ASSERT_EQ(PICC_Ultralight_Read(handle, 14, out), 16);
    EXPECT_EQ(out[8], 0x04) << "a read past page 15 wraps to page 0";

    place(sim::picc::Kind::Vicinity);
    ASSERT_EQ(PICC_Reader_Inventory(handle, out), 0);
    EXPECT_EQ(Bytes(out, out + 10), (Bytes{0x00, 0x00, 0x78, 0x56, 0x34, 0x12, 0x00, 0x01, 0x04, 0xE0}));
    ASSERT_EQ(PICC_Reader_15693_Write(handle, 3, data, out), 0);
    ASSERT_EQ(PICC_Reader_15693_Read(handle, 3, out), 0);
    EXPECT_EQ(Bytes(out, out + 5), (Bytes{0x00, 0xDE, 0xAD, 0xBE, 0xEF}));
    ASSERT_EQ(PICC_Reader_LockDataBlock(handle, 3, out), 0);
    EXPECT_EQ(PICC_Reader_15693_Write(handle, 3, data, out), 0x12);
    const unsigned char afi[2] = {0x00, 0x42}, lock[2] = {0x01, 0x00};
    ASSERT_EQ(PICC_Reader_API(handle, afi, out), 0);
    ASSERT_EQ(PICC_Reader_API(handle, lock, out), 0);
    EXPECT_EQ(PICC_Reader_API(handle, afi, out), 0x12) << "the AFI is locked";
    ASSERT_EQ(PICC_Reader_SystemInfor(handle, out), 0);
    EXPECT_EQ(out[11], 0x42);
    EXPECT_EQ(PICC_Reader_15693_Read(handle, 28, out), 0x05) << "a block the tag does not have";

    int length = -1;
    EXPECT_EQ(PICC_CardEmulation_Read(handle, 0, &length, out), -200) << "not emulating";
    ASSERT_EQ(PICC_CardEmulation(handle, 1), 0);
    reader->emulationReceives({0x11, 0x22, 0x33});
    ASSERT_EQ(PICC_CardEmulation_Read(handle, 5, &length, out), 0);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(Bytes(out, out + 3), (Bytes{0x11, 0x22, 0x33}));
    EXPECT_EQ(reader->emulationParameter(), 5);
}

TEST_F(Contactless, WedgeTypesABlockOncePerCard) {
    placeMifare();
    openSector(1);
    ASSERT_EQ(PICC_Reader_Write(handle, 4, kBlock), 0);
    reader->clearObservations();

    EXPECT_EQ(QX_USBkey(handle, 4, 2), 0);
    EXPECT_EQ(keys.typed(), "1AFF");
    // Request, anticollision, select, authentication with key mode 0 and
    // the sector of the block, read, one beep.
    ASSERT_EQ(frameCount(), 6u);
    EXPECT_EQ(sent(3), frame({0x44, 0x00, 0x01}));
    EXPECT_EQ(sent(4), frame({0x46, 0x04}));
    EXPECT_EQ(sent(5), frame({0xB2, 16}));

    // The same card again types nothing.
    keys.events.clear();
    EXPECT_EQ(QX_USBkey(handle, 4, 16), -1);
    EXPECT_TRUE(keys.events.empty());
    EXPECT_EQ(framesWithCode(0x46), 1u);

    // Another card is typed, upper-case, up to sixteen bytes.
    placeMifare({0x01, 0x02, 0x03, 0x04});
    keys.events.clear();
    EXPECT_EQ(QX_USBkey(handle, 0, 16), 0);
    EXPECT_EQ(keys.typed(), "01020304040804000000000000000000");
}

TEST_F(Contactless, WedgeFailuresAndWhatItRemembers) {
    placeMifare();
    // Out of range, or no keyboard to type into: nothing reaches the reader.
    EXPECT_EQ(QX_USBkey(handle, 4, 17), -14);
    EXPECT_EQ(QX_USBkey(handle, 256, 2), -14);
    EXPECT_EQ(QX_USBkey(handle, 4, -1), -14);
    EXPECT_EQ(QX_USBkey(0, 4, 2), -12);
    keys.isReady = false;
    EXPECT_EQ(QX_USBkey(handle, 4, 2), -2);
    EXPECT_EQ(frameCount(), 0u);
    keys.isReady = true;

    // A key lost while typing: the card is not counted as typed.
    keys.failAfter = 3;
    EXPECT_EQ(QX_USBkey(handle, 4, 2), -2);
    keys.events.clear();
    EXPECT_EQ(QX_USBkey(handle, 4, 2), 0);
    EXPECT_EQ(keys.typed(), "0000");

    // A card that fails its selection is tried again next time.
    placeMifare({0x05, 0x06, 0x07, 0x08});
    reader->scriptReply(0x00, {});
    reader->scriptReply(0x00, {0x05, 0x06, 0x07, 0x08}, sim::ReplyForm::Short);
    reader->scriptReply(0x02, {});
    EXPECT_EQ(QX_USBkey(handle, 4, 1), -1);
    keys.events.clear();
    EXPECT_EQ(QX_USBkey(handle, 4, 1), 0);
    EXPECT_EQ(keys.typed(), "00");

    // A sector the key does not open: three beeps, once per card.
    placeMifare({0x09, 0x0A, 0x0B, 0x0C});
    reader->clearObservations();
    EXPECT_EQ(QX_USBkey(handle, 200, 1), -1) << "sector 50 is refused before it is sent";
    EXPECT_EQ(framesWithCode(0xB2), 3u);
    EXPECT_EQ(framesWithCode(0x44), 0u);
    EXPECT_EQ(QX_USBkey(handle, 200, 1), -1);
    EXPECT_EQ(framesWithCode(0xB2), 3u);

    // No card in the field.
    reader->placeInField(nullptr);
    EXPECT_EQ(QX_USBkey(handle, 4, 1), -1);
}

}  // namespace
