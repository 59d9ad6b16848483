// Two processes reading the ID card photo at the same time, with the same
// temporary directory: each gets its own photo every time, and no picture
// file is left behind.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/system.h"

namespace {

namespace fs = std::filesystem;

std::string reader() {
    std::string self = platform::modulePathOf(reinterpret_cast<const void*>(&reader));
    return self.substr(0, self.find_last_of('/') + 1) + "idcard_photo_reader";
}

class Reads {
public:
    Reads(int variant, int count) {
        const std::string command = reader() + " " + std::to_string(variant) + " " + std::to_string(count);
        pipe_ = popen(command.c_str(), "r");
    }
    ~Reads() {
        if (pipe_) pclose(pipe_);
    }
    Reads(const Reads&) = delete;
    Reads& operator=(const Reads&) = delete;

    // Every line the process printed, once it has ended.
    std::vector<std::string> lines() {
        std::vector<std::string> out;
        if (!pipe_) return out;
        char line[256];
        while (std::fgets(line, sizeof line, pipe_)) out.emplace_back(line, strcspn(line, "\n"));
        status_ = pclose(pipe_);
        pipe_ = nullptr;
        return out;
    }
    int status() const { return status_; }

private:
    FILE* pipe_ = nullptr;
    int status_ = -1;
};

TEST(PhotoReadsInParallelProcesses, EachGetsItsOwnPhoto) {
    const fs::path tmp = fs::temp_directory_path() / "vomek-photo-processes";
    fs::remove_all(tmp);
    fs::create_directories(tmp);
    setenv("TMPDIR", tmp.c_str(), 1);

    // Each photo alone first.
    std::string expected[2];
    for (int v = 0; v < 2; ++v) {
        Reads alone(v + 1, 1);
        const std::vector<std::string> lines = alone.lines();
        ASSERT_EQ(alone.status(), 0);
        ASSERT_EQ(lines.size(), 1u);
        ASSERT_EQ(lines[0].size(), 8u) << lines[0];
        expected[v] = lines[0];
    }
    ASSERT_NE(expected[0], expected[1]) << "two photos to tell apart";

    // Then both at once, many times over.
    constexpr int kReads = 40;
    Reads first(1, kReads), second(2, kReads);
    const std::vector<std::string> got[2] = {first.lines(), second.lines()};
    EXPECT_EQ(first.status(), 0);
    EXPECT_EQ(second.status(), 0);
    for (int v = 0; v < 2; ++v) {
        SCOPED_TRACE(v + 1);
        ASSERT_EQ(got[v].size(), static_cast<std::size_t>(kReads));
        for (const std::string& line : got[v]) EXPECT_EQ(line, expected[v]);
    }
    EXPECT_TRUE(fs::is_empty(tmp)) << "no picture file left";
    unsetenv("TMPDIR");
    fs::remove_all(tmp);
}

}  // namespace
