// The simulated HID backend: paths, handles, identities, routing.
#include <gtest/gtest.h>

#include "sim/sim_backend.h"
#include "sim/tests/host.h"

using namespace simtest;

namespace {

class Backend : public ::testing::Test {
protected:
    Backend() {
        backend.addReader();
        backend.addOtherDevice(0x046D, 0xC077);
        backend.addReader(0x072E, 0x90D4);
    }
    sim::SimHidBackend backend;
};

TEST_F(Backend, EnumeratesEveryDeviceInOrderWithItsIdentity) {
    const auto paths = backend.enumerate();
    ASSERT_EQ(paths, (std::vector<std::string>{"sim:hid#0", "sim:hid#1", "sim:hid#2"}));
    const std::uint16_t expected[3][2] = {{0x072F, 0x90D5}, {0x046D, 0xC077}, {0x072E, 0x90D4}};
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const auto h = backend.open(paths[i]);
        ASSERT_GE(h, 3);
        platform::HidIdentity id;
        ASSERT_TRUE(backend.identity(h, id));
        EXPECT_EQ(id.vendor, expected[i][0]);
        EXPECT_EQ(id.product, expected[i][1]);
    }
    EXPECT_EQ(backend.openHandles(), 3u);
}

TEST_F(Backend, UnknownPathsDoNotOpen) {
    for (const char* path : {"sim:hid#3", "sim:hid#01", "sim:hid#", "sim:hid#-1", "/dev/hidraw0", "",
                             "sim:hid#99999999999999999999999"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(backend.open(path), platform::kNoHidHandle);
    }
    EXPECT_EQ(backend.openHandles(), 0u);
}

TEST_F(Backend, HandlesAreTheSmallestFreeValueFrom3) {
    const auto a = backend.open("sim:hid#0");
    const auto b = backend.open("sim:hid#0");
    const auto c = backend.open("sim:hid#2");
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 4);
    EXPECT_EQ(c, 5);
    EXPECT_TRUE(backend.close(b));
    EXPECT_EQ(backend.openHandles(), 2u);
    // The closed value comes back: a stale handle now names another open.
    EXPECT_EQ(backend.open("sim:hid#2"), 4);
    EXPECT_TRUE(backend.close(a));
    EXPECT_EQ(backend.open("sim:hid#1"), 3);
    EXPECT_EQ(backend.open("sim:hid#1"), 6);
}

TEST_F(Backend, ClosedOrUnknownHandlesMoveNothing) {
    const auto h = backend.open("sim:hid#0");
    ASSERT_TRUE(backend.close(h));
    EXPECT_FALSE(backend.close(h));
    sim::Report r{};
    const auto f = split(frame({0x4E, 0x01}))[0];
    for (platform::HidHandle bad : {h, platform::HidHandle{0}, platform::HidHandle{-1}, platform::HidHandle{77}}) {
        EXPECT_FALSE(backend.setFeature(bad, f.data()));
        EXPECT_FALSE(backend.getFeature(bad, r.data()));
        platform::HidIdentity id;
        EXPECT_FALSE(backend.identity(bad, id));
    }
    EXPECT_TRUE(backend.reader(0).frames().empty());
}

TEST_F(Backend, OpenAndCloseFailuresAsScripted) {
    backend.setOpenFails(true);
    EXPECT_EQ(backend.open("sim:hid#0"), platform::kNoHidHandle);
    backend.setOpenFails(false);
    const auto h = backend.open("sim:hid#0");
    backend.setCloseFails(true);
    EXPECT_FALSE(backend.close(h));
    EXPECT_EQ(backend.openHandles(), 1u);
    // A handle the system would not close still works.
    const auto f = split(frame({0x4E, 0x00}))[0];
    EXPECT_TRUE(backend.setFeature(h, f.data()));
    backend.setCloseFails(false);
    EXPECT_TRUE(backend.close(h));
    EXPECT_EQ(backend.openHandles(), 0u);
}

TEST_F(Backend, ReportsReachTheReaderBehindTheHandle) {
    const auto first = backend.open("sim:hid#0");
    const auto other = backend.open("sim:hid#1");
    const auto second = backend.open("sim:hid#2");
    const auto f = split(frame({0x4E, 0x01}))[0];
    EXPECT_TRUE(backend.setFeature(second, f.data()));
    EXPECT_EQ(backend.reader(1).rfMode(), 0x01);
    EXPECT_EQ(backend.reader(0).rfMode(), 0xFF);
    sim::Report r{};
    EXPECT_TRUE(backend.getFeature(second, r.data()));
    EXPECT_EQ(r[2], 0x02);
    // A device that is not a reader takes reports and answers zeros.
    EXPECT_TRUE(backend.setFeature(other, f.data()));
    r.fill(0xAB);
    EXPECT_TRUE(backend.getFeature(other, r.data()));
    EXPECT_EQ(r, sim::Report{});
    EXPECT_TRUE(backend.getFeature(first, r.data()));
    EXPECT_EQ(r, sim::Report{}) << "nothing was sent to the first reader";
}

TEST(ScopedBackend, InstallsAndRestores) {
    sim::SimHidBackend backend;
    backend.addReader();
    {
        sim::ScopedHidBackend guard(backend);
        EXPECT_EQ(&platform::hid(), &backend);
        EXPECT_EQ(platform::hid().enumerate().size(), 1u);
    }
    EXPECT_NE(&platform::hid(), &backend);
}

}  // namespace
