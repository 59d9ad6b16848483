#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "reader/command.h"
#include "reader/frame.h"
#include "reader/vomek.h"
#include "opened_reader.h"

namespace {

class Frames : public OpenedReader {
protected:
    // A flash write of n data bytes: body = code, offset, length, data.
    static Bytes flashWrite(std::size_t n) {
        Bytes body = {0x15, 0x00, 0x00, static_cast<std::uint8_t>(n & 0xFF), static_cast<std::uint8_t>(n >> 8)};
        for (std::size_t i = 0; i < n; ++i) body.push_back(static_cast<std::uint8_t>(i * 7 + 1));
        return body;
    }

    // Sends a command the reader answers from its script.
    void ask() {
        Bytes f = vomek::requestFrame({0x15});
        ASSERT_EQ(vomek::sendFrame(handle, f), 0);
    }
};

TEST_F(Frames, RequestFrameLayoutAndCheckByte) {
    EXPECT_EQ(vomek::requestFrame({0xA2}), (Bytes{0x00, 0x02, 0x08, 0x00, 0x01, 0x00, 0xA2, 0xAB}));
    for (std::uint8_t reason : {1, 2}) {
        Bytes f = vomek::requestFrame({0xB3, reason});
        EXPECT_EQ(f.back(), reason ^ 0xB9);
    }
    std::uint8_t body[] = {0x73, 0x11};
    Bytes declared = vomek::requestFrameDeclaring(1, body, 2);
    EXPECT_EQ(declared, (Bytes{0x00, 0x02, 0x08, 0x00, 0x01, 0x00, 0x73, 0x11, 0x08 ^ 0x01 ^ 0x73 ^ 0x11}));
}

// The length-field and trailer quirks a command row can name, on the
// frames the reader expects for them.
TEST_F(Frames, RowsNameTheQuirksOfTheirFrames) {
    using vomek::row;
    const vomek::Cmd any = vomek::Cmd::Count;  // the rows below are not in the table
    struct Case {
        const char* label;
        vomek::Command command;
        Bytes params;
        std::uint16_t closingBytes;
        Bytes frame;
    };
    const Case cases[] = {
        // The check byte follows the real body whatever the length field says.
        {"a declared length below the body", row(any, "power-off", 0x73).takes(1).declaring(1), {0x0C}, 1,
         {0x00, 0x02, 0x08, 0x00, 0x01, 0x00, 0x73, 0x0C, 0x08 ^ 0x01 ^ 0x73 ^ 0x0C}},
        {"1 declared for any body", row(any, "vicinity write", 0x92).takesAny().declaring(1), {0x05, 1, 2, 3, 4}, 1,
         {0x00, 0x02, 0x08, 0x00, 0x01, 0x00, 0x92, 0x05, 1, 2, 3, 4, 0x08 ^ 0x01 ^ 0x92 ^ 0x05 ^ 1 ^ 2 ^ 3 ^ 4}},
        // The closing XOR byte, zeros up to the declared length, and a check
        // byte that comes out 0.
        {"closing XOR after a mode", row(any, "imitate", 0xC7).takes(1).closingXor(), {0x05}, 1,
         {0x00, 0x02, 0x08, 0x00, 0x03, 0x00, 0xC7, 0x05, 0x08 ^ 0x03 ^ 0xC7 ^ 0x05, 0x00}},
        {"closing XOR of a body-less command", row(any, "personal", 0xD8).closingXor(), {}, 1,
         {0x00, 0x02, 0x08, 0x00, 0x02, 0x00, 0xD8, 0x08 ^ 0x02 ^ 0xD8, 0x00}},
        {"closing XOR and two zeros: an erase of three bytes", row(any, "erase", 0xC3).takes(4).closingXor(),
         {0x10, 0x00, 0x03, 0x00}, 3,
         {0x00, 0x02, 0x08, 0x00, 0x08, 0x00, 0xC3, 0x10, 0x00, 0x03, 0x00, 0xC3 ^ 0x10 ^ 0x03, 0x00, 0x00, 0x00}},
        {"an erase of nothing has a plain check byte", row(any, "erase", 0xC3).takes(4).closingXor(),
         {0x10, 0x00, 0x00, 0x00}, 0,
         {0x00, 0x02, 0x08, 0x00, 0x05, 0x00, 0xC3, 0x10, 0x00, 0x00, 0x00, 0x08 ^ 0x05 ^ 0xC3 ^ 0x10}},
        // The identity-card read with fingerprint ends with 0x01 where a
        // check byte would stand.
        {"no check byte", row(any, "fingerprint read", 0xB5).takes(1).declaring(1).withoutCheckByte(), {0x01}, 1,
         {0x00, 0x02, 0x08, 0x00, 0x01, 0x00, 0xB5, 0x01}},
        {"parameters the row does not take", row(any, "imitate", 0xC7).takes(1).closingXor(), {0x05, 0x06}, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        vomek::CallOptions options;
        options.closingBytes = c.closingBytes;
        EXPECT_EQ(vomek::frameFor(c.command, c.params, options), c.frame);
    }
}

// Records every report as it went out.
class RecordingBackend : public platform::HidBackend {
public:
    explicit RecordingBackend(platform::HidBackend& inner) : inner_(inner) {}
    std::vector<Bytes> reports;
    std::vector<std::string> enumerate() override { return inner_.enumerate(); }
    platform::HidHandle open(const std::string& p) override { return inner_.open(p); }
    bool identity(platform::HidHandle h, platform::HidIdentity& id) override { return inner_.identity(h, id); }
    bool close(platform::HidHandle h) override { return inner_.close(h); }
    bool setFeature(platform::HidHandle h, const std::uint8_t* r) override {
        reports.emplace_back(r, r + platform::kReportSize);
        return inner_.setFeature(h, r);
    }
    bool getFeature(platform::HidHandle h, std::uint8_t* r) override { return inner_.getFeature(h, r); }

private:
    platform::HidBackend& inner_;
};

// The report is not cleared between the reports of a frame: behind the
// last report's data stand the bytes of the report before.
TEST_F(Frames, LastReportOfAFrameCarriesLeftoversOfThePrevious) {
    RecordingBackend recording(devices);
    platform::setHidBackend(&recording);
    Bytes body = flashWrite(65 - 12);  // 33 + 31 + 1 bytes
    Bytes f = vomek::requestFrame(body.data(), body.size());
    ASSERT_EQ(vomek::sendFrame(handle, f), 0);
    platform::setHidBackend(&devices);
    ASSERT_EQ(recording.reports.size(), 3u);
    const Bytes& middle = recording.reports[1];
    const Bytes& last = recording.reports[2];
    EXPECT_EQ(last[1], 0x02);
    EXPECT_EQ(last[2], f.back());
    EXPECT_EQ(Bytes(last.begin() + 3, last.end()), Bytes(middle.begin() + 3, middle.end()));
    EXPECT_TRUE(reader->frames().at(0).checkOk);
}

TEST_F(Frames, LongFramesAreSplitAndReassembled) {
    struct Case {
        std::size_t total;  // frame bytes including the report id
        std::size_t reports;
    };
    for (Case c : {Case{33, 1}, Case{34, 2}, Case{64, 2}, Case{65, 3}, Case{1037, 34}}) {
        SCOPED_TRACE(c.total);
        reader->clearObservations();
        Bytes body = flashWrite(c.total - 12);
        Bytes frame = vomek::requestFrame(body.data(), body.size());
        ASSERT_EQ(frame.size(), c.total);
        ASSERT_EQ(vomek::sendFrame(handle, frame), 0);
        ASSERT_EQ(reader->frames().size(), 1u);
        const sim::ReceivedFrame& got = reader->frames()[0];
        EXPECT_EQ(reader->reportsSet(), c.reports);
        EXPECT_EQ(got.reports, c.reports);
        EXPECT_TRUE(got.checkOk);
        EXPECT_EQ(got.body, body);
    }
}

// Passes calls through to the simulated devices, failing the k-th set or
// get (counted from 1) as a broken transfer would.
class FlakyBackend : public platform::HidBackend {
public:
    explicit FlakyBackend(platform::HidBackend& inner) : inner_(inner) {}
    int failSetAt = 0, failGetAt = 0;
    std::vector<std::string> enumerate() override { return inner_.enumerate(); }
    platform::HidHandle open(const std::string& p) override { return inner_.open(p); }
    bool identity(platform::HidHandle h, platform::HidIdentity& id) override { return inner_.identity(h, id); }
    bool close(platform::HidHandle h) override { return inner_.close(h); }
    bool setFeature(platform::HidHandle h, const std::uint8_t* r) override {
        return ++sets_ != failSetAt && inner_.setFeature(h, r);
    }
    bool getFeature(platform::HidHandle h, std::uint8_t* r) override {
        return ++gets_ != failGetAt && inner_.getFeature(h, r);
    }

private:
    platform::HidBackend& inner_;
    int sets_ = 0, gets_ = 0;
};

TEST_F(Frames, FailedTransfersAnywhereInAFrameAreTransferErrors) {
    for (int k : {1, 2, 3}) {
        SCOPED_TRACE(k);
        {
            FlakyBackend flaky(devices);
            flaky.failSetAt = k;
            platform::setHidBackend(&flaky);
            Bytes body = flashWrite(60);  // three reports
            Bytes f = vomek::requestFrame(body.data(), body.size());
            EXPECT_EQ(vomek::sendFrame(handle, f), -15);
        }
        {
            platform::setHidBackend(&devices);
            reader->scriptReply(0x00, counting(70));  // three reports
            ask();
            FlakyBackend flaky(devices);
            flaky.failGetAt = k;
            platform::setHidBackend(&flaky);
            std::uint8_t out[70];
            int len = 0;
            EXPECT_EQ(vomek::readReply(handle, out, sizeof out, len), -15);
        }
        platform::setHidBackend(&devices);
    }
}

TEST_F(Frames, RepliesOfEveryLengthAreReassembled) {
    struct Case {
        std::size_t n;
        std::size_t fetches;
    };
    for (Case c : {Case{0, 1}, Case{5, 1}, Case{27, 1}, Case{28, 2}, Case{58, 2}, Case{59, 3}, Case{258, 9}}) {
        SCOPED_TRACE(c.n);
        reader->clearObservations();
        clock.resetCounters();
        Bytes data = counting(c.n);
        reader->scriptReply(0x00, data);
        ask();
        Bytes out(300, 0xEE);
        int len = -1;
        ASSERT_EQ(vomek::readReply(handle, out.data(), 258, len), 0);
        ASSERT_EQ(len, static_cast<int>(c.n));
        EXPECT_EQ(Bytes(out.begin(), out.begin() + len), data);
        EXPECT_EQ(out[c.n], 0xEE) << "nothing written behind the data";
        EXPECT_EQ(reader->reportsFetched(), c.fetches);
        EXPECT_EQ(clock.sleptMs(), 100u) << "one pause before the first fetch";
    }
}

TEST_F(Frames, TwentySevenBytesInASpanningReplyTakeAnEmptyLastReport) {
    Bytes data = counting(27);
    sim::Report first = report({0x00, 0x82, 0x02, 0x00, 27, 0x00});
    std::copy(data.begin(), data.end(), first.begin() + 6);
    reader->scriptRawReports({first, report({0x00, 0x02})});
    ask();
    Bytes out(27);
    int len = 0;
    ASSERT_EQ(vomek::readReply(handle, out.data(), out.size(), len), 0);
    EXPECT_EQ(out, data);
    EXPECT_EQ(reader->reportsFetched(), 2u);
}

// A reply that fits one report fills only the low length byte; the reader
// leaves the high one as it was.
TEST_F(Frames, SingleReportReplyCountsTheLowLengthByteOnly) {
    reader->scriptRawReports({report({0x00, 0x02, 0x02, 0x00, 5, 0x01, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6})});
    ask();
    Bytes out(8, 0xEE);
    int len = 0;
    ASSERT_EQ(vomek::readReply(handle, out.data(), out.size(), len), 0);
    EXPECT_EQ(len, 5);
    EXPECT_EQ(out, (Bytes{0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xEE, 0xEE, 0xEE}));
}

TEST_F(Frames, BusyReaderIsPolledEvery200ms) {
    reader->answerBusy(3);
    reader->scriptReply(0x00, {0xAA, 0xBB});
    ask();
    std::uint8_t out[2];
    int len = 0;
    ASSERT_EQ(vomek::readReply(handle, out, sizeof out, len), 0);
    EXPECT_EQ(len, 2);
    EXPECT_EQ(reader->reportsFetched(), 4u);
    EXPECT_EQ(clock.sleptMs(), 100u + 3 * 200u);
}

TEST_F(Frames, ReaderBusyForOverAMinuteIsAbandoned) {
    reader->answerBusy(1000000);
    ask();
    std::uint8_t out[8];
    int len = 0;
    EXPECT_EQ(vomek::readReply(handle, out, sizeof out, len), -20);
    EXPECT_GE(clock.sleptMs(), 60000u);
    EXPECT_LE(clock.sleptMs(), 60100u);
}

TEST_F(Frames, FailureStatusAndFailedFetches) {
    std::uint8_t out[64];
    int len = 0;
    reader->scriptReply(0x01, {});
    ask();
    EXPECT_EQ(vomek::readReply(handle, out, sizeof out, len), -20);

    ask();
    reader->failGets(1);
    EXPECT_EQ(vomek::readReply(handle, out, sizeof out, len), -15);
}

// Replies that would write past what the command can take, or that are
// not laid out as the reader lays them out, are refused before any copy.
TEST_F(Frames, MalformedRepliesAreRefusedWithoutCopying) {
    auto longHead = [&](std::uint16_t n, std::uint8_t marker) {
        return report({0x00, marker, 0x02, 0x00, static_cast<std::uint8_t>(n & 0xFF), static_cast<std::uint8_t>(n >> 8)});
    };
    struct Case {
        const char* label;
        std::vector<sim::Report> reports;
    };
    const Case cases[] = {
        {"single report claiming more than it carries", {longHead(28, 0x02)}},
        {"single report claiming 255", {longHead(255, 0x02)}},
        {"spanning reply beyond an APDU answer", {longHead(259, 0x82)}},
        {"spanning reply of 65535", {longHead(0xFFFF, 0x82)}},
        {"unknown report marker", {longHead(4, 0x55)}},
        {"unknown marker on a continuation", {longHead(40, 0x82), report({0x00, 0x13})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        reader->scriptRawReports(c.reports);
        ask();
        Bytes out(258 + 16, 0xEE);
        int len = -7;
        EXPECT_EQ(vomek::readReply(handle, out.data(), 258, len), -100);
        if (std::string(c.label).find("continuation") == std::string::npos) {
            EXPECT_EQ(len, -7);
            EXPECT_EQ(out, Bytes(out.size(), 0xEE));
        }
        EXPECT_TRUE(std::all_of(out.begin() + 40, out.end(), [](std::uint8_t b) { return b == 0xEE; }));
    }
}

TEST_F(Frames, TimedWaitCancelsOnTheReaderWhenTheBudgetRunsOut) {
    struct Case {
        std::uint8_t seconds;
        std::size_t refetches;
    };
    for (Case c : {Case{0, 1}, Case{1, 6}, Case{3, 16}}) {
        SCOPED_TRACE(int(c.seconds));
        reader->clearObservations();
        reader->answerBusy(1000000);
        ask();
        std::uint8_t out[8];
        int len = 0;
        EXPECT_EQ(vomek::readReplyTimed(handle, out, sizeof out, len, c.seconds), -20);
        EXPECT_EQ(reader->cancelCount(), 1);
        EXPECT_EQ(reader->lastCancelReason(), 2);
        // first fetch, the busy re-fetches, and the cancel's reply
        EXPECT_EQ(reader->reportsFetched(), 1 + c.refetches + 1);
    }
}

// The reply that comes with the fetch that uses up the budget is kept.
TEST_F(Frames, TimedWaitKeepsAReplyThatArrivesWithTheLastFetch) {
    reader->answerBusy(1);
    reader->scriptReply(0x00, {0x11, 0x22});
    ask();
    std::uint8_t out[2];
    int len = 0;
    ASSERT_EQ(vomek::readReplyTimed(handle, out, sizeof out, len, 0), 0);
    EXPECT_EQ(len, 2);
    EXPECT_EQ(reader->cancelCount(), 0);
}

TEST_F(Frames, TimedWaitReturnsAReplyThatComesInTime) {
    reader->answerBusy(4);
    reader->scriptReply(0x00, counting(30));
    ask();
    std::uint8_t out[30];
    int len = 0;
    ASSERT_EQ(vomek::readReplyTimed(handle, out, sizeof out, len, 1), 0);
    EXPECT_EQ(len, 30);
    EXPECT_EQ(reader->cancelCount(), 0);
}

TEST_F(Frames, RfControlAndCancelInput) {
    EXPECT_EQ(PICC_Reader_RFControl(handle, 0), 0);
    EXPECT_EQ(reader->rfMode(), 0);
    ASSERT_EQ(reader->frames().size(), 1u);
    EXPECT_EQ(reader->frames()[0].raw, (Bytes{0x08, 0x00, 0x02, 0x00, 0x4E, 0x00, 0x08 ^ 0x02 ^ 0x4E}));

    EXPECT_EQ(vomek::cancelInput(handle, 1), 0);
    EXPECT_EQ(reader->lastCancelReason(), 1);
    reader->scriptReply(0x05, {}, sim::ReplyForm::Short);
    EXPECT_EQ(vomek::cancelInput(handle, 1), -2);
    EXPECT_EQ(vomek::cancelInput(0, 1), -12);

    // The status byte is the answer, whatever the header says.
    reader->scriptRawReports({report({0x00, 0x00, 0x00, 0x07})});
    EXPECT_EQ(PICC_Reader_RFControl(handle, 1), 7);
}

}  // namespace
