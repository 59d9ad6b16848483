#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "opened_reader.h"
#include "platform/bytes.h"

namespace {

using PowerOnFn = int(VOMEK_CALL*)(int, int, unsigned char*);

class Contact : public OpenedReader {
protected:
    // Automatic PPS is process-wide: no test may leave it on.
    void TearDown() override {
        ICC_Reader_PPS(0);
        OpenedReader::TearDown();
    }

    // Scripts an answer to reset; the field-off command that precedes
    // every power-on except Zpre takes a scripted reply of its own.
    void scriptAtr(const Bytes& atr, bool fieldOffFirst = true, std::uint8_t status = 0) {
        if (fieldOffFirst) reader->scriptReply(0x00, {});
        reader->scriptReply(status, atr, sim::ReplyForm::Short);
    }

    static Bytes apduFrame(std::uint8_t slotCode, const Bytes& apdu, std::uint8_t code = 0x72) {
        Bytes body{code, slotCode, 0x00};
        platform::appendBytes(body, apdu.begin(), apdu.end());
        return frameOf(body);
    }

    static const Bytes& fieldOff() {
        static const Bytes f = frame({0x4E, 0x00});
        return f;
    }
};

TEST_F(Contact, PowerOnFramesCarryTheReadersSlotCode) {
    EXPECT_EQ(frame({0x74, 0x0C, 0x13}), (Bytes{0x00, 0x02, 0x08, 0x00, 0x03, 0x00, 0x74, 0x0C, 0x13, 0x60}));
    EXPECT_EQ(frame({0x75, 0x0C, 0x40}), (Bytes{0x00, 0x02, 0x08, 0x00, 0x03, 0x00, 0x75, 0x0C, 0x40, 0x32}));

    struct Case {
        int slot;
        std::uint8_t code, zpreCode;
    };
    const Case cases[] = {
        {1, 0x0C, 0x0C},    {2, 0x11, 0x91},    {17, 0x0D, 0x8D},   {18, 0x0E, 0x8E},
        {19, 0x0F, 0x8F},   {20, 0x10, 0x90},   {21, 0x12, 0x92},   {22, 0x13, 0x93},
        {23, 0x14, 0x94},   {24, 0x15, 0x00},   // SAM 8 has no Zpre code
        {3, 0x00, 0x00},    {0, 0x00, 0x00},    {25, 0x00, 0x00},   // not a slot
        {0x101, 0x0C, 0x0C},  // only the low byte counts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        unsigned char atr[32];

        reader->clearObservations();
        clock.resetCounters();
        scriptAtr({});
        EXPECT_EQ(ICC_Reader_pre_PowerOn(handle, c.slot, atr), 0);
        ASSERT_EQ(frameCount(), 2u);
        EXPECT_EQ(sent(0), fieldOff());
        EXPECT_EQ(sent(1), frame({0x74, c.code, 0x13}));
        EXPECT_EQ(clock.sleptMs(), 70u);

        reader->clearObservations();
        clock.resetCounters();
        scriptAtr({});
        EXPECT_EQ(ICC_Reader_hot_PowerOn(handle, c.slot, atr), 0);
        ASSERT_EQ(frameCount(), 2u);
        EXPECT_EQ(sent(0), fieldOff());
        EXPECT_EQ(sent(1), frame({0x75, c.code, 0x40}));
        EXPECT_EQ(clock.sleptMs(), 70u);

        // Zpre leaves the contactless field alone and does not pause.
        reader->clearObservations();
        clock.resetCounters();
        scriptAtr({}, false);
        EXPECT_EQ(ICC_Reader_Zpre_PowerOn(handle, c.slot, atr), 0);
        ASSERT_EQ(frameCount(), 1u);
        EXPECT_EQ(sent(0), frame({0x74, c.zpreCode, 0x13}));
        EXPECT_EQ(clock.sleptMs(), 0u);
    }
}

TEST_F(Contact, AnswerToResetIsCopiedOnlyWhenItFitsAReport) {
    const Bytes atr13 = {0x3B, 0x6D, 0x00, 0x00, 0x57, 0x44, 0x36, 0x0C, 0x86, 0x00, 0x00, 0x20, 0x01};
    struct Case {
        const char* label;
        PowerOnFn fn;
        bool fieldOff;
        std::vector<sim::Report> raw;  // used when not empty
        Bytes atr;
        std::uint8_t status;
        int result;
    };
    sim::Report claims29 = report({0x00, 0x02, 0x02, 0x00, 29});
    std::fill(claims29.begin() + 5, claims29.end(), 0x3B);
    const Case cases[] = {
        {"cold reset", ICC_Reader_pre_PowerOn, true, {}, atr13, 0x00, 13},
        {"warm reset", ICC_Reader_hot_PowerOn, true, {}, atr13, 0x00, 13},
        {"cold reset keeping the field", ICC_Reader_Zpre_PowerOn, false, {}, atr13, 0x00, 13},
        {"28 bytes fill the report", ICC_Reader_pre_PowerOn, true, {}, counting(28, 0x30), 0x00, 28},
        {"no answer", ICC_Reader_pre_PowerOn, true, {}, {}, 0x00, 0},
        {"no card", ICC_Reader_pre_PowerOn, true, {}, atr13, 0x02, -4},
        {"mute card, warm", ICC_Reader_hot_PowerOn, true, {}, {}, 0xFF, -4},
        {"length byte 29 is more than a report carries", ICC_Reader_pre_PowerOn, true, {claims29}, {}, 0x00, -100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.raw.empty()) {
            scriptAtr(c.atr, c.fieldOff, c.status);
        } else {
            reader->scriptReply(0x00, {});
            reader->scriptRawReports(c.raw);
        }
        Bytes out(64, 0xEE);
        EXPECT_EQ(c.fn(handle, 1, out.data()), c.result);
        std::size_t copied = c.result > 0 ? static_cast<std::size_t>(c.result) : 0;
        EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(copied)),
                  Bytes(c.atr.begin(), c.atr.begin() + static_cast<std::ptrdiff_t>(copied)));
        EXPECT_TRUE(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(copied), out.end(),
                                [](std::uint8_t b) { return b == 0xEE; }))
            << "nothing written behind the answer";
    }
}

