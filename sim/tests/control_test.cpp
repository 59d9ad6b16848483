// The control line vocabulary.
#include <gtest/gtest.h>

#include "sim/control.h"
#include "sim/tests/host.h"

using namespace simtest;

namespace {

std::string run(sim::ReaderSim& sim, const std::string& line, bool expectOk = true) {
    bool ok = !expectOk;
    std::string reply = sim::control(sim, line, ok);
    EXPECT_EQ(ok, expectOk) << line << " -> " << reply;
    return reply;
}

TEST(Control, QuestionsReportTheReader) {
    sim::ReaderSim sim;
    EXPECT_EQ(run(sim, "rf?"), "255");
    EXPECT_EQ(run(sim, "cancels?"), "0 0");
    EXPECT_EQ(run(sim, "frames?"), "0");
    EXPECT_EQ(run(sim, "last-frame?"), "");
    EXPECT_EQ(run(sim, "last-command?"), "-");
    EXPECT_EQ(run(sim, "dfu?"), "0");

    send(sim, frame({0x4E, 0x01}));
    send(sim, frame({0xB3, 0x02}));
    sim::Report r{};
    sim.getFeature(r.data());
    EXPECT_EQ(run(sim, "rf?"), "1");
    EXPECT_EQ(run(sim, "cancels?"), "1 2");
    EXPECT_EQ(run(sim, "frames?"), "2");
    EXPECT_EQ(run(sim, "last-frame?"), "08000200B302BB");
    EXPECT_EQ(run(sim, "last-command?"), "CancelInput");
    EXPECT_EQ(run(sim, "reports?"), "2 1");
    send(sim, frame({0xA2}));
    EXPECT_EQ(run(sim, "resets?"), "1");
    send(sim, frame({0x01}));
    EXPECT_EQ(run(sim, "last-command?"), "-");

    EXPECT_EQ(run(sim, "clear"), "ok");
    EXPECT_EQ(run(sim, "frames?"), "0");
    EXPECT_EQ(run(sim, "reports?"), "0 0");
    EXPECT_EQ(run(sim, "cancels?"), "0 0");
    EXPECT_EQ(run(sim, "rf?"), "1");
}

TEST(Control, ScriptingLinesShapeTheNextReplies) {
    sim::ReaderSim sim;
    EXPECT_EQ(run(sim, "busy 2"), "ok");
    EXPECT_EQ(run(sim, "reply long 6A 0102 03"), "ok");
    send(sim, frame({0x4E, 0x01}));
    HostReply reply = fetchLong(sim);
    EXPECT_EQ(reply.fetches, 3);
    EXPECT_EQ(reply.status, 0x6A);
    EXPECT_EQ(reply.data, (Bytes{0x01, 0x02, 0x03}));

    EXPECT_EQ(run(sim, "reply short 00 aabb"), "ok");
    send(sim, frame({0x4E, 0x01}));
    sim::Report r{};
    sim.getFeature(r.data());
    EXPECT_EQ(r[4], 2);
    EXPECT_EQ(r[5], 0xAA);

    EXPECT_EQ(run(sim, "reply apdu 00 00F2 01"), "ok");
    send(sim, frame({0x4E, 0x01}));
    sim.getFeature(r.data());
    EXPECT_EQ(r[4], 1);
    EXPECT_EQ(r[7], 0xF2);
    EXPECT_EQ(r[8], 0x01);

    const std::string a(66, '1'), b = "00025500" + std::string(58, '0');
    EXPECT_EQ(run(sim, "raw " + a + " " + b), "ok");
    send(sim, frame({0x4E, 0x01}));
    sim.getFeature(r.data());
    EXPECT_EQ(r[0], 0x11);
    sim.getFeature(r.data());
    EXPECT_EQ(r[2], 0x55);

    EXPECT_EQ(run(sim, "fail-set 1"), "ok");
    EXPECT_EQ(run(sim, "fail-get 1"), "ok");
    const auto f = split(frame({0x4E, 0x00}))[0];
    EXPECT_FALSE(sim.setFeature(f.data()));
    EXPECT_FALSE(sim.getFeature(r.data()));
    EXPECT_TRUE(sim.setFeature(f.data()));
    EXPECT_TRUE(sim.getFeature(r.data()));
}

TEST(Control, LinesNotUnderstoodChangeNothing) {
    sim::ReaderSim sim;
    const std::vector<std::string> lines = {"", "   ", "busy", "busy x", "busy -1", "busy 1 2", "busy 99999999999", "fail-get",
                             "reply", "reply long", "reply medium 00", "reply long 0", "reply long 100 00",
                             "reply long 00 abc", "reply long 00 zz", "raw", "raw 00", "raw " + std::string(68, '0'),
                             "rf? now", "frames", "hello"};
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        run(sim, line, false);
    }
    send(sim, frame({0x4E, 0x01}));
    const HostReply reply = fetchLong(sim);
    EXPECT_EQ(reply.fetches, 1);
    EXPECT_EQ(reply.status, 0x00);
    EXPECT_TRUE(reply.data.empty());
}

}  // namespace
