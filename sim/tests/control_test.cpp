// The control line vocabulary.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "sim/control.h"
#include "sim/tests/host.h"

using namespace simtest;

namespace {

namespace fs = std::filesystem;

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

TEST(Control, CardLinesChangeAndShowTheSlots) {
    sim::ReaderSim sim;
    EXPECT_EQ(run(sim, "slot? card"), "present 11");
    EXPECT_EQ(run(sim, "slot? psam"), "present 11");
    EXPECT_EQ(run(sim, "slot? 11"), "empty 11");
    EXPECT_EQ(run(sim, "apdus?"), "0");
    EXPECT_EQ(run(sim, "last-apdu?"), "");

    powerOn(sim, 0x0C);
    transmit(sim, 0x0C, {0x00, 0xA4, 0x04, 0x00, 0x0F, 0x73, 0x78, 0x31, 0x2E, 0x73, 0x68, 0x2E, 0xC9, 0xE7, 0xBB, 0xE1,
                         0xB1, 0xA3, 0xD5, 0xCF});
    transmit(sim, 0x0C, {0x00, 0xA4, 0x00, 0x00, 0x02, 0xEF, 0x05});
    transmit(sim, 0x0C, {0x00, 0x20, 0x00, 0x00, 0x03, 0x99, 0x99, 0x99});
    EXPECT_EQ(run(sim, "slot? card"), "powered 11");
    EXPECT_EQ(run(sim, "selected?"), "DDF1 EF05");
    EXPECT_EQ(run(sim, "pin?"), "2 0");
    EXPECT_EQ(run(sim, "apdus?"), "3");
    EXPECT_EQ(run(sim, "last-apdu?"), "0C 0020000003999999");
    EXPECT_EQ(run(sim, "last-response?"), "63C2");
    EXPECT_EQ(run(sim, "clear"), "ok");
    EXPECT_EQ(run(sim, "apdus?"), "0");
    EXPECT_EQ(run(sim, "last-apdu?"), "");
    EXPECT_EQ(run(sim, "slot? card"), "powered 11") << "the cards are state, not observations";

    EXPECT_EQ(run(sim, "remove-card"), "ok");
    EXPECT_EQ(run(sim, "slot? card"), "empty 11");
    EXPECT_NE(powerOn(sim, 0x0C).status, 0x00);
    EXPECT_EQ(run(sim, "insert-card"), "ok");
    EXPECT_EQ(run(sim, "pin?"), "2 0") << "the same card came back";
    EXPECT_EQ(run(sim, "remove-psam"), "ok");
    EXPECT_EQ(run(sim, "slot? 0D"), "empty 11");
    EXPECT_EQ(run(sim, "insert-psam"), "ok");

    EXPECT_EQ(run(sim, "atr card 3B 10 96"), "ok");
    EXPECT_EQ(powerOn(sim, 0x0C).data, (Bytes{0x3B, 0x10, 0x96}));
    EXPECT_EQ(run(sim, "pps card answer FF1096"), "ok");
    EXPECT_EQ(transmit(sim, 0x0C, {0xFF, 0x10, 0x96, 0x79}).data, (Bytes{0xFF, 0x10, 0x96}));
    EXPECT_EQ(run(sim, "pps card mute"), "ok");
    powerOn(sim, 0x0C);
    EXPECT_NE(transmit(sim, 0x0C, {0xFF, 0x10, 0x96, 0x79}).status, 0x00);

    EXPECT_EQ(run(sim, "load-sample"), "ok");
    EXPECT_EQ(run(sim, "pin?"), "3 0");
    EXPECT_EQ(powerOn(sim, 0x0C).data.size(), 13u);
}

// A card directory with one image, and a file beside it that no client may
// read through the simulator.
class LoadCard : public ::testing::Test {
protected:
    void SetUp() override {
        // One directory per test: CTest runs tests side by side.
        root = fs::path(testing::TempDir()) /
               ("qx-control-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(root);
        fs::create_directories(root / "cards" / "sub");
        write(root / "cards" / "psam.card", "[psam]\natr 3B 00\n");
        write(root / "cards" / "sub" / "bad.card", "[psam]\natr 3B 00\nef 0015 binary\ndata 12 3\n");
        write(root / "secret.txt", "top-secret-first-line\n");
        options.cardDir = (root / "cards").string();
    }
    void TearDown() override { fs::remove_all(root); }

    static void write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }
    std::string run(sim::ReaderSim& sim, const std::string& line, bool expectOk = true) {
        bool ok = !expectOk;
        std::string reply = sim::control(sim, line, ok, options);
        EXPECT_EQ(ok, expectOk) << line << " -> " << reply;
        return reply;
    }