TEST_F(Contact, PowerOnTriesWarmResetThenCold) {
    const Bytes atr = {0x3B, 0x02, 0x14, 0x50};
    struct Case {
        const char* label;
        std::uint8_t hotStatus;
        Bytes hotAtr;
        std::uint8_t coldStatus;
        int result;
        std::size_t frames;
    };
    const Case cases[] = {
        {"warm reset answers", 0x00, atr, 0x00, 4, 2},
        {"warm reset gives no answer", 0x00, {}, 0x00, 4, 4},
        {"warm reset fails", 0x02, {}, 0x00, 4, 4},
        {"both fail", 0x02, {}, 0x02, -4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        reader->clearObservations();
        clock.resetCounters();
        scriptAtr(c.hotAtr, true, c.hotStatus);
        if (c.frames == 4) scriptAtr(atr, true, c.coldStatus);
        unsigned char out[32] = {};
        EXPECT_EQ(ICC_Reader_PowerOn(handle, 1, out), c.result);
        ASSERT_EQ(frameCount(), c.frames);
        EXPECT_EQ(code(1), 0x75);
        if (c.frames == 4) {
            EXPECT_EQ(sent(3), frame({0x74, 0x0C, 0x13}));
        }
        if (c.result > 0) {
            EXPECT_EQ(Bytes(out, out + 4), atr);
        }
        EXPECT_EQ(clock.sleptMs(), 70u * (c.frames / 2));
    }
}

TEST_F(Contact, PowerOnHexWritesUpperCaseTextAndReturnsBytes) {
    scriptAtr({0x3B, 0x02, 0xab, 0x50});
    char text[64];
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(ICC_Reader_PowerOnHEX(handle, 17, text), 4);
    EXPECT_STREQ(text, "3B02AB50");
    EXPECT_EQ(sent(1), frame({0x75, 0x0D, 0x40}));

    // A failure leaves the text as it was.
    scriptAtr({}, true, 0x02);
    scriptAtr({}, true, 0x02);
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(ICC_Reader_PowerOnHEX(handle, 1, text), -4);
    EXPECT_EQ(text[0], 'x');
}

TEST_F(Contact, PowerOffSwitchesTheFieldOffFirstAndReturnsTheStatus) {
    reader->scriptReply(0x00, {});
    reader->scriptReply(0x00, {});
    EXPECT_EQ(ICC_Reader_PowerOff(handle, 1), 0);
    ASSERT_EQ(frameCount(), 2u);
    EXPECT_EQ(sent(0), fieldOff());
    EXPECT_EQ(reader->rfMode(), 0);
    // The length field says 1 for the two body bytes; the check byte
    // still follows the slot code.
    EXPECT_EQ(sent(1), (Bytes{0x00, 0x02, 0x08, 0x00, 0x01, 0x00, 0x73, 0x0C, 0x08 ^ 0x01 ^ 0x73 ^ 0x0C}));
    EXPECT_TRUE(reader->frames()[1].checkOk);
    EXPECT_EQ(clock.sleptMs(), 60u);

    struct Case {
        const char* label;
        sim::Report reply;
        int result;
    };
    const Case cases[] = {
        {"done", report({0x00, 0x02, 0x02, 0x00}), 0},
        {"reader status", report({0x00, 0x02, 0x02, 0x05}), 5},
        {"reply marker wrong", report({0x00, 0x02, 0x00, 0x00}), -1},
        {"spanning marker", report({0x00, 0x82, 0x02, 0x00}), -1},
        {"failed fetch (zeroed report)", report({}), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        reader->clearObservations();
        reader->scriptReply(0x00, {});
        reader->scriptRawReports({c.reply});
        EXPECT_EQ(ICC_Reader_PowerOff(handle, 17), c.result);
        EXPECT_EQ(code(1), 0x73);
        EXPECT_EQ(reader->frames()[1].body, (Bytes{0x73, 0x0D}));
    }
}

TEST_F(Contact, GetStatusIsAColdResetThatLeavesTheCardPowered) {
    scriptAtr({0x3B, 0x00});
    EXPECT_EQ(ICC_Reader_GetStatus(handle, 17), 0);
    ASSERT_EQ(frameCount(), 2u);
    EXPECT_EQ(sent(1), frame({0x74, 0x0D, 0x13}));

    scriptAtr({}, true, 0x02);
    EXPECT_EQ(ICC_Reader_GetStatus(handle, 1), -2);
    // A rejected handle is one more failed power-on.
    EXPECT_EQ(ICC_Reader_GetStatus(handle + 1000, 1), -2);
}

TEST_F(Contact, ApduExchangeSendsTheCommandAndReturnsTheAnswer) {
    const Bytes challenge = {0x00, 0x84, 0x00, 0x00, 0x08};
    const Bytes answer = {1, 2, 3, 4, 5, 6, 7, 8, 0x90, 0x00};
    reader->scriptReply(0x00, answer);
    Bytes out(300, 0xEE);
    EXPECT_EQ(ICC_Reader_Application(handle, 17, 5, challenge.data(), out.data()), 10);
    EXPECT_EQ(sent(0), apduFrame(0x0D, challenge));
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 10), answer);
    EXPECT_EQ(out[10], 0xEE);
    EXPECT_EQ(clock.sleptMs(), 100u);

    // The long-command path differs only in its code.
    reader->clearObservations();
    reader->scriptReply(0x00, answer);
    EXPECT_EQ(ICC_Reader_LongApplication(handle, 1, 5, challenge.data(), out.data()), 10);
    EXPECT_EQ(sent(0), apduFrame(0x0C, challenge, 0x78));
}

