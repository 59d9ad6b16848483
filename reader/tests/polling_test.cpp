// The polling pace: the protocol's own waits by default, shorter pauses
// before and between reply fetches when a caller asks, and the same frames
// and the same wait limits either way.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "opened_reader.h"
#include "reader/polling.h"

namespace {

using Sleeps = std::vector<std::uint32_t>;

constexpr int kFirstWait = 5;
constexpr int kBusyPoll = 2;

Sleeps times(std::size_t n, std::uint32_t ms) { return Sleeps(n, ms); }

// Sets the pace's variable for this process, or removes it (nullptr).
void setVariable(const char* value) {
#ifdef _WIN32
    _putenv((std::string(vomek::kPollingVariable) + "=" + (value ? value : "")).c_str());
#else
    if (value)
        setenv(vomek::kPollingVariable, value, 1);
    else
        unsetenv(vomek::kPollingVariable);
#endif
}
Sleeps operator+(Sleeps a, const Sleeps& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class Polling : public OpenedReader {
protected:
    void SetUp() override {
        OpenedReader::SetUp();
        clock.onSleep = [this](std::uint32_t ms) { slept.push_back(ms); };
    }
    // The pace is process-wide: no test may leave it changed.
    void TearDown() override {
        clock.onSleep = nullptr;
        ICC_Reader_SetPolling(100, 200);
        OpenedReader::TearDown();
    }

    struct Run {
        int result;
        Sleeps sleeps;
        std::vector<Bytes> frames;
    };
    Run record(const std::function<void()>& setUp, const std::function<int()>& call) {
        setUp();
        reader->clearObservations();
        slept.clear();
        Run r{call(), slept, {}};
        for (std::size_t i = 0; i < frameCount(); ++i) r.frames.push_back(sent(i));
        return r;
    }

    static sim::Report busy() { return report({0x00, 0x02, 0x02, 0x16}); }

    Sleeps slept;
};

// One call of each family, as the protocol paces it and in the fast mode:
// only the pause before a reply's first fetch and the busy polls change;
// the field pauses and the PIN pad's polls (a person is typing) keep theirs.
TEST_F(Polling, EachFamilyKeepsTheProtocolsWaitsUnlessAskedAndSendsTheSameFrames) {
    unsigned char out[VOMEK_ID_REPLY_MAX];
    unsigned char length = 0;
    unsigned char rcardLength = 0;
    const Bytes apdu = {0x00, 0x84, 0x00, 0x00, 0x08};
    struct Case {
        const char* label;
        std::function<void()> setUp;
        std::function<int()> call;
        int result;
        Sleeps protocol, fast;
    };
    const Case cases[] = {
        {"contact APDU, busy twice",
         [&] {
             reader->answerBusy(2);
             reader->scriptReply(0x00, {0x90, 0x00});
         },
         [&] { return ICC_Reader_Application(handle, 1, 5, apdu.data(), out); }, 2, {100, 200, 200},
         {kFirstWait, kBusyPoll, kBusyPoll}},
        {"contact power-on: the field's pause only",
         [&] {
             reader->scriptReply(0x00, {});
             reader->scriptReply(0x00, {0x3B, 0x00}, sim::ReplyForm::Short);
         },
         [&] { return ICC_Reader_pre_PowerOn(handle, 1, out); }, 2, {70}, {70}},
        {"PIN entry: the holder's pace",
         [&] {
             reader->scriptRawReports(
                 {busy(), busy(), busy(), report({0x00, 0x02, 0x02, 0x00, 0x02, 0x00, 0x12, 0x34})});
         },
         [&] { return ICC_GetInputPass(handle, 60, &length, 0x01, 0x00, out); }, 0, {500, 500, 500},
         {500, 500, 500}},
        {"contactless APDU: polled without a first pause",
         [&] {
             reader->answerBusy(2);
             reader->scriptReply(0x00, {0x00, 0x0A, 0x90, 0x00}, sim::ReplyForm::Apdu);
         },
         [&] { return PICC_Reader_Application(handle, 5, apdu.data(), out); }, 0, {200, 200},
         {kBusyPoll, kBusyPoll}},
        {"memory card read",
         [&] {
             reader->answerBusy(2);
             reader->scriptReply(0x00, {1, 2});
         },
         [&] { return ICC_Reader_4442_Read(handle, 0, 2, out); }, 0, {100, 200, 200},
         {kFirstWait, kBusyPoll, kBusyPoll}},
        {"ID card read, then the field's pause",
         [&] {
             ASSERT_EQ(PICC_Reader_ID_Request(handle), 0);
             ASSERT_EQ(PICC_Reader_ID_Select(handle), 0);
             reader->scriptReply(0x00, Bytes(1280, 0x20));
         },
         [&] { return PICC_Reader_ID_Read(handle, out); }, 1280, {100, 70}, {kFirstWait, 70}},
        // One second of budget: six polls of 200 ms, or five hundred and one
        // of 2 ms; the same second on the clock.
        {"timed card read that runs out",
         [&] { reader->answerBusy(1000000); },
         [&] { return Rcard(handle, 1, 2, &rcardLength, out); }, -20, Sleeps{100} + times(6, 200),
         Sleeps{kFirstWait} + times(501, kBusyPoll)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_EQ(ICC_Reader_SetPolling(100, 200), 0);
        const Run protocol = record(c.setUp, c.call);
        EXPECT_EQ(protocol.result, c.result);
        EXPECT_EQ(protocol.sleeps, c.protocol);

        ASSERT_EQ(ICC_Reader_SetPolling(kFirstWait, kBusyPoll), 0);
        const Run fast = record(c.setUp, c.call);
        EXPECT_EQ(fast.result, c.result);
        EXPECT_EQ(fast.sleeps, c.fast);
        EXPECT_EQ(fast.frames, protocol.frames) << "the pace never changes what is sent";
        EXPECT_FALSE(fast.frames.empty());
    }
}

// A reader that never stops answering busy is given up after the same
// minute on the clock at any pace.
TEST_F(Polling, AReaderBusyForeverIsGivenUpAfterTheSameTime) {
    const Bytes apdu = {0x00, 0x84, 0x00, 0x00, 0x08};
    unsigned char out[VOMEK_APDU_REPLY_MAX];
    struct Case {
        int firstWait, busyPoll;
    };
    for (Case c : {Case{100, 200}, Case{kFirstWait, kBusyPoll}, Case{1, 1}}) {
        SCOPED_TRACE(c.busyPoll);
        ASSERT_EQ(ICC_Reader_SetPolling(c.firstWait, c.busyPoll), 0);
        reader->answerBusy(100000000);
        const std::uint64_t start = clock.nowMs();
        EXPECT_EQ(ICC_Reader_Application(handle, 1, 5, apdu.data(), out), -20);
        EXPECT_EQ(clock.nowMs() - start, static_cast<std::uint64_t>(c.firstWait) + 60000u);
        reader->answerBusy(0);
    }
}

// With transfers that take time: the protocol's pace still polls a timed
// wait 5 s + 1 times, and a fast pace ends it after the same minute on the
// clock, with its last poll.
TEST_F(Polling, TimedWaitsKeepTheProtocolsCountAndTheClocksTime) {
    reader->setWireClock(&clock);
    unsigned char length = 0;
    unsigned char out[VOMEK_CARD_READ_MAX];

    reader->answerBusy(100000000);
    EXPECT_EQ(Rcard(handle, 60, 2, &length, out), -20);
    EXPECT_EQ(slept, Sleeps{100} + times(301, 200));

    ASSERT_EQ(ICC_Reader_SetPolling(kFirstWait, kBusyPoll), 0);
    reader->answerBusy(100000000);
    const std::uint64_t start = clock.nowMs();
    EXPECT_EQ(Rcard(handle, 60, 2, &length, out), -20);
    const std::uint64_t took = clock.nowMs() - start;
    EXPECT_GE(took, 60000u);
    EXPECT_LE(took, 60000u + kFirstWait + 3u * (kBusyPoll + 1u)) << "a pause, a fetch and the cancel beyond the minute";
    EXPECT_EQ(reader->cancelCount(), 2);
}

// A 255-byte command with a 256-byte answer on a reader whose transfers and
// card take their modelled time: the fast pace takes the answer within one
// poll (its pause and the fetch that ends it) of the moment it is ready;
// the protocol's pace takes it up to 200 ms later.
TEST_F(Polling, ALongApduIsTakenWithinOnePollOfItsReadyTime) {
    reader->setWireClock(&clock);
    reader->answerApdusWith([](std::uint8_t, const std::vector<std::uint8_t>&) {
        Bytes answer = counting(256);
        answer.push_back(0x90);
        answer.push_back(0x00);
        return answer;
    });
    unsigned char atr[VOMEK_ATR_MAX];
    ASSERT_GT(ICC_Reader_PowerOn(handle, 1, atr), 0);
    Bytes apdu = {0x00, 0xD6, 0x00, 0x00, 0xFF};
    const Bytes data = counting(255);
    apdu.insert(apdu.end(), data.begin(), data.end());
    const std::uint64_t reportUs = reader->timing().reportUs;

    struct Case {
        int firstWait, busyPoll;
    };
    std::vector<Bytes> frames;
    std::uint64_t lag[2] = {};
    for (int i = 0; i < 2; ++i) {
        const Case c = i == 0 ? Case{100, 200} : Case{kFirstWait, kBusyPoll};
        SCOPED_TRACE(c.busyPoll);
        ASSERT_EQ(ICC_Reader_SetPolling(c.firstWait, c.busyPoll), 0);
        reader->clearObservations();
        Bytes out(VOMEK_APDU_REPLY_MAX + 8, 0xEE);
        EXPECT_EQ(ICC_Reader_Application(handle, 1, static_cast<int>(apdu.size()), apdu.data(), out.data()), 258);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + 256), counting(256));
        EXPECT_EQ(out[258], 0xEE);
        const sim::ReplyTimes t = reader->lastReplyTimes();
        ASSERT_GE(t.takenUs, t.readyUs);
        lag[i] = t.takenUs - t.readyUs;
        EXPECT_LE(lag[i], static_cast<std::uint64_t>(c.busyPoll) * 1000u + reportUs);
        ASSERT_EQ(frameCount(), 1u);
        frames.push_back(sent(0));
    }
    EXPECT_EQ(frames[0], frames[1]);
    EXPECT_LT(lag[1], lag[0]);
}

TEST_F(Polling, SettingsOutOfRangeAreRefusedAndChangeNothing) {
    ASSERT_EQ(ICC_Reader_SetPolling(7, 3), 0);
    struct Case {
        int firstWait, busyPoll;
    };
    for (Case c : {Case{0, 3}, Case{-1, 3}, Case{101, 3}, Case{INT_MIN, 3}, Case{7, 0}, Case{7, -5}, Case{7, 201},
                   Case{7, INT_MAX}, Case{0, 0}}) {
        SCOPED_TRACE(std::to_string(c.firstWait) + "," + std::to_string(c.busyPoll));
        EXPECT_EQ(ICC_Reader_SetPolling(c.firstWait, c.busyPoll), -14);
        EXPECT_EQ(vomek::polling().firstWaitMs, 7u);
        EXPECT_EQ(vomek::polling().busyPollMs, 3u);
    }
    EXPECT_EQ(ICC_Reader_SetPolling(1, 1), 0);
    EXPECT_EQ(ICC_Reader_SetPolling(100, 200), 0);
    EXPECT_EQ(vomek::polling().firstWaitMs, 100u);
    EXPECT_EQ(vomek::polling().busyPollMs, 200u);
}

TEST_F(Polling, TheEnvironmentValueIsTakenOnlyWhenItParses) {
    struct Case {
        const char* text;
        bool taken;
    };
    const Case cases[] = {
        {"5,2", true},    {"100,200", true}, {"1,1", true},     {"", false},       {"fast", false},
        {"5", false},     {"5,", false},     {",2", false},     {"5,2,", false},   {"5;2", false},
        {" 5,2", false},  {"5,2 ", false},   {"-5,2", false},   {"5,-2", false},   {"0,2", false},
        {"101,2", false}, {"5,201", false},  {"5,2x", false},   {"4294967301,2", false},
        {"00005,2", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(ICC_Reader_SetPolling(9, 9), 0);
        EXPECT_EQ(vomek::setPollingFrom(c.text), c.taken);
        const vomek::Polling p = vomek::polling();
        if (c.taken) {
            EXPECT_EQ(std::to_string(p.firstWaitMs) + "," + std::to_string(p.busyPollMs), c.text);
        } else {
            EXPECT_EQ(p.firstWaitMs, 9u);
            EXPECT_EQ(p.busyPollMs, 9u);
        }
    }

    // What the library does at load.
    ASSERT_EQ(ICC_Reader_SetPolling(100, 200), 0);
    setVariable("3,4");
    vomek::setPollingFromEnvironment();
    EXPECT_EQ(vomek::polling().firstWaitMs, 3u);
    EXPECT_EQ(vomek::polling().busyPollMs, 4u);
    setVariable("soon");
    vomek::setPollingFromEnvironment();
    EXPECT_EQ(vomek::polling().firstWaitMs, 3u);
    setVariable(nullptr);
    vomek::setPollingFromEnvironment();
    EXPECT_EQ(vomek::polling().busyPollMs, 4u);
}

}  // namespace
