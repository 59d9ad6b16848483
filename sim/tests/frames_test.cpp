// Request frames: reassembly from reports and what the reader refuses.
#include <gtest/gtest.h>

#include "sim/tests/host.h"

using namespace simtest;

namespace {

// An APDU frame of total length T: 0x72, slot, 0, then T - 10 APDU bytes.
Bytes apduFrame(std::size_t total) {
    Bytes body = {0x72, 0x0C, 0x00};
    const Bytes apdu = seq(total - 10, 0x40);
    body.insert(body.end(), apdu.begin(), apdu.end());
    return frame(body);
}

TEST(Reassembly, FramesOfAnyLengthComeBackWhole) {
    struct Case {
        std::size_t total;
        std::size_t reports;
    };
    // 33 fits one report; 34 spills one byte; 64 fills the second; 65 needs a third.
    const Case cases[] = {{10, 1}, {33, 1}, {34, 2}, {64, 2}, {65, 3}, {1048, 34}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        for (std::uint8_t fill : {0x00, 0xEE}) {  // stale bytes behind the last report's data
            sim::ReaderSim sim;
            ASSERT_EQ(powerOn(sim, 0x0C).status, 0x00);
            sim.clearObservations();
            const Bytes f = apduFrame(c.total);
            ASSERT_EQ(split(f, fill).size(), c.reports);
            send(sim, f, fill);
            ASSERT_EQ(sim.frames().size(), 1u);
            const auto& got = sim.frames()[0];
            EXPECT_TRUE(got.known);
            EXPECT_TRUE(got.checkOk);
            EXPECT_EQ(got.command, "ICC_Reader_Application");
            EXPECT_EQ(got.reports, c.reports);
            EXPECT_EQ(got.body, Bytes(f.begin() + 6, f.end() - 1));
            EXPECT_EQ(got.raw, Bytes(f.begin() + 2, f.end()));
            EXPECT_EQ(sim.reportsSet(), c.reports);
            // The card got the APDU whole: class 40 is not one of its own
            // (and no APDU at all is too short).
            const HostReply reply = fetchLong(sim);
            EXPECT_EQ(reply.status, 0x00);
            EXPECT_EQ(reply.data, c.total == 10 ? (Bytes{0x67, 0x00}) : (Bytes{0x6E, 0x00}));
            EXPECT_EQ(sim.lastApdu(), Bytes(f.begin() + 9, f.end() - 1));
        }
    }
}

TEST(Reassembly, GarbageBehindASingleReportFrameIsIgnored) {
    sim::ReaderSim sim;
    sim::Report r;
    r.fill(0x5A);
    const Bytes f = frame({0xA2});  // 00 02 08 00 01 00 A2 AB
    ASSERT_EQ(f, (Bytes{0x00, 0x02, 0x08, 0x00, 0x01, 0x00, 0xA2, 0xAB}));
    std::copy(f.begin(), f.end(), r.begin());
    sim.setFeature(r.data());
    ASSERT_EQ(sim.frames().size(), 1u);
    EXPECT_TRUE(sim.frames()[0].checkOk);
    EXPECT_EQ(sim.frames()[0].raw, (Bytes{0x08, 0x00, 0x01, 0x00, 0xA2, 0xAB}));
    EXPECT_EQ(fetchLong(sim).status, 0x00);
}

struct BadFrame {
    const char* label;
    std::vector<sim::Report> reports;
    bool known;  // a row still recognised the command
};

sim::Report reportOf(const Bytes& f) {
    sim::Report r{};
    std::copy(f.begin(), f.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(f.size(), 33)), r.begin());
    return r;
}

std::vector<BadFrame> badFrames() {
    std::vector<BadFrame> out;
    Bytes f = frame({0x4E, 0x01});
    f.back() ^= 0x01;
    out.push_back({"check byte off by one bit", {reportOf(f)}, true});
    f = frame({0x4E, 0x01});
    f[2] = 0x09;
    f.back() = xorRange(f, 2, f.size() - 1);
    out.push_back({"request marker not 0x08", {reportOf(f)}, false});
    f = frame({0x4E, 0x01});
    f[3] = 0x16;
    f.back() = xorRange(f, 2, f.size() - 1);
    out.push_back({"status position not 0", {reportOf(f)}, false});
    f = frame({0x4E, 0x01});
    f[1] = 0x55;
    out.push_back({"report marker 0x55", {reportOf(f)}, false});
    f = frame({0x4E, 0x01});
    f[0] = 0x01;
    out.push_back({"report id 1", {reportOf(f)}, false});
    out.push_back({"unknown code", {reportOf(frame({0x01, 0x02}))}, false});
    out.push_back({"empty body", {reportOf(frame({}))}, false});
    out.push_back({"length field no row of the code takes", {reportOf(frame({0x4E, 0x01, 0x02}))}, false});
    // The length field promises 40 APDU bytes but the host marked the first
    // report as the last one.
    Bytes longer = frame(Bytes(43, 0x72));
    out.push_back({"frame cut short", {reportOf(longer)}, true});
    auto two = split(longer);
    two[1][0] = 0x07;
    out.push_back({"continuation report id 7", two, false});
    return out;
}

TEST(Reassembly, BadFramesGetTheRejectStatusAndAreRecorded) {
    for (const BadFrame& c : badFrames()) {
        SCOPED_TRACE(c.label);
        sim::ReaderSim sim;
        for (const auto& r : c.reports) EXPECT_TRUE(sim.setFeature(r.data()));
        ASSERT_EQ(sim.frames().size(), 1u);
        EXPECT_FALSE(sim.frames()[0].checkOk);
        EXPECT_EQ(sim.frames()[0].known, c.known);
        EXPECT_EQ(sim.rfMode(), 0xFF) << "a refused frame must not act";
        const HostReply reply = fetchLong(sim);
        EXPECT_EQ(reply.status, 0x01);
        EXPECT_TRUE(reply.data.empty());
        // The reader is ready for the next good frame.
        send(sim, frame({0x4E, 0x01}));
        EXPECT_EQ(fetchLong(sim).status, 0x00);
        EXPECT_EQ(sim.rfMode(), 0x01);
    }
}

TEST(Reassembly, EndlessContinuationReportsAreCutOff) {
    sim::ReaderSim sim;
    sim::Report r;
    r.fill(0x82);
    r[0] = 0x00;
    // More reports than the longest frame (65542 bytes) can take.
    for (int i = 0; i < 2200; ++i) ASSERT_TRUE(sim.setFeature(r.data()));
    ASSERT_GE(sim.frames().size(), 1u);
    EXPECT_FALSE(sim.frames()[0].checkOk);
    EXPECT_EQ(fetchLong(sim).status, 0x01);
}

TEST(Reassembly, LongestLengthFieldIsTakenWhole) {
    // 0x78 with a 65532-byte command: the largest body a length field can declare.
    Bytes body = {0x78, 0x0C, 0x00};
    const Bytes data(0xFFFF - 3, 0xA5);
    body.insert(body.end(), data.begin(), data.end());
    sim::ReaderSim sim;
    send(sim, frame(body), 0xEE);
    ASSERT_EQ(sim.frames().size(), 1u);
    EXPECT_TRUE(sim.frames()[0].checkOk);
    EXPECT_EQ(sim.frames()[0].body.size(), 0xFFFFu);
}

}  // namespace