TEST_F(Contact, LongCommandsSpanReports) {
    struct Case {
        std::size_t apdu;
        std::size_t reports;
    };
    // frame = apdu + 10 bytes: 40 -> 50 (two reports), 23 -> 33 (one), 300 -> 310 (ten)
    for (Case c : {Case{23, 1}, Case{24, 2}, Case{40, 2}, Case{300, 10}}) {
        SCOPED_TRACE(c.apdu);
        reader->clearObservations();
        Bytes apdu = counting(c.apdu);
        Bytes out(258);
        reader->scriptReply(0x00, {0x90, 0x00});
        EXPECT_EQ(ICC_Reader_Application(handle, 1, static_cast<int>(c.apdu), apdu.data(), out.data()), 2);
        ASSERT_EQ(frameCount(), 1u);
        EXPECT_EQ(reader->frames()[0].reports, c.reports);
        EXPECT_EQ(reader->reportsSet(), c.reports);
        EXPECT_TRUE(reader->frames()[0].checkOk);
        EXPECT_EQ(sent(0), apduFrame(0x0C, apdu));
        EXPECT_EQ(Bytes(out.begin(), out.begin() + 2), (Bytes{0x90, 0x00}));
    }
    reader->clearObservations();
    Bytes apdu = counting(300);
    Bytes out(258);
    reader->scriptReply(0x00, {0x90, 0x00});
    EXPECT_EQ(ICC_Reader_LongApplication(handle, 2, 300, apdu.data(), out.data()), 2);
    EXPECT_EQ(sent(0), apduFrame(0x11, apdu, 0x78));
}

