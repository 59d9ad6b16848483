// Where callers meet the library: calls from several threads never mix
// their frames, and no C++ exception reaches a caller.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "opened_reader.h"

namespace {

// Passes calls to the simulated devices one at a time, as a driver does,
// and lets other threads run before each report, so that the reports of two
// calls would interleave if the library let them.
class DriverLikeBackend : public platform::HidBackend {
public:
    explicit DriverLikeBackend(platform::HidBackend& inner) : inner_(inner) {}
    std::vector<std::string> enumerate() override { return call([&] { return inner_.enumerate(); }); }
    platform::HidHandle open(const std::string& p) override { return call([&] { return inner_.open(p); }); }
    bool identity(platform::HidHandle h, platform::HidIdentity& id) override {
        return call([&] { return inner_.identity(h, id); });
    }
    bool close(platform::HidHandle h) override { return call([&] { return inner_.close(h); }); }
    bool setFeature(platform::HidHandle h, const std::uint8_t* r) override {
        return call([&] { return inner_.setFeature(h, r); });
    }
    bool getFeature(platform::HidHandle h, std::uint8_t* r) override {
        return call([&] { return inner_.getFeature(h, r); });
    }

private:
    template <typename F>
    auto call(F f) -> decltype(f()) {
        std::this_thread::yield();
        std::lock_guard<std::mutex> hold(m_);
        return f();
    }
    platform::HidBackend& inner_;
    std::mutex m_;
};

class Threads : public OpenedReader {};

// Eight callers, each writing and reading back its own part of the EEPROM
// (frames and replies over several reports) and reading the version text.
// Every answer must be the caller's own and every frame whole.
TEST_F(Threads, FramesOfConcurrentCallsNeverInterleave) {
    DriverLikeBackend driver(devices);
    platform::setHidBackend(&driver);
    const std::string version = "VOMEK FW 3.04.17 BUILD 2026-01-15 HID-42";  // two reports
    reader->setFirmwareVersion(version);

    constexpr int kThreads = 8;
    constexpr int kRounds = 200;
    constexpr int kBytes = 40;  // a 52-byte frame: two reports; the reply: two reports
    std::atomic<int> wrong{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < kThreads; ++t) {
        callers.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                Bytes mine(kBytes);
                for (int i = 0; i < kBytes; ++i) mine[i] = static_cast<std::uint8_t>(t * 31 + round * 7 + i);
                const int offset = t * 64;
                if (ICC_Reader_WriteEEPROM(handle, offset, kBytes, mine.data()) != 0) ++wrong;
                Bytes back(kBytes);
                if (ICC_Reader_ReadEEPROM(handle, offset, kBytes, back.data()) != kBytes || back != mine) ++wrong;
                char text[VOMEK_VERSION_TEXT_SIZE] = {};
                if (ICC_Reader_GetDeviceVersion(handle, text) != static_cast<int>(version.size()) || text != version)
                    ++wrong;
            }
        });
    }
    for (std::thread& c : callers) c.join();
    platform::setHidBackend(&devices);

    EXPECT_EQ(wrong, 0);
    // Four reports out per round, none of them part of a broken frame.
    EXPECT_EQ(reader->reportsSet(), static_cast<std::size_t>(kThreads * kRounds * 4));
    for (const sim::ReceivedFrame& f : reader->frames()) {
        ASSERT_TRUE(f.checkOk && f.known) << f.command;
    }
}

// Fails the k-th call of the kind asked for with an exception, as a driver
// or an allocation might.
class ThrowingBackend : public platform::HidBackend {
public:
    explicit ThrowingBackend(platform::HidBackend& inner) : inner_(inner) {}
    bool throwOnEnumerate = false;
    int throwOnSet = 0, throwOnGet = 0;  // counted from 1; 0: never

    std::vector<std::string> enumerate() override {
        if (throwOnEnumerate) throw std::bad_alloc();
        return inner_.enumerate();
    }
    platform::HidHandle open(const std::string& p) override { return inner_.open(p); }
    bool identity(platform::HidHandle h, platform::HidIdentity& id) override { return inner_.identity(h, id); }
    bool close(platform::HidHandle h) override { return inner_.close(h); }
    bool setFeature(platform::HidHandle h, const std::uint8_t* r) override {
        if (++sets_ == throwOnSet) throw std::bad_alloc();
        return inner_.setFeature(h, r);
    }
    bool getFeature(platform::HidHandle h, std::uint8_t* r) override {
        if (++gets_ == throwOnGet) throw std::runtime_error("device gone");
        return inner_.getFeature(h, r);
    }

private:
    platform::HidBackend& inner_;
    int sets_ = 0, gets_ = 0;
};

class Boundary : public OpenedReader {};

TEST_F(Boundary, ExceptionsBecomeTheExportsFailureResult) {
    unsigned char buf[VOMEK_LONG_APDU_REPLY_MAX];
    unsigned char length = 0;
    const unsigned char apdu[5] = {0x00, 0x84, 0x00, 0x00, 0x08};
    const unsigned char block[12] = {};
    char text[VOMEK_APDU_TEXT_MAX];
    struct Case {
        const char* label;
        bool enumerate;
        int set, get;
        std::function<int()> call;
        int result;
    };
    const Case cases[] = {
        {"open", true, 0, 0, [&] { return ICC_Reader_Open("USB1"); }, -11},
        {"field switch", false, 1, 0, [&] { return PICC_Reader_RFControl(handle, 0); }, -15},
        {"power-on", false, 2, 0, [&] { return ICC_Reader_PowerOn(handle, 1, buf); }, -15},
        {"slot status", false, 0, 2, [&] { return ICC_Reader_GetStatus(handle, 1); }, -2},
        {"APDU", false, 0, 1, [&] { return ICC_Reader_Application(handle, 1, 5, apdu, buf); }, -15},
        {"hex APDU", false, 1, 0, [&] { return ICC_Reader_ApplicationHEX(handle, 1, "0084000008", text); }, -15},
        {"PIN entry", false, 0, 2, [&] { return ICC_GetInputPass(handle, 5, &length, 1, 0, buf); }, -1},
        {"identified PIN entry", false, 1, 0,
         [&] { return ICC_GetInputPassID(handle, 5, &length, 1, 0, block, buf); }, -1},
        {"storage read", false, 0, 1, [&] { return ICC_Reader_ReadEEPROM(handle, 0, 8, buf); }, -15},
        {"timed card read", false, 0, 1, [&] { return Rcard(handle, 5, 1, &length, buf); }, -15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        reader->answerBusy(1);  // the PIN entries go on to poll
        ThrowingBackend throwing(devices);
        throwing.throwOnEnumerate = c.enumerate;
        throwing.throwOnSet = c.set;
        throwing.throwOnGet = c.get;
        platform::setHidBackend(&throwing);
        EXPECT_EQ(c.call(), c.result);
        platform::setHidBackend(&devices);
        reader->answerBusy(0);

        // The lock went with the exception: another thread gets the reader.
        int other = -1;
        std::thread next([&] { other = PICC_Reader_RFControl(handle, 0); });
        next.join();
        EXPECT_EQ(other, 0);
    }
}

}  // namespace
