// Run from several threads at once, as two browser controls on one page
// call it: every result belongs to its own call.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "hid_decorators.h"
#include "sample_card.h"

namespace {

using namespace cardtest;

struct Job {
    const char* code;
    const char* input;
};

// One job per thread, each with a result of its own.
const Job kJobs[] = {
    {"0", ""},    {"2000", ""}, {"2001", ""}, {"2002", ""}, {"2003", ""}, {"2004", ""}, {"2005", ""},
    {"4001", "<DATA>123456</DATA>"},
};
constexpr int kCallsPerThread = 300;

struct Result {
    int status = 0;
    std::string data, msg;
    bool operator==(const Result& o) const { return status == o.status && data == o.data && msg == o.msg; }
};

Result call(const Job& job) {
    char data[256] = {}, msg[256] = {};
    std::strcpy(data, job.input);
    Result r;
    r.status = ::Run(job.code, data, msg);
    r.data = data;
    r.msg = msg;
    return r;
}

using Threads = SampleCardTest;

TEST_F(Threads, EveryResultBelongsToItsOwnCall) {
    SerialisedBackend oneAtATime(devices);
    platform::setHidBackend(&oneAtATime);

    std::vector<Result> expected;
    for (const Job& job : kJobs) {
        expected.push_back(call(job));
        ASSERT_EQ(expected.back().status, 0) << job.code << ": " << expected.back().msg;
    }

    std::atomic<int> wrong{0};
    std::vector<std::string> firstWrong(std::size(kJobs));
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < std::size(kJobs); ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kCallsPerThread; ++i) {
                Result r = call(kJobs[t]);
                if (r == expected[t]) continue;
                ++wrong;
                // Each thread writes its own slot only.
                if (firstWrong[t].empty()) firstWrong[t] = std::to_string(r.status) + " " + r.data + " / " + r.msg;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    platform::setHidBackend(&devices);

    EXPECT_EQ(wrong.load(), 0);
    for (std::size_t t = 0; t < std::size(kJobs); ++t)
        EXPECT_TRUE(firstWrong[t].empty()) << kJobs[t].code << " got " << firstWrong[t];
}

}  // namespace