TEST_F(Contact, ApduExchangeFailures) {
    const Bytes select = {0x00, 0xA4, 0x04, 0x00, 0x00};
    auto exchange = [&](Bytes& out) {
        return ICC_Reader_Application(handle, 1, static_cast<int>(select.size()), select.data(), out.data());
    };
    {
        SCOPED_TRACE("an answer of 258 bytes is the most a card gives");
        Bytes answer = counting(258);
        reader->scriptReply(0x00, answer);
        Bytes out(300, 0xEE);
        EXPECT_EQ(exchange(out), 258);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + 258), answer);
        EXPECT_EQ(out[258], 0xEE);
    }
    struct Case {
        const char* label;
        std::size_t answerBytes;
        std::uint8_t status;
        int failSets, failGets;
        int result;
    };
    const Case cases[] = {
        {"259 bytes: nothing copied", 259, 0x00, 0, 0, -100},
        {"reader status", 2, 0x6F, 0, 0, -20},
        {"report not sent", 2, 0x00, 1, 0, -15},
        {"reply not fetched", 2, 0x00, 0, 1, -15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        reader->scriptReply(c.status, counting(c.answerBytes));
        reader->failSets(c.failSets);
        reader->failGets(c.failGets);
        Bytes out(300, 0xEE);
        EXPECT_EQ(exchange(out), c.result);
        EXPECT_EQ(out, Bytes(300, 0xEE));
        reader->failSets(0);
        reader->failGets(0);
    }
    {
        SCOPED_TRACE("a negative length is refused before anything is sent");
        reader->clearObservations();
        Bytes out(8);
        EXPECT_EQ(ICC_Reader_Application(handle, 1, -1, select.data(), out.data()), -14);
        EXPECT_EQ(ICC_Reader_LongApplication(handle, 1, -5, select.data(), out.data()), -14);
        EXPECT_EQ(reader->reportsSet(), 0u);
    }
}

// The long-command path takes an extended answer, as much as the reply's
// length field can say; the short path stays at one short answer.
TEST_F(Contact, LongExchangeTakesExtendedAnswers) {
    const Bytes select = {0x00, 0xA4, 0x04, 0x00, 0x00};
    struct Case {
        const char* label;
        std::size_t answer;
        int shortResult, longResult;
    };
    const Case cases[] = {
        {"a short answer", 258, 258, 258},
        {"just past a short answer", 259, -100, 259},
        {"4 KiB", 4096, -100, 4096},
        {"all the length field can say", 0xFFFF, -100, 0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Bytes answer = counting(c.answer);
        for (bool isLong : {false, true}) {
            reader->clearObservations();
            reader->scriptReply(0x00, answer);
            Bytes out(VOMEK_LONG_APDU_REPLY_MAX + 16, 0xEE);
            const std::size_t capacity = isLong ? VOMEK_LONG_APDU_REPLY_MAX : VOMEK_APDU_REPLY_MAX;
            int n = isLong ? ICC_Reader_LongApplication(handle, 1, 5, select.data(), out.data())
                           : ICC_Reader_Application(handle, 1, 5, select.data(), out.data());
            const int expected = isLong ? c.longResult : c.shortResult;
            EXPECT_EQ(n, expected) << (isLong ? "long" : "short");
            const std::size_t copied = expected > 0 ? static_cast<std::size_t>(expected) : 0;
            EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(copied)),
                      Bytes(answer.begin(), answer.begin() + static_cast<std::ptrdiff_t>(copied)));
            EXPECT_TRUE(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(std::max(copied, capacity)), out.end(),
                                    [](std::uint8_t b) { return b == 0xEE; }))
                << "nothing behind the documented size";
        }
    }
}

