// Concurrent callers in one process (two browser controls on one page, say):
// threads that call Run and the reader library's exports at once on one
// reader. Each call must come back exactly as it does alone: no result of
// another call mixed in, no reply fetched by the wrong thread. Run under
// ThreadSanitizer (the tsan preset) the same calls must show no race.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cardtx/session.h"
#include "cardtx/tests/card_fixture.h"
#include "cardtx/trelda.h"
#include "platform/clock.h"
#include "reader/vomek.h"

namespace {

// A virtual clock that threads may share: sleeping only moves it on.
class SharedVirtualClock : public platform::Clock {
public:
    void sleepMs(std::uint32_t ms) override { now_ += ms; }
    std::uint64_t nowMs() override { return now_; }
    platform::LocalTime localTime() override { return {2026, 1, 2, 3, 4, 5}; }

private:
    std::atomic<std::uint64_t> now_{0};
};

// One kind of call and how its result reads, all of it: status, and both
// buffers whole (untouched parts show as '#').
struct Call {
    const char* label;
    std::function<std::string()> run;
};

std::string runCode(const char* code, const char* input = nullptr) {
    char data[256], msg[256];
    std::memset(data, '#', sizeof data);
    std::memset(msg, '#', sizeof msg);
    data[255] = msg[255] = '\0';
    if (input) std::strcpy(data, input);
    const int status = ::Run(code, data, msg);
    return std::to_string(status) + "|" + data + "|" + msg;
}

// The sample card and PSAM, the reader opened by 1001 and the PSAM powered;
// a clock the threads may share.
class ConcurrentCallers : public cardtest::CardTest {
protected:
    void SetUp() override {
        CardTest::SetUp();
        platform::setClock(&sharedClock);
        handle = trelda::session().readerHandle;
        unsigned char atr[VOMEK_ATR_MAX];
        ASSERT_GT(ICC_Reader_pre_PowerOn(handle, 17, atr), 0);
    }

    // Transactions, and reader exports that leave the cards as they are, so
    // that any mix of them gives every call its own result.
    std::vector<Call> calls() {
        const int h = handle;
        return {
            {"Run 0", [] { return runCode("0"); }},
            {"Run 2000", [] { return runCode("2000"); }},
            {"Run 2001", [] { return runCode("2001"); }},
            {"Run 2002", [] { return runCode("2002"); }},
            {"Run 2003", [] { return runCode("2003"); }},
            {"Run 2004", [] { return runCode("2004"); }},
            {"Run 2005", [] { return runCode("2005"); }},
            {"Run 4001", [] { return runCode("4001", "<DATA>123456</DATA>"); }},
            {"Run 4004", [] { return runCode("4004"); }},
            {"ICC_Reader_GetDeviceSN",
             [h] {
                 char sn[VOMEK_SN_TEXT_SIZE] = {};
                 const int r = ICC_Reader_GetDeviceSN(h, sn);
                 return std::to_string(r) + "|" + sn;
             }},
            {"ICC_Reader_GetKeybordVersion",
             [h] {
                 char text[VOMEK_VERSION_TEXT_SIZE] = {};
                 const int r = ICC_Reader_GetKeybordVersion(h, text);
                 return std::to_string(r) + "|" + text;
             }},
            {"ICC_Reader_Application (PSAM file 0015 by its short identifier)",
             [h] {
                 const unsigned char read[] = {0x00, 0xB0, 0x95, 0x00, 0x0F};
                 unsigned char answer[VOMEK_APDU_REPLY_MAX] = {};
                 const int n = ICC_Reader_Application(h, 17, sizeof read, read, answer);
                 return std::to_string(n) + "|" + std::string(reinterpret_cast<char*>(answer), n > 0 ? n : 0);
             }},
        };
    }

    SharedVirtualClock sharedClock;
    int handle = 0;
};

TEST_F(ConcurrentCallers, EveryCallGetsItsOwnResult) {
    const std::vector<Call> kinds = calls();
    // What each call gives alone.
    std::vector<std::string> alone;
    for (const Call& c : kinds) {
        alone.push_back(c.run());
        ASSERT_EQ(c.run(), alone.back()) << c.label << " gives the same result twice in a row";
        // Runs succeed (status 0), exports give a length.
        const int result = std::stoi(alone.back());
        ASSERT_TRUE(std::strncmp(c.label, "Run", 3) == 0 ? result == 0 : result > 0) << c.label << ": " << alone.back();
    }

    constexpr int kThreads = 8;
    constexpr int kCallsEach = 300;
    std::mutex lock;
    std::vector<std::string> wrong;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kCallsEach; ++i) {
                // Each thread walks the kinds from its own start, so that
                // every kind meets every other.
                const std::size_t k = static_cast<std::size_t>(t * 3 + i) % kinds.size();
                const std::string got = kinds[k].run();
                if (got != alone[k]) {
                    std::lock_guard<std::mutex> hold(lock);
                    if (wrong.size() < 10) wrong.push_back(std::string(kinds[k].label) + ": " + got);
                }
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_TRUE(wrong.empty()) << "first results that belong to another call:\n"
                               << ::testing::PrintToString(wrong);
}

}  // namespace
