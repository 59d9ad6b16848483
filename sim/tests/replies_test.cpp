// Replies: layout in reports, busy answers, scripted and failing transfers.
#include <gtest/gtest.h>

#include "sim/tests/host.h"

using namespace simtest;

namespace {

const Bytes kRfOn = frame({0x4E, 0x01});

TEST(Replies, LongFormTakesTheFetchesTheHostMakes) {
    struct Case {
        std::size_t n;
        int fetches;
    };
    // 27 bytes fit the single report; from 28 on, 27 + 31 per report.
    const Case cases[] = {{0, 1}, {1, 1}, {27, 1}, {28, 2}, {58, 2}, {59, 3}, {89, 3}, {90, 4}, {300, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        sim::ReaderSim sim;
        sim.scriptReply(0x00, seq(c.n, 1));
        send(sim, kRfOn);
        const HostReply reply = fetchLong(sim);
        EXPECT_EQ(reply.status, 0x00);
        EXPECT_EQ(reply.data, seq(c.n, 1));
        EXPECT_EQ(reply.fetches, c.fetches);
        // Every report but the last says more follow; all carry report id 0
        // and the first the reply marker.
        for (std::size_t i = 0; i < reply.reports.size(); ++i) {
            EXPECT_EQ(reply.reports[i][0], 0x00);
            EXPECT_EQ(reply.reports[i][1], i + 1 < reply.reports.size() ? 0x82 : 0x02);
        }
        EXPECT_EQ(reply.reports[0][2], 0x02);
        EXPECT_EQ(reply.reports[0][4], static_cast<int>(c.n & 0xFF));
        EXPECT_EQ(reply.reports[0][5], static_cast<int>(c.n >> 8));
        // Nothing more is pending: a further fetch repeats the last report.
        sim::Report again{};
        sim.getFeature(again.data());
        EXPECT_EQ(again, reply.reports.back());
    }
}

TEST(Replies, ShortFormPutsTheLengthInByte4AndDataFromByte5) {
    sim::ReaderSim sim;
    sim.scriptReply(0x00, seq(16, 0xA0), sim::ReplyForm::Short);
    send(sim, kRfOn);
    sim::Report r{};
    sim.getFeature(r.data());
    EXPECT_EQ(r[1], 0x02);
    EXPECT_EQ(r[2], 0x02);
    EXPECT_EQ(r[3], 0x00);
    EXPECT_EQ(r[4], 16);
    EXPECT_EQ(Bytes(r.begin() + 5, r.begin() + 21), seq(16, 0xA0));
    EXPECT_EQ(r[21], 0x00);
}

TEST(Replies, ApduFormCarriesProtocolBytesThenTheResponse) {
    // 60 response bytes: 25 in the first report (offsets 8..32), 31, then 4.
    Bytes data = {0x00, 0xF2};
    const Bytes response = seq(60, 0x10);
    data.insert(data.end(), response.begin(), response.end());
    sim::ReaderSim sim;
    sim.scriptReply(0x00, data, sim::ReplyForm::Apdu);
    send(sim, kRfOn);
    sim::Report r[3]{};
    for (auto& one : r) sim.getFeature(one.data());
    EXPECT_EQ(r[0][1], 0x82);
    EXPECT_EQ(r[0][4], 60);
    EXPECT_EQ(r[0][6], 0x00);
    EXPECT_EQ(r[0][7], 0xF2);
    Bytes got(r[0].begin() + 8, r[0].end());
    got.insert(got.end(), r[1].begin() + 2, r[1].end());
    got.insert(got.end(), r[2].begin() + 2, r[2].begin() + 6);
    EXPECT_EQ(got, response);
    EXPECT_EQ(r[1][1], 0x82);
    EXPECT_EQ(r[2][1], 0x02);
}

TEST(Replies, BusyFetchesComeBeforeTheNextReplyOnly) {
    sim::ReaderSim sim;
    sim.answerBusy(3);
    sim.scriptReply(0x00, {0x55});
    send(sim, kRfOn);
    for (int i = 0; i < 3; ++i) {
        sim::Report r{};
        sim.getFeature(r.data());
        EXPECT_EQ(r[1], 0x02);
        EXPECT_EQ(r[2], 0x02);
        EXPECT_EQ(r[3], 0x16);
    }
    HostReply reply = fetchLong(sim);
    EXPECT_EQ(reply.fetches, 1);
    EXPECT_EQ(reply.data, Bytes{0x55});
    // The next command is answered at once.
    send(sim, kRfOn);
    reply = fetchLong(sim);
    EXPECT_EQ(reply.fetches, 1);
    EXPECT_EQ(reply.status, 0x00);
}

TEST(Replies, ScriptedRepliesAnswerCommandsInOrderThenTheReaderAnswersAgain) {
    sim::ReaderSim sim;
    // A hostile single report: a length of 300 without continuation, then an
    // unknown report marker.
    sim::Report hostile{};
    hostile[1] = 0x02;
    hostile[2] = 0x02;
    hostile[4] = 0x2C;
    hostile[5] = 0x01;
    sim::Report odd{};
    odd[1] = 0x55;
    sim.scriptRawReports({hostile});
    sim.scriptReply(0x6A, {0x01, 0x02});
    sim.scriptRawReports({odd});
    sim::Report r{};
    send(sim, kRfOn);
    sim.getFeature(r.data());
    EXPECT_EQ(r, hostile);
    send(sim, kRfOn);
    const HostReply second = fetchLong(sim);
    EXPECT_EQ(second.status, 0x6A);
    EXPECT_EQ(second.data, (Bytes{0x01, 0x02}));
    send(sim, kRfOn);
    sim.getFeature(r.data());
    EXPECT_EQ(r, odd);
    send(sim, kRfOn);
    EXPECT_EQ(fetchLong(sim).status, 0x00);
    // The command itself still acted although its answer was scripted.
    EXPECT_EQ(sim.rfMode(), 0x01);
    EXPECT_EQ(sim.frames().size(), 4u);
}

TEST(Replies, AnUnfetchedReplyIsReplacedByTheNextCommandsReply) {
    sim::ReaderSim sim;
    sim.scriptReply(0x00, seq(100));
    send(sim, kRfOn);
    sim::Report r{};
    sim.getFeature(r.data());  // the first of four reports only
    send(sim, frame({0xB3, 0x02}));
    const HostReply reply = fetchLong(sim);
    EXPECT_EQ(reply.fetches, 1);
    EXPECT_TRUE(reply.data.empty());
}

TEST(Replies, FetchBeforeAnyReplyGivesZeros) {
    sim::ReaderSim sim;
    sim::Report r;
    r.fill(0xCC);
    EXPECT_TRUE(sim.getFeature(r.data()));
    EXPECT_EQ(r, sim::Report{});
}

TEST(Replies, FailingTransfersLoseNothingButTheCall) {
    sim::ReaderSim sim;
    sim.failSets(1);
    const auto reports = split(kRfOn);
    EXPECT_FALSE(sim.setFeature(reports[0].data()));
    EXPECT_TRUE(sim.frames().empty()) << "a failed set does not reach the reader";
    EXPECT_EQ(sim.reportsSet(), 0u);
    EXPECT_TRUE(sim.setFeature(reports[0].data()));

    sim.failGets(2);
    sim::Report r;
    r.fill(0x77);
    EXPECT_FALSE(sim.getFeature(r.data()));
    EXPECT_FALSE(sim.getFeature(r.data()));
    EXPECT_EQ(r[3], 0x77) << "a failed get leaves the caller's buffer alone";
    EXPECT_EQ(sim.reportsFetched(), 0u);
    // The reply is still there.
    EXPECT_TRUE(sim.getFeature(r.data()));
    EXPECT_EQ(r[1], 0x02);
    EXPECT_EQ(r[3], 0x00);
    EXPECT_EQ(sim.reportsFetched(), 1u);
}

TEST(Replies, ClearForgetsObservationsNotReaderState) {
    sim::ReaderSim sim;
    send(sim, kRfOn);
    send(sim, frame({0xB3, 0x01}));
    fetchLong(sim);
    sim.clearObservations();
    EXPECT_TRUE(sim.frames().empty());
    EXPECT_EQ(sim.reportsSet(), 0u);
    EXPECT_EQ(sim.reportsFetched(), 0u);
    EXPECT_EQ(sim.cancelCount(), 0);
    EXPECT_EQ(sim.rfMode(), 0x01);
}

}  // namespace