TEST_F(Contact, HexExchangeConvertsBothWaysAndFetchesWhatTheCardHolds) {
    {
        SCOPED_TRACE("GET CHALLENGE");
        reader->scriptReply(0x00, {0x11, 0x22, 0x33, 0x44, 0xAA, 0xBB, 0xCC, 0xDD, 0x90, 0x00});
        char text[600];
        EXPECT_EQ(ICC_Reader_ApplicationHEX(handle, 1, "0084000008", text), 20);
        EXPECT_STREQ(text, "11223344AABBCCDD9000");
        ASSERT_EQ(frameCount(), 1u);
        EXPECT_EQ(sent(0), apduFrame(0x0C, {0x00, 0x84, 0x00, 0x00, 0x08}));
    }
    {
        SCOPED_TRACE("an odd last digit is dropped; lower case is read");
        reader->clearObservations();
        char text[16];
        reader->scriptReply(0x00, {0x90, 0x00});
        EXPECT_EQ(ICC_Reader_ApplicationHEX(handle, 17, "00a40400001", text), 4);
        EXPECT_STREQ(text, "9000");
        EXPECT_EQ(sent(0), apduFrame(0x0D, {0x00, 0xA4, 0x04, 0x00, 0x00}));
    }
    {
        SCOPED_TRACE("61 1C brings a GET RESPONSE for 0x1C bytes");
        reader->clearObservations();
        Bytes rest = counting(28, 0xA0);
        rest.push_back(0x90);
        rest.push_back(0x00);
        reader->scriptReply(0x00, {0x61, 0x1C});
        reader->scriptReply(0x00, rest);
        char text[600];
        EXPECT_EQ(ICC_Reader_ApplicationHEX(handle, 1, "00B0950000", text), 60);
        ASSERT_EQ(frameCount(), 2u);
        EXPECT_EQ(sent(1), apduFrame(0x0C, {0x00, 0xC0, 0x00, 0x00, 0x1C}));
        std::string expected;
        for (std::uint8_t b : rest) {
            char two[3];
            std::snprintf(two, sizeof two, "%02X", b);
            expected += two;
        }
        EXPECT_EQ(std::string(text), expected);
    }
    struct Case {
        const char* label;
        std::uint8_t firstStatus;
        bool getResponse;
        std::uint8_t secondStatus;
        int result;
    };
    const Case failures[] = {
        {"first exchange fails", 0x6F, false, 0, -20},
        {"GET RESPONSE fails: its error doubled", 0x00, true, 0x6F, -40},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.label);
        reader->scriptReply(c.firstStatus, {0x61, 0x10});
        if (c.getResponse) reader->scriptReply(c.secondStatus, {});
        char text[64];
        std::memset(text, 'x', sizeof text);
        EXPECT_EQ(ICC_Reader_ApplicationHEX(handle, 1, "0084000010", text), c.result);
        EXPECT_EQ(text[0], 'x') << "text left alone";
    }
}

