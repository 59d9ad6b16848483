// No result runs past the caller's buffer: every built code against a card
// and a PSAM whose every answer is as long as the reader lets it be, with
// the callers' 256-byte buffers guarded. Values are cut at their lengths in
// the card file map, so the results are those of the honest card.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "cardtx/psam_auth.h"
#include "hid_decorators.h"
#include "sample_card.h"

namespace {

using namespace cardtest;

// A caller's buffer of 256 bytes, the guard bytes behind it checked after
// every call.
struct Guarded {
    char bytes[256];
    unsigned char guard[64];

    explicit Guarded(const std::string& input = "") {
        std::memset(bytes, '#', sizeof bytes);
        bytes[sizeof bytes - 1] = '\0';
        input.copy(bytes, sizeof bytes - 1);
        if (!input.empty()) bytes[input.size()] = '\0';
        std::memset(guard, 0xA5, sizeof guard);
    }
    bool intact() const {
        for (unsigned char g : guard)
            if (g != 0xA5) return false;
        return std::memchr(bytes, '\0', sizeof bytes) != nullptr;
    }
};

struct Outcome {
    int status;
    std::string data, msg;
};

class HostileAnswers : public SampleCardTest {
protected:
    // The code on the fresh sample card after code 1000; with `hostile`,
    // every APDU answer is made long.
    Outcome runOn(const char* code, const std::function<std::string()>& setup, bool hostile) {
        ask("load-sample");
        if (trelda::session().readerHandle <= 0) {
            EXPECT_EQ(run("1001"), 0);
        }
        EXPECT_EQ(run("1000"), 0);
        std::string input = setup ? setup() : std::string();
        Guarded data(input), msg;
        LongAnswers longAnswers(devices, *reader);
        if (hostile) platform::setHidBackend(&longAnswers);
        int status = ::Run(code, data.bytes, msg.bytes);
        platform::setHidBackend(&devices);
        EXPECT_TRUE(data.intact()) << "data ran past its 256 bytes";
        EXPECT_TRUE(msg.intact()) << "msg ran past its 256 bytes";
        lengthened = longAnswers.lengthened();
        return {status, std::string(data.bytes), std::string(msg.bytes)};
    }
    int lengthened = 0;
};

TEST_F(HostileAnswers, EveryCodeKeepsToTheCallersBuffer) {
    struct Case {
        const char* code;
        std::function<std::string()> setup;  // returns the input text
        bool apdus;                          // the code talks to a card
    };
    const std::string longSerial(27, 'S');  // the most the reader passes on
    const Case cases[] = {
        {"0", nullptr, false},
        {"1001", nullptr, false},
        {"1002", nullptr, false},
        {"1000", [&] { ask("atr card 3B0F101112131415161718191A1B1C1D1E1F20212223242526272829"); return ""; }, true},
        {"2000", nullptr, true},
        {"2001", nullptr, true},
        {"2002", nullptr, true},
        {"2003", [&] { ask("serial " + longSerial); return ""; }, false},
        {"2004", nullptr, true},
        {"2005", nullptr, true},
        {"3001", [] { return "<DF01><EF07><C1>1</C1></EF07><EF09><C1>ABC</C1></EF09></DF01>"; }, true},
        {"3001", [] { return "<DF01><EF15><C2><C6457>C03</C6457></C2></EF15></DF01>"; }, true},
        {"3001", [] { return "<DF02><EF07><C1>3100009</C1></EF07></DF02>"; }, true},
        {"4001", [] { return "<DATA>123456</DATA>"; }, true},
        {"4002", [] { return "<OLD>123456</OLD><NEW>654321</NEW>"; }, true},
        {"4003", nullptr, true},
        {"4004", [&] { ask("pinpad raw " + std::string(2 * 255, 'F')); return ""; }, false},
        {"7005",
         [&] {
             trelda::GetCardChallenge();
             return "<C01>" + ask("pin-reload? 654321") + "</C01>";
         },
         true},
        {"8001", nullptr, false},
        {"9999", [] { return "<DATA>654321</DATA>"; }, true},
        {"2006", nullptr, false},  // not available yet: a message only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const Outcome honest = runOn(c.code, c.setup, false);
        EXPECT_TRUE(honest.status == 0 || std::string(c.code) == "2006") << honest.msg;
        const Outcome hostile = runOn(c.code, c.setup, true);
        EXPECT_EQ(hostile.status, honest.status);
        EXPECT_EQ(hostile.data, honest.data);
        EXPECT_EQ(hostile.msg, honest.msg);
        if (c.apdus) {
            EXPECT_GT(lengthened, 0) << "the answers were made long";
        }
    }
}

// What an unbounded read would have made of the long answers: the PSAM's
// public data and the card's C03 and C07 in full.
TEST_F(HostileAnswers, ValuesAreCutAtTheirLengthsInTheMap) {
    Outcome psam = runOn("2000", nullptr, true);
    EXPECT_EQ(psam.data, "<DATA>610100002405000001070102010000</DATA>") << "15 bytes";
    Outcome id = runOn("2004", nullptr, true);
    EXPECT_NE(id.data.find("<C03>3.00</C03>"), std::string::npos) << "4 characters";
    EXPECT_NE(id.data.find("<C07>K70315826</C07>"), std::string::npos) << "9 characters";
    EXPECT_EQ(id.data.find('Z'), std::string::npos) << "no filler got in";
}

}  // namespace