    fs::path root;
    sim::ControlOptions options;
};

TEST_F(LoadCard, ReadsAnImageInTheCardDirectoryOrSaysWhereItIsWrong) {
    sim::ReaderSim sim;
    EXPECT_EQ(run(sim, "load-card   psam.card  "), "ok");
    EXPECT_EQ(powerOn(sim, 0x0D).data, (Bytes{0x3B, 0x00}));
    EXPECT_EQ(run(sim, "load-card " + (root / "cards" / "psam.card").string()), "ok") << "absolute, inside";
    EXPECT_EQ(run(sim, "load-card sub/../psam.card"), "ok");
    EXPECT_EQ(run(sim, "load-card sub/bad.card", false), "line 4: '3' is neither text in quotes nor hex");
    run(sim, "load-card", false);
}

TEST_F(LoadCard, RefusesEveryFileOutsideTheCardDirectoryAndEchoesNothingOfIt) {
    struct Row {
        const char* label;
        std::string name;
    };
    std::vector<Row> refused = {
        {"parent directory", "../secret.txt"},
        {"absolute path outside", (root / "secret.txt").string()},
        {"a directory", "sub"},
        {"the directory itself", "."},
        {"no such file", "missing.card"},
        {"a system file", "/etc/passwd"},
    };
#ifndef _WIN32
    fs::create_symlink(root / "secret.txt", root / "cards" / "link.card");
    fs::create_symlink(root, root / "cards" / "up");
    refused.push_back({"symbolic link to a file outside", "link.card"});
    refused.push_back({"through a link to a directory outside", "up/secret.txt"});
#endif
    sim::ReaderSim sim;
    for (const auto& row : refused) {
        SCOPED_TRACE(row.label);
        const std::string reply = run(sim, "load-card " + row.name, false);
        EXPECT_EQ(reply, "no card image '" + row.name + "' in the card directory");
    }
    EXPECT_EQ(run(sim, "slot? psam"), "present 11") << "the sample PSAM stays";

    // Without a card directory nothing is read at all.
    options.cardDir.clear();
    EXPECT_EQ(run(sim, "load-card psam.card", false), "load-card is off: no card directory was given");
    options.cardDir = (root / "missing").string();
    EXPECT_EQ(run(sim, "load-card psam.card", false), "the card directory cannot be read");
}

TEST(Control, DeviceLines) {
    sim::ReaderSim sim;
    EXPECT_EQ(run(sim, "serial SN 0001 A"), "ok");
    send(sim, frame({0x14}));
    EXPECT_EQ(fetchLong(sim).data, (Bytes{'S', 'N', ' ', '0', '0', '0', '1', ' ', 'A'}));
    EXPECT_EQ(run(sim, "firmware V9"), "ok");
    EXPECT_EQ(run(sim, "keypad K9"), "ok");
    send(sim, frame({0x15}));
    EXPECT_EQ(fetchLong(sim).data, (Bytes{'K', '9'}));
    EXPECT_EQ(run(sim, "csn 0102 03"), "ok");
    send(sim, frame({0x11}));
    EXPECT_EQ(fetchLong(sim).data, (Bytes{1, 2, 3}));

    send(sim, frame({0xA4, 0x10, 0x00, 0x02, 0x00, 0xAB, 0xCD}));
    EXPECT_EQ(run(sim, "eeprom? 15 4"), "FFABCDFF");
    EXPECT_EQ(run(sim, "mag?"), "A4 000000");
    send(sim, frame({0x3F, 0xA5, 0x01, 0x02, 0x03}));
    EXPECT_EQ(run(sim, "mag?"), "A5 010203");
    send(sim, frame({0x7C, 0x03}));
    EXPECT_EQ(run(sim, "read-mode?"), "03");

    EXPECT_EQ(run(sim, "swipe 0 3B 3F"), "ok");
    send(sim, frame({0x30, 0x01, 0x05}));
    EXPECT_EQ(fetchLong(sim).data, (Bytes{0x3B, 0x3F}));
    EXPECT_EQ(run(sim, "timing 10 0"), "ok");
    const std::string before = run(sim, "device-time?");
    send(sim, frame({0x10}));
    fetchLong(sim);
    EXPECT_EQ(std::stoul(run(sim, "device-time?")) - std::stoul(before), 20u);
}

TEST(Control, CardAndDeviceLinesNotUnderstood) {
    sim::ReaderSim sim;
    for (const std::string& line : std::vector<std::string>{"slot?", "slot? sam", "slot? 0C 0D", "atr", "atr card", "atr reader 3B00", "atr card 3B", "atr card zz",
          "pps card", "pps card loud", "pps psam answer", "pps card echo now", "swipe", "swipe 10", "swipe x 00",
          "swipe 10 0", "timing 1", "timing a b", "eeprom? 2000 100", "eeprom? 0", "csn zz", "insert-card now",
          "remove-card 1", "serial " + std::string(201, 'x'),
          // No debit initialisation pending, or not 4 and 7 bytes.
          "debit-mac? 0000002B 20260102030405", "debit-mac? 2B 20260102030405", "debit-mac? 0000002B",
          "debit-mac? 0000002B 2026010203040G", "purse? now"}) {
        SCOPED_TRACE(line);
        run(sim, line, false);
    }
    EXPECT_EQ(powerOn(sim, 0x0C).data.size(), 13u);
    EXPECT_EQ(run(sim, "purse?"), "123456 3");
    std::string error;
    ASSERT_TRUE(sim.loadImageText("[card]\natr 3B 00\n", error)) << error;
    run(sim, "purse?", false);  // a card without one
    sim::ReaderSim empty;
    empty.removeCard();
    run(empty, "remove-card");
    EXPECT_EQ(run(empty, "insert-card"), "ok");
}

}  // namespace