// Automatic PPS after a power-on: which ATRs bring a PPS request, which
// set the slot parameters, and when the card's answer is a refusal.
TEST_F(Contact, AutomaticPpsFollowsTheAnswerToReset) {
    auto pps = [](std::uint8_t slotCode, std::uint8_t ta1) {
        return apduFrame(slotCode, {0xFF, 0x10, ta1, static_cast<std::uint8_t>(ta1 ^ 0xEF)});
    };
    auto params = [](std::uint8_t slotCode, std::uint8_t ta1) { return frame({0x7A, slotCode, 0x00, ta1}); };
    const Bytes refusal = {0x6A, 0x81};
    const Bytes none;

    struct Case {
        const char* label;
        PowerOnFn fn;
        int slot;
        std::uint8_t flag;
        Bytes atr;
        Bytes ppsAnswer;  // the card's answer to the PPS request, when one goes out
        int result;
        std::vector<Bytes> after;  // frames after the power-on
    };
    const Case cases[] = {
        {"flag off: never a PPS", ICC_Reader_pre_PowerOn, 1, 0, {0x3B, 0x11, 0x13, 0x31}, none, 4, {}},
        {"no historical bytes", ICC_Reader_pre_PowerOn, 1, 1, {0x3B, 0x10, 0x96}, none, 3, {}},
        {"no TA1", ICC_Reader_pre_PowerOn, 1, 1, {0x3B, 0x01, 0x31}, none, 3, {}},
        {"TA1 alone: PPS, then slot parameters", ICC_Reader_pre_PowerOn, 1, 1, {0x3B, 0x11, 0x96, 0x31},
         {0xFF, 0x10, 0x96, 0x79}, 4, {pps(0x0C, 0x96), params(0x0C, 0x96)}},
        {"card refuses a demanding speed", ICC_Reader_pre_PowerOn, 1, 1, {0x3B, 0x11, 0x13, 0x31}, refusal, -1,
         {pps(0x0C, 0x13)}},
        {"card echoes a demanding speed", ICC_Reader_pre_PowerOn, 1, 1, {0x3B, 0x11, 0x18, 0x31},
         {0xFF, 0x10, 0x18, 0xF7}, 4, {pps(0x0C, 0x18), params(0x0C, 0x18)}},
        {"same answer, speed that is not demanding", ICC_Reader_pre_PowerOn, 1, 1, {0x3B, 0x11, 0x11, 0x31},
         refusal, 4, {pps(0x0C, 0x11), params(0x0C, 0x11)}},
        {"TD1 without TA2: the answer is not judged", ICC_Reader_pre_PowerOn, 1, 1,
         {0x3B, 0x91, 0x13, 0x01, 0x31}, refusal, 5, {pps(0x0C, 0x13), params(0x0C, 0x13)}},
        {"specific mode, TA1 1x: parameters without PPS", ICC_Reader_pre_PowerOn, 1, 1,
         {0x3B, 0x91, 0x18, 0x10, 0x00, 0x31}, none, 6, {params(0x0C, 0x18)}},
        {"specific mode, TA1 9x", ICC_Reader_pre_PowerOn, 1, 1, {0x3B, 0x91, 0x96, 0x10, 0x00, 0x31}, none, 6,
         {params(0x0C, 0x96)}},
        {"specific mode, other TA1", ICC_Reader_pre_PowerOn, 1, 1, {0x3B, 0x91, 0x58, 0x10, 0x00, 0x31}, none, 6,
         {}},
        {"specific mode, implicit parameters", ICC_Reader_pre_PowerOn, 1, 1, {0x3B, 0x91, 0x18, 0x10, 0x10, 0x31},
         none, 6, {}},
        {"TD1 found behind TB1 and TC1", ICC_Reader_pre_PowerOn, 1, 1,
         {0x3B, 0xF1, 0x18, 0x00, 0x00, 0x10, 0x00, 0x31}, none, 8, {params(0x0C, 0x18)}},
        {"warm reset too", ICC_Reader_hot_PowerOn, 1, 1, {0x3B, 0x11, 0x96, 0x31}, {0xFF, 0x10, 0x96, 0x79}, 4,
         {pps(0x0C, 0x96), params(0x0C, 0x96)}},
        {"Zpre on SAM 1 too", ICC_Reader_Zpre_PowerOn, 17, 1, {0x3B, 0x11, 0x96, 0x31}, {0xFF, 0x10, 0x96, 0x79}, 4,
         {pps(0x0D, 0x96), params(0x0D, 0x96)}},
        {"any non-zero low byte turns it on", ICC_Reader_pre_PowerOn, 1, 0x80, {0x3B, 0x11, 0x96, 0x31},
         {0xFF, 0x10, 0x96, 0x79}, 4, {pps(0x0C, 0x96), params(0x0C, 0x96)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(ICC_Reader_PPS(c.flag), c.flag);
        reader->clearObservations();
        scriptAtr(c.atr, c.fn != ICC_Reader_Zpre_PowerOn);
        bool ppsSent = !c.after.empty() && c.after[0][6] == 0x72;
        if (ppsSent) reader->scriptReply(0x00, c.ppsAnswer);
        Bytes out(40, 0xEE);
        EXPECT_EQ(c.fn(handle, c.slot, out.data()), c.result);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(c.atr.size())), c.atr)
            << "the answer is copied before PPS";
        std::size_t first = c.fn == ICC_Reader_Zpre_PowerOn ? 1 : 2;
        ASSERT_EQ(frameCount(), first + c.after.size());
        for (std::size_t i = 0; i < c.after.size(); ++i) {
            EXPECT_EQ(sent(first + i), c.after[i]) << i;
        }
    }
    EXPECT_EQ(ICC_Reader_PPS(0x100), 0) << "only the low byte is kept";
}

