#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "opened_reader.h"

namespace {

class PinPad : public OpenedReader {
protected:
    static sim::Report busy() { return report({0x00, 0x02, 0x02, 0x16}); }
    static sim::Report withStatus(std::uint8_t status) { return report({0x00, 0x02, 0x02, status}); }
    // A long-form reply of up to 27 bytes in one report.
    static sim::Report entered(const Bytes& data) {
        sim::Report r = report({0x00, 0x02, 0x02, 0x00, static_cast<std::uint8_t>(data.size()), 0x00});
        std::copy(data.begin(), data.end(), r.begin() + 6);
        return r;
    }

    // Fails the first fetch after the first pause, i.e. the first poll.
    void failFirstPoll() {
        clock.onSleep = [this](std::uint32_t) {
            if (!pollFailed) reader->failGets(1);
            pollFailed = true;
        };
    }
    void TearDown() override {
        clock.onSleep = nullptr;
        OpenedReader::TearDown();
    }

    bool pollFailed = false;
    const Bytes pin = {0x12, 0x34, 0x56, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
};

// ---- ICC_GetInputPass --------------------------------------------------

TEST_F(PinPad, StartThatDeliversReturnsWithoutPolling) {
    reader->scriptReply(0x00, pin);
    unsigned char length = 0;
    Bytes data(64, 0xEE);
    EXPECT_EQ(ICC_GetInputPass(handle, 60, &length, 1, 0, data.data()), 0);
    EXPECT_EQ(length, pin.size());
    EXPECT_EQ(Bytes(data.begin(), data.begin() + 8), pin);
    EXPECT_EQ(data[8], 0xEE);
    // Length field 3 for the four body bytes; check byte at offset 10.
    EXPECT_EQ(sent(0), frame(3, {0x6C, 60, 0x01, 0x00}));
    EXPECT_EQ(sent(0).size(), 11u);
    EXPECT_TRUE(reader->frames()[0].checkOk);
    EXPECT_EQ(reader->reportsFetched(), 1u);
    EXPECT_EQ(clock.sleptMs(), 0u);
    EXPECT_EQ(reader->cancelCount(), 0);
}

TEST_F(PinPad, StartReplyThatClaimsMoreThanItCarriesIsRefused) {
    struct Case {
        const char* label;
        sim::Report reply;
        int result;
        std::size_t length;
    };
    sim::Report full = report({0x00, 0x02, 0x02, 0x00, 27, 0x00});
    std::fill(full.begin() + 6, full.end(), 0x42);
    sim::Report claims28 = full;
    claims28[4] = 28;
    sim::Report highByte = full;
    highByte[5] = 0x01;  // 27 + 256
    const Case cases[] = {
        {"27 bytes fill the report", full, 0, 27},
        {"28 bytes", claims28, -100, 0},
        {"a high length byte", highByte, -100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        reader->scriptRawReports({c.reply});
        unsigned char length = 0x77;
        Bytes data(64, 0xEE);
        EXPECT_EQ(ICC_GetInputPass(handle, 60, &length, 1, 0, data.data()), c.result);
        if (c.result == 0) {
            EXPECT_EQ(length, c.length);
            EXPECT_EQ(Bytes(data.begin(), data.begin() + 27), Bytes(27, 0x42));
            EXPECT_EQ(data[27], 0xEE);
        } else {
            EXPECT_EQ(data, Bytes(64, 0xEE));
        }
    }
}

// The start answers busy while the keypad is active; the polls that follow
// only fetch, every 500 ms.
TEST_F(PinPad, PollsUntilTheReaderDeliversOrTheHolderAborts) {
    const Bytes spanning = counting(40, 0x30);
    struct Case {
        const char* label;
        std::vector<sim::Report> replies;  // start reply, then one per poll
        int result;
        Bytes data;  // what the data output holds
        std::size_t polls;
    };
    const Case cases[] = {
        {"delivered after three busy polls", {busy(), busy(), busy(), busy(), entered(pin)}, 0, pin, 4},
        {"other statuses mean not ready yet", {busy(), withStatus(0x05), withStatus(0xA1), entered(pin)}, 0, pin, 3},
        {"a reply with another report marker is not ready yet",
         {busy(), report({0x00, 0x00, 0x02, 0x00, 0x02, 0x00, 0xAA, 0xBB}), entered(pin)}, 0, pin, 2},
        {"an empty entry", {busy(), entered({})}, 0, {}, 1},
        {"aborted, status 01", {busy(), busy(), withStatus(0x01)}, -5, {}, 2},
        {"aborted, status 03", {busy(), withStatus(0x03)}, -5, {}, 1},
        {"aborted, status 22", {busy(), withStatus(0x22)}, -5, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        reader->clearObservations();
        clock.resetCounters();
        reader->scriptRawReports(c.replies);
        unsigned char length = 0x77;
        Bytes data(64, 0xEE);
        EXPECT_EQ(ICC_GetInputPass(handle, 60, &length, 0x01, 0x00, data.data()), c.result);
        EXPECT_EQ(length, c.data.size());
        EXPECT_EQ(Bytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(c.data.size())), c.data);
        EXPECT_EQ(data[c.data.size()], 0xEE);
        EXPECT_EQ(frameCount(), 1u) << "polls send nothing";
        EXPECT_EQ(reader->reportsFetched(), 1 + c.polls);
        EXPECT_EQ(clock.sleptMs(), 500u * c.polls);
        EXPECT_EQ(reader->cancelCount(), 0);
    }
    {
        SCOPED_TRACE("delivered over two reports");
        reader->clearObservations();
        reader->answerBusy(2);
        reader->scriptReply(0x00, spanning);
        unsigned char length = 0;
        Bytes data(64, 0xEE);
        EXPECT_EQ(ICC_GetInputPass(handle, 60, &length, 1, 0, data.data()), 0);
        EXPECT_EQ(length, 40);
        EXPECT_EQ(Bytes(data.begin(), data.begin() + 40), spanning);
        EXPECT_EQ(reader->reportsFetched(), 1u + 1u + 2u);
    }
}

TEST_F(PinPad, TimeOutPollsFivePerSecondOfBudgetThenCancels) {
    struct Case {
        std::uint8_t seconds;
        std::size_t polls;
    };
    // Each poll waits 500 ms and is charged 200: 60 s of budget are 150 s.
    for (Case c : {Case{0, 0}, Case{1, 5}, Case{60, 300}}) {
        SCOPED_TRACE(int(c.seconds));
        reader->clearObservations();
        clock.resetCounters();
        reader->answerBusy(1000000);
        unsigned char length = 0x77;
        Bytes data(8, 0xEE);
        EXPECT_EQ(ICC_GetInputPass(handle, c.seconds, &length, 1, 0, data.data()), -2);
        EXPECT_EQ(length, 0);
        EXPECT_EQ(data, Bytes(8, 0xEE));
        EXPECT_EQ(clock.sleptMs(), 500u * c.polls);
        EXPECT_EQ(reader->reportsFetched(), 1 + c.polls + 1);
        ASSERT_EQ(frameCount(), 2u);
        EXPECT_EQ(sent(1), frame({0xB3, 0x01}));
        EXPECT_EQ(reader->cancelCount(), 1);
    }
    EXPECT_EQ(frame({0xB3, 0x01}).back(), 0x01 ^ 0xB9);
}

TEST_F(PinPad, FailedPollEndsTheWait) {
    failFirstPoll();
    reader->answerBusy(1000000);
    unsigned char length = 0x77;
    Bytes data(8, 0xEE);
    EXPECT_EQ(ICC_GetInputPass(handle, 60, &length, 1, 0, data.data()), -1);
    EXPECT_EQ(clock.sleptMs(), 500u);
    EXPECT_EQ(reader->cancelCount(), 0);
    EXPECT_EQ(data, Bytes(8, 0xEE));
}

// ---- ICC_GetInputPassID ------------------------------------------------

TEST_F(PinPad, IdentifiedEntryStartFrameAndImmediateAnswer) {
    const Bytes block = counting(12, 0xB0);
    Bytes expected = frame(15, {0x68, 30, 0x02, 0x01, 0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9,
                                0xBA, 0xBB});
    ASSERT_EQ(expected.size(), 23u);  // check byte at offset 22

    struct Case {
        const char* label;
        std::vector<sim::Report> raw;  // or a short-form reply of `answer`
        Bytes answer;
        int result;
    };
    sim::Report claims29 = report({0x00, 0x02, 0x02, 0x00, 29});
    std::fill(claims29.begin() + 5, claims29.end(), 0x42);
    const Case cases[] = {
        {"data from byte 5", {}, pin, 0},
        {"28 bytes fill the report", {}, counting(28, 0x60), 0},
        {"length byte 29", {claims29}, {}, -100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        reader->clearObservations();
        if (c.raw.empty())
            reader->scriptReply(0x00, c.answer, sim::ReplyForm::Short);
        else
            reader->scriptRawReports(c.raw);
        unsigned char length = 0x77;
        Bytes data(64, 0xEE);
        EXPECT_EQ(ICC_GetInputPassID(handle, 30, &length, 0x02, 0x01, block.data(), data.data()), c.result);
        EXPECT_EQ(sent(0), expected);
        EXPECT_TRUE(reader->frames()[0].checkOk);
        if (c.result == 0) {
            EXPECT_EQ(length, c.answer.size());
            EXPECT_EQ(Bytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(c.answer.size())), c.answer);
            EXPECT_EQ(data[c.answer.size()], 0xEE);
        } else {
            EXPECT_EQ(data, Bytes(64, 0xEE));
        }
        EXPECT_EQ(reader->reportsFetched(), 1u);
    }
}

TEST_F(PinPad, IdentifiedEntryRefusedAtTheStart) {
    const Bytes block(12, 0x00);
    struct Case {
        std::uint8_t status;
        int result;
    };
    for (Case c : {Case{0xA1, -1}, Case{0xA2, -2}, Case{0xA3, -3}, Case{0xA4, -4}, Case{0x05, -1}, Case{0xFF, -1}}) {
        SCOPED_TRACE(int(c.status));
        reader->clearObservations();
        reader->scriptReply(c.status, {}, sim::ReplyForm::Short);
        unsigned char length = 0x77;
        Bytes data(8, 0xEE);
        EXPECT_EQ(ICC_GetInputPassID(handle, 30, &length, 1, 0, block.data(), data.data()), c.result);
        EXPECT_EQ(length, 0);
        EXPECT_EQ(reader->reportsFetched(), 1u) << "no waiting phase";
        EXPECT_EQ(reader->cancelCount(), 0);
        EXPECT_EQ(clock.sleptMs(), 0u);
    }
}

// A busy start begins the waiting phase: a poll every 200 ms, each charged
// 200 ms; 0 only with the data.
TEST_F(PinPad, IdentifiedEntryWaitsWhileTheKeypadIsActive) {
    const Bytes block(12, 0x00);
    struct Case {
        const char* label;
        std::uint8_t seconds;
        std::vector<sim::Report> replies;  // start reply, then one per poll
        bool busyForever;
        int result;
        Bytes data;
        std::size_t polls;
        bool cancelled;
    };
    const Case cases[] = {
        {"delivered after three busy polls", 30, {busy(), busy(), busy(), busy(), entered(pin)}, false, 0, pin, 4, false},
        {"aborted on the keypad", 30, {busy(), busy(), withStatus(0x22)}, false, -5, {}, 2, false},
        {"aborted, status 01", 30, {busy(), withStatus(0x01)}, false, -5, {}, 1, false},
        {"delivered empty: never success without data", 30, {busy(), entered({})}, false, -5, {}, 1, false},
        {"time-out after one second", 1, {}, true, -2, {}, 5, true},
        {"time-out after two seconds", 2, {}, true, -2, {}, 10, true},
        {"no budget: no poll", 0, {}, true, -2, {}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        reader->clearObservations();
        clock.resetCounters();
        if (c.busyForever)
            reader->answerBusy(1000000);
        else
            reader->scriptRawReports(c.replies);
        unsigned char length = 0x77;
        Bytes data(64, 0xEE);
        EXPECT_EQ(ICC_GetInputPassID(handle, c.seconds, &length, 1, 0, block.data(), data.data()), c.result);
        EXPECT_EQ(length, c.data.size());
        EXPECT_EQ(Bytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(c.data.size())), c.data);
        EXPECT_EQ(data[c.data.size()], 0xEE);
        EXPECT_EQ(clock.sleptMs(), 200u * c.polls);
        EXPECT_EQ(reader->reportsFetched(), 1 + c.polls + (c.cancelled ? 1 : 0));
        EXPECT_EQ(reader->cancelCount(), c.cancelled ? 1 : 0);
        if (c.cancelled) {
            EXPECT_EQ(reader->lastCancelReason(), 1);
            EXPECT_EQ(sent(1), frame({0xB3, 0x01}));
        }
    }
    {
        SCOPED_TRACE("failed poll");
        failFirstPoll();
        reader->answerBusy(1000000);
        unsigned char length = 0x77;
        Bytes data(8, 0xEE);
        EXPECT_EQ(ICC_GetInputPassID(handle, 30, &length, 1, 0, block.data(), data.data()), -1);
        EXPECT_EQ(data, Bytes(8, 0xEE));
    }
}

// A start reply that never arrived reads as a zeroed report; that is a
// failed transfer, not a delivered PIN.
TEST_F(PinPad, LostStartReplyIsAFailureNotAnEmptyPin) {
    const Bytes block(12, 0x00);
    unsigned char length = 0x77;
    Bytes data(8, 0xEE);
    reader->failGets(1);
    EXPECT_EQ(ICC_GetInputPass(handle, 30, &length, 1, 0, data.data()), -1);
    reader->failGets(1);
    EXPECT_EQ(ICC_GetInputPassID(handle, 30, &length, 1, 0, block.data(), data.data()), -1);
    EXPECT_EQ(data, Bytes(8, 0xEE));
}

// The identified entry succeeds only with data: a start reply of status 0
// and length 0 is an entry that ended empty, and the length says so.
TEST_F(PinPad, IdentifiedEntryThatEndsEmptyAtTheStart) {
    const Bytes block(12, 0x00);
    unsigned char length = 0x77;
    Bytes data(8, 0xEE);
    reader->scriptReply(0x00, {}, sim::ReplyForm::Short);
    EXPECT_EQ(ICC_GetInputPassID(handle, 30, &length, 1, 0, block.data(), data.data()), -5);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(data, Bytes(8, 0xEE));
    EXPECT_EQ(reader->reportsFetched(), 1u) << "no waiting phase";
}

// ---- ICC_GetInputPass_UP -----------------------------------------------

TEST_F(PinPad, SingleKeyWait) {
    const Bytes start = frame(3, {0xEE, 0x00});  // length field 3 for two bytes
    const Bytes finish = frame(3, {0xEE, 0x01});
    ASSERT_EQ(start.size(), 9u);  // check byte at offset 8
    struct Case {
        const char* label;
        std::vector<sim::Report> replies;  // start reply, then one per fetch
        bool busyForever;
        int result;
        std::uint8_t key;
        std::uint32_t sleptMs;
        bool finished;  // the wait is ended on the reader
    };
    sim::Report key = report({0x00, 0x02, 0x02, 0x00, 0x01, 0x00, 0x35});
    const Case cases[] = {
        {"reader not waiting: key untouched", {withStatus(0x00)}, false, 0, 0x5A, 0, false},
        {"reader refuses: key untouched", {withStatus(0x01)}, false, 0, 0x5A, 0, false},
        {"key after three busy fetches", {busy(), busy(), busy(), busy(), key}, false, 0, 0x35, 4 * 50, true},
        {"other statuses keep the wait", {busy(), withStatus(0x05), key}, false, 0, 0x35, 2 * 50, true},
        {"no key within 60 s", {}, true, -2, 0x5A, 60000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        reader->clearObservations();
        clock.resetCounters();
        if (c.busyForever)
            reader->answerBusy(1000000);
        else
            reader->scriptRawReports(c.replies);
        unsigned char out = 0x5A;
        EXPECT_EQ(ICC_GetInputPass_UP(handle, 12345, &out), c.result);
        EXPECT_EQ(out, c.key);
        EXPECT_EQ(clock.sleptMs(), c.sleptMs);
        ASSERT_EQ(frameCount(), c.finished ? 2u : 1u);
        EXPECT_EQ(sent(0), start);
        if (c.finished) {
            EXPECT_EQ(sent(1), finish);
        }
    }
}

// ---- Settings, display, sound, lights ----------------------------------

TEST_F(PinPad, StatusAsResultCommands) {
    const unsigned int id = 0x12345678;
    struct Case {
        const char* label;
        std::function<int()> call;
        Bytes frame;
    };
    const Case cases[] = {
        {"ICC_PassSetDES", [&] { return ICC_PassSetDES(handle, 0x02); }, frame({0x66, 0x02})},
        // The identifier in memory order; check byte at offset 11.
        {"ICC_PassSetDevID", [&] { return ICC_PassSetDevID(handle, &id); }, frame({0x65, 0x78, 0x56, 0x34, 0x12})},
        {"ICC_CtlLight", [&] { return ICC_CtlLight(handle); }, frame({0x6A})},
        {"ICC_DispInfo", [&] { return ICC_DispInfo(handle, 1, 2, "OK"); }, frame({0x69, 0x01, 0x02, 'O', 'K'})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The status is the result, and the header is not judged.
        for (sim::Report reply : {withStatus(0x00), withStatus(0x07), report({0x00, 0x00, 0x00, 0x09})}) {
            reader->clearObservations();
            reader->scriptRawReports({reply});
            EXPECT_EQ(c.call(), reply[3]);
            EXPECT_EQ(sent(0), c.frame);
            EXPECT_TRUE(reader->frames()[0].checkOk);
        }
    }
}

TEST_F(PinPad, DeviceIdentifierIsReadFromByteFive) {
    struct Case {
        const char* label;
        sim::Report reply;
        int result;
        std::size_t copied;
    };
    sim::Report eight = report({0x00, 0x02, 0x02, 0x00, 8, 1, 2, 3, 4, 5, 6, 7, 8});
    sim::Report full = report({0x00, 0x02, 0x02, 0x00, 28});
    std::fill(full.begin() + 5, full.end(), 0x42);
    sim::Report tooLong = full;
    tooLong[4] = 29;
    sim::Report failed = eight;
    failed[3] = 0x09;
    const Case cases[] = {
        {"eight bytes", eight, 0, 8},
        {"28 bytes fill the report", full, 0, 28},
        {"length byte 29", tooLong, -100, 0},
        {"reader status", failed, 9, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        reader->clearObservations();
        reader->scriptRawReports({c.reply});
        Bytes out(40, 0xEE);
        EXPECT_EQ(ICC_PassGetDevID(handle, out.data()), c.result);
        EXPECT_EQ(sent(0), frame({0x64}));
        EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(c.copied)),
                  Bytes(c.reply.begin() + 5, c.reply.begin() + 5 + static_cast<std::ptrdiff_t>(c.copied)));
        EXPECT_TRUE(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(c.copied), out.end(),
                                [](std::uint8_t b) { return b == 0xEE; }));
    }
}

TEST_F(PinPad, DisplayTextMustFitOneReport) {
    EXPECT_EQ(ICC_DispInfo(handle, 3, 4, ""), 0);
    EXPECT_EQ(sent(0), (Bytes{0x00, 0x02, 0x08, 0x00, 0x03, 0x00, 0x69, 0x03, 0x04, 0x08 ^ 0x03 ^ 0x69 ^ 0x03 ^ 0x04}));

    // GBK text goes out byte for byte.
    reader->clearObservations();
    EXPECT_EQ(ICC_DispInfo(handle, 0, 0, "\xC7\xEB\xCA\xE4\xC8\xEB"), 0);
    EXPECT_EQ(sent(0), frame({0x69, 0x00, 0x00, 0xC7, 0xEB, 0xCA, 0xE4, 0xC8, 0xEB}));

    reader->clearObservations();
    const std::string longest(23, 'A');
    EXPECT_EQ(ICC_DispInfo(handle, 1, 1, longest.c_str()), 0);
    ASSERT_EQ(frameCount(), 1u);
    EXPECT_EQ(sent(0).size(), 33u);
    EXPECT_EQ(reader->frames()[0].lengthField, 26);
    EXPECT_EQ(reader->reportsSet(), 1u);
    EXPECT_TRUE(reader->frames()[0].checkOk);

    reader->clearObservations();
    const std::string tooLong(24, 'A');
    EXPECT_EQ(ICC_DispInfo(handle, 1, 1, tooLong.c_str()), -14);
    EXPECT_EQ(reader->reportsSet(), 0u);
}

TEST_F(PinPad, SoundFailsOnAnyStatus) {
    struct Case {
        std::uint8_t status;
        int result;
    };
    for (Case c : {Case{0x00, 0}, Case{0x01, -20}, Case{0x16, -20}}) {
        SCOPED_TRACE(int(c.status));
        reader->clearObservations();
        reader->scriptReply(c.status, {});
        EXPECT_EQ(ICC_DispSound(handle, 4, 1), c.result);
        EXPECT_EQ(sent(0), (Bytes{0x00, 0x02, 0x08, 0x00, 0x03, 0x00, 0x6B, 0x04, 0x01, 0x08 ^ 0x03 ^ 0x6B ^ 0x04 ^ 0x01}));
    }
}

TEST_F(PinPad, LightsSwitchOnTheLowByteAndReadNoReply) {
    struct Case {
        int on;
        std::uint8_t code;
    };
    for (Case c : {Case{1, 0x6D}, Case{0, 0x6E}, Case{256, 0x6E}, Case{0x1FF, 0x6D}, Case{-1, 0x6D}}) {
        SCOPED_TRACE(c.on);
        reader->clearObservations();
        EXPECT_EQ(ICC_ChangeLight(handle, c.on), 0);
        EXPECT_EQ(sent(0), frame({c.code}));
        EXPECT_EQ(reader->reportsFetched(), 0u);
    }
}

TEST_F(PinPad, RejectedHandlesSendNothing) {
    unsigned char length = 0, key = 0;
    unsigned char data[64];
    const unsigned char block[12] = {};
    const unsigned int id = 1;
    for (int bad : {0, -1, handle + 1000}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(ICC_GetInputPass(bad, 60, &length, 1, 0, data), -12);
        EXPECT_EQ(ICC_GetInputPassID(bad, 60, &length, 1, 0, block, data), -12);
        EXPECT_EQ(ICC_GetInputPass_UP(bad, 0, &key), -12);
        EXPECT_EQ(ICC_PassSetDES(bad, 1), -12);
        EXPECT_EQ(ICC_PassSetDevID(bad, &id), -12);
        EXPECT_EQ(ICC_PassGetDevID(bad, data), -12);
        EXPECT_EQ(ICC_DispInfo(bad, 0, 0, "x"), -12);
        EXPECT_EQ(ICC_DispSound(bad, 4, 1), -12);
        EXPECT_EQ(ICC_CtlLight(bad), -12);
        EXPECT_EQ(ICC_ChangeLight(bad, 1), -12);
    }
    EXPECT_EQ(reader->reportsSet(), 0u);
    EXPECT_EQ(clock.sleptMs(), 0u);
}

}  // namespace
