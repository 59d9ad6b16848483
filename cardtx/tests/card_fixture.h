// A test with the reader open on a simulated reader holding the sample card
// and PSAM: each test in a directory of its own (the trace log lands in the
// current directory), on a virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <initializer_list>
#include <string>
#include <vector>

#include "cardtx/session.h"
#include "cardtx/trelda.h"
#include "platform/clock.h"
#include "reader/device.h"
#include "sim/control.h"
#include "sim/sim_backend.h"

namespace cardtest {

namespace fs = std::filesystem;

// Upper-case hex of bytes.
inline std::string hex(const std::vector<std::uint8_t>& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (std::uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 0x0F];
    }
    return out;
}

// A test in a directory of its own (the trace log lands in the current
// directory), on a virtual clock, with the simulated HID layer installed and
// no handle open.
class TransactionTest : public ::testing::Test {
protected:
    void SetUp() override {
        home = fs::current_path();
        // Suite and test name: tests run side by side in separate processes.
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() /
              ("trelda-" + std::string(test->test_suite_name()) + "-" + test->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::current_path(dir);
        vomek::forgetAllHandles();
        trelda::session() = trelda::SessionState{};
        platform::setClock(&clock);
        platform::setHidBackend(&devices);
        resetBuffers();
    }
    void TearDown() override {
        platform::setHidBackend(nullptr);
        platform::setClock(nullptr);
        vomek::forgetAllHandles();
        fs::current_path(home);
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    // The trace log as bytes.
    std::string log() const {
        std::ifstream in(dir / "Debugqx.txt", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Fills both buffers with '#' so that untouched ones show.
    void resetBuffers() {
        std::memset(data, '#', sizeof data);
        std::memset(msg, '#', sizeof msg);
        data[sizeof data - 1] = msg[sizeof msg - 1] = '\0';
    }
    int run(const char* code) {
        resetBuffers();
        return ::Run(code, data, msg);
    }
    bool untouched(const char* buffer) const { return std::string(buffer) == std::string(255, '#'); }

    fs::path home, dir;
    platform::VirtualClock clock;
    sim::SimHidBackend devices;
    char data[256];
    char msg[256];
};

// The same with a simulated reader holding the sample card and PSAM, opened
// with 1001.
class CardTest : public TransactionTest {
protected:
    void SetUp() override {
        TransactionTest::SetUp();
        reader = &devices.addReader();
        char d[256] = {}, m[256] = {};
        ASSERT_EQ(::Run("1001", d, m), 0);
        reader->clearObservations();
    }

    // A control line that must be understood.
    void control(const std::string& line) {
        bool ok = false;
        std::string reply = sim::control(*reader, line, ok);
        ASSERT_TRUE(ok) << line << ": " << reply;
    }
    // Replaces the sample card and PSAM by the ones of an image text.
    void loadImage(const std::string& text) {
        std::string error;
        ASSERT_TRUE(reader->loadImageText(text, error)) << error;
    }
    // The next APDUs are answered with these bytes (status words included),
    // in order; the card still acts on them.
    void scriptAnswers(std::initializer_list<std::vector<std::uint8_t>> answers) {
        for (const auto& a : answers) reader->scriptReply(0x00, a);
    }

    // APDUs that reached a card, as "SLOT HEX" ("0C 00A4...").
    std::vector<std::string> apdus() const {
        std::vector<std::string> out;
        for (const sim::ReceivedFrame& f : reader->frames()) {
            if (f.code != 0x72 || f.body.size() < 3) continue;
            out.push_back(hex({f.body[1]}) + " " + hex(std::vector<std::uint8_t>(f.body.begin() + 3, f.body.end())));
        }
        return out;
    }

    sim::ReaderSim* reader = nullptr;
};

// Select commands of the sample card's directories, as hex.
inline const char* const kSelectDdf1 = "00A404000F7378312E73682EC9E7BBE1B1A3D5CF";

// Fixed texts in GBK.
inline const char* const kCardBlank = "\xBF\xA8\xC6\xAC\xCE\xAA\xBF\xD5\xBF\xA8";  // card is blank
inline const char* const kPsamBlank = "PSAM\xBF\xA8\xC6\xAC\xCE\xAA\xBF\xD5\xBF\xA8";
inline const char* const kInsertPsam =
    "\xC7\xEB\xD4\xDA" "SAM1\xBF\xA8\xB2\xDB\xB2\xE5\xC8\xEB" "PSAM\xBF\xA8";
inline const char* const kResetFailed = "\xBF\xA8\xC6\xAC\xB8\xB4\xCE\xBB\xCA\xA7\xB0\xDC!";
inline const std::string kBadParameters = "\xB4\xAB\xC8\xEB\xB2\xCE\xCA\xFD\xD3\xD0\xCE\xF3";
inline const std::string kCancelled = "\xB2\xD9\xD7\xF7\xC8\xA1\xCF\xFB";
inline const std::string kLocked = "\xC3\xDC\xC2\xEB\xB1\xBB\xCB\xF8\xA3\xA1";
// "wrong PIN, n attempts left", of VERIFY
inline std::string triesLeft(int n) {
    return "\xC3\xDC\xD4\xBF\xC8\xCF\xD6\xA4\xB4\xED\xCE\xF3,\xCA\xA3\xD3\xE0" + std::to_string(n) + "\xB4\xCE";
}

}  // namespace cardtest