TEST_F(Contact, SlotParametersModeAndBeep) {
    struct Slot {
        int slot;
        std::uint8_t code;
    };
    // Only the user card, the second slot and SAM 1..4 take parameters.
    for (Slot s : {Slot{1, 0x0C}, Slot{2, 0x11}, Slot{17, 0x0D}, Slot{20, 0x10}, Slot{21, 0x00}, Slot{24, 0x00},
                   Slot{3, 0x00}}) {
        SCOPED_TRACE(s.slot);
        reader->clearObservations();
        EXPECT_EQ(ICC_SetCpupara(handle, s.slot, 0x11, 0x96), 0);
        EXPECT_EQ(sent(0), frame({0x76, s.code, 0x11, 0x96}));
        EXPECT_EQ(reader->reportsFetched(), 0u) << "no reply is read";
    }

    struct Case {
        const char* label;
        sim::Report reply;
        int autoResult;
    };
    const Case cases[] = {
        {"done", report({0x00, 0x02, 0x02, 0x00}), 0},
        {"reader status", report({0x00, 0x02, 0x02, 0x03}), 3},
        {"header wrong", report({0x00, 0x02, 0x00, 0x00}), -100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        reader->clearObservations();
        reader->scriptRawReports({c.reply});
        EXPECT_EQ(ICC_Reader_Auto(handle, 0x05), c.autoResult);
        EXPECT_EQ(sent(0), frame({0x7C, 0x05}));
        // The beep's reply is fetched but never judged.
        reader->scriptRawReports({c.reply});
        EXPECT_EQ(ICC_PosBeep(handle, 0x21), 0);
        EXPECT_EQ(sent(1), (Bytes{0x00, 0x02, 0x08, 0x00, 0x02, 0x00, 0xB2, 0x21, 0x21 ^ 0xB8}));
        EXPECT_EQ(reader->reportsFetched(), 2u);
    }

    reader->clearObservations();
    EXPECT_EQ(ICC_Reader_ChangeSlot(0, 0), 0);
    EXPECT_EQ(ICC_Reader_ChangeSlot(-7, 99), 0);
    EXPECT_EQ(ICC_PassSetKeyLen(handle, 8), 0);
    EXPECT_EQ(reader->reportsSet(), 0u);
}

TEST_F(Contact, InterfaceInformationIsPassedThrough) {
    {
        SCOPED_TRACE("contact information over two reports");
        Bytes info = counting(40, 0x40);
        reader->scriptReply(0x00, info);
        Bytes out(300, 0xEE);
        EXPECT_EQ(ICC_Reader_ContatctInfo(handle, out.data()), 40);
        EXPECT_EQ(sent(0), frame({0x7F}));
        EXPECT_EQ(Bytes(out.begin(), out.begin() + 40), info);
        EXPECT_EQ(out[40], 0xEE);
        EXPECT_EQ(clock.sleptMs(), 0u) << "the answer is fetched at once";
    }
    {
        SCOPED_TRACE("contactless information, 256 bytes");
        reader->clearObservations();
        Bytes info = counting(256);
        reader->scriptReply(0x00, info);
        Bytes out(300, 0xEE);
        EXPECT_EQ(ICC_Reader_NoContatctInfo(handle, out.data()), 256);
        EXPECT_EQ(sent(0), frame({0x8F}));
        EXPECT_EQ(Bytes(out.begin(), out.begin() + 256), info);
    }
    struct Case {
        const char* label;
        std::vector<sim::Report> raw;
    };
    sim::Report tooLong = report({0x00, 0x82, 0x02, 0x00, 0x01, 0x01});  // 257 bytes
    const Case cases[] = {
        {"reader status", {report({0x00, 0x02, 0x02, 0x01, 0x02, 0x00, 0xAA, 0xBB})}},
        {"reply marker wrong", {report({0x00, 0x02, 0x08, 0x00, 0x02, 0x00, 0xAA, 0xBB})}},
        {"more than 256 bytes", {tooLong}},
        {"single report claiming 28 bytes", {report({0x00, 0x02, 0x02, 0x00, 28})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        reader->scriptRawReports(c.raw);
        Bytes out(300, 0xEE);
        EXPECT_EQ(ICC_Reader_ContatctInfo(handle, out.data()), -100);
        EXPECT_EQ(out, Bytes(300, 0xEE));
    }
}

// With the simulator's sample card in slot 1 and PSAM in SAM slot 1: the
// library hands back exactly what the cards answer.
TEST_F(Contact, SampleCardsAnswerThroughTheLibrary) {
    const Bytes cardAtr = {0x3B, 0x69, 0x00, 0x00, 0x80, 0x56, 0x4D, 0x53, 0x53, 0x43, 0x33, 0x30, 0x31};
    unsigned char atr[64] = {};
    EXPECT_EQ(ICC_Reader_PowerOn(handle, 1, atr), 13);
    EXPECT_EQ(Bytes(atr, atr + 13), cardAtr);
    EXPECT_TRUE(reader->slot(sim::kUserSlot).powered);

    char text[600];
    const char* commands[] = {"00A404000F7378312E73682EC9E7BBE1B1A3D5CF", "0084000008", "00B2070400"};
    for (const char* command : commands) {
        SCOPED_TRACE(command);
        int n = ICC_Reader_ApplicationHEX(handle, 1, command, text);
        const Bytes& answer = reader->lastResponse();
        ASSERT_GE(answer.size(), 2u);
        EXPECT_EQ(n, static_cast<int>(2 * answer.size()));
        char expected[600];
        HexToStr(answer.data(), static_cast<int>(answer.size()), expected);
        EXPECT_STREQ(text, expected);
    }

    EXPECT_EQ(ICC_Reader_GetStatus(handle, 17), 0);
    EXPECT_TRUE(reader->slot(sim::kSam1Slot).powered);
    EXPECT_EQ(ICC_Reader_GetStatus(handle, 2), -2) << "empty slot";

    EXPECT_EQ(ICC_Reader_PowerOff(handle, 1), 0);
    EXPECT_FALSE(reader->slot(sim::kUserSlot).powered);
    const unsigned char challenge[5] = {0x00, 0x84, 0x00, 0x00, 0x08};
    unsigned char out[300];
    EXPECT_EQ(ICC_Reader_Application(handle, 1, 5, challenge, out), -20) << "card off";
    EXPECT_GT(ICC_Reader_Application(handle, 17, 5, challenge, out), 0) << "the PSAM stays powered";
}

TEST_F(Contact, RejectedHandlesSendNothing) {
    unsigned char buf[300];
    const unsigned char apdu[5] = {0x00, 0x84, 0x00, 0x00, 0x08};
    char text[64];
    for (int bad : {0, -1, handle + 1000}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(ICC_Reader_pre_PowerOn(bad, 1, buf), -12);
        EXPECT_EQ(ICC_Reader_Zpre_PowerOn(bad, 1, buf), -12);
        EXPECT_EQ(ICC_Reader_hot_PowerOn(bad, 1, buf), -12);
        EXPECT_EQ(ICC_Reader_PowerOn(bad, 1, buf), -12);
        EXPECT_EQ(ICC_Reader_PowerOnHEX(bad, 1, text), -12);
        EXPECT_EQ(ICC_Reader_PowerOff(bad, 1), -12);
        EXPECT_EQ(ICC_Reader_Application(bad, 1, 5, apdu, buf), -12);
        EXPECT_EQ(ICC_Reader_LongApplication(bad, 1, 5, apdu, buf), -12);
        EXPECT_EQ(ICC_Reader_ApplicationHEX(bad, 1, "0084000008", text), -12);
        EXPECT_EQ(ICC_SetCpupara(bad, 1, 1, 2), -12);
        EXPECT_EQ(ICC_Reader_Auto(bad, 1), -12);
        EXPECT_EQ(ICC_PosBeep(bad, 1), -12);
        EXPECT_EQ(ICC_Reader_ContatctInfo(bad, buf), -12);
        EXPECT_EQ(ICC_Reader_NoContatctInfo(bad, buf), -12);
    }
    EXPECT_EQ(reader->reportsSet(), 0u);
}

}  // namespace
