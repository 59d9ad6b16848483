// The in-process backend called from several threads at once, as libraries
// with callers on several threads call it: each call is taken whole. Run
// under ThreadSanitizer (the tsan preset) this shows no race.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "sim/sim_backend.h"
#include "sim/tests/host.h"

using namespace simtest;

namespace {

TEST(BackendThreads, CallsFromSeveralThreadsAreTakenOneAtATime) {
    sim::SimHidBackend devices;
    devices.addReader();
    devices.addOtherDevice(0x046D, 0xC077);
    // RF field off: a command with a one-report reply.
    Bytes request = frame({0x4E, 0x00});
    request.resize(33);

    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                const std::vector<std::string> paths = devices.enumerate();
                const platform::HidHandle h = devices.open(paths.at(0));
                platform::HidIdentity id;
                std::uint8_t reply[33] = {};
                if (h == platform::kNoHidHandle || !devices.identity(h, id) || id.vendor != 0x072F ||
                    !devices.setFeature(h, request.data()) || !devices.getFeature(h, reply) || !devices.close(h))
                    ++failures;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(devices.openHandles(), 0u);
    EXPECT_EQ(devices.reader(0).frames().size(), 800u) << "every frame arrived whole";
}

}  // namespace
