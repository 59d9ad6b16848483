// No result runs past the caller's buffer: every built code against a card
// and a PSAM whose every answer is as long as the reader lets it be, with
// the callers' buffers guarded at the capacity trelda.h documents for the
// code (256 bytes, or more for a whole file). Values are cut at their
// lengths in the card file map, so the results are those of the honest card.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cardtx/call.h"
#include "cardtx/psam_auth.h"
#include "hid_decorators.h"
#include "sample_card.h"

namespace {

using namespace cardtest;

// A caller's buffer of `size` bytes, the guard bytes behind it checked after
// every call.
struct Guarded {
    static constexpr std::size_t kGuard = 64;
    std::vector<char> buffer;
    std::size_t size;

    explicit Guarded(std::size_t size, const std::string& input = "") : buffer(size + kGuard, '#'), size(size) {
        buffer[size - 1] = '\0';
        input.copy(buffer.data(), size - 1);
        if (!input.empty()) buffer[input.size()] = '\0';
        std::memset(buffer.data() + size, 0xA5, kGuard);
    }
    char* bytes() { return buffer.data(); }
    bool intact() const {
        for (std::size_t i = size; i < buffer.size(); ++i)
            if (static_cast<unsigned char>(buffer[i]) != 0xA5) return false;
        return std::memchr(buffer.data(), '\0', size) != nullptr;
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
        ask("pinpad digits 123456");  // the holder types the sample card's PIN
        if (trelda::session().readerHandle <= 0) {
            EXPECT_EQ(run("1001"), 0);
        }
        EXPECT_EQ(run("1000"), 0);
        std::string input = setup ? setup() : std::string();
        // What trelda.h documents: 255 bytes and the terminator, a whole file more.
        Guarded data(std::string(code) == "2007" ? trelda::kWholeFileCapacity : 256, input), msg(256);
        LongAnswers longAnswers(devices, *reader);
        if (hostile) platform::setHidBackend(&longAnswers);
        int status = ::Run(code, data.bytes(), msg.bytes());
        platform::setHidBackend(&devices);
        EXPECT_TRUE(data.intact()) << "data ran past its " << data.size << " bytes";
        EXPECT_TRUE(msg.intact()) << "msg ran past its 256 bytes";
        lengthened = longAnswers.lengthened();
        return {status, std::string(data.bytes()), std::string(msg.bytes())};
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
        {"2006", [] { return "<DF04><EF06><C02></C02>"; }, true},
        {"2006", [] { return "<DF03><EF06><C09></C09>"; }, true},  // the longest composite
        {"2006", [] { return "<DF02><EF07><C03></C03>"; }, true},  // a row
        {"2007", [] { return "<DF04><EF08>"; }, true},
        {"2007", [] { return "<DF03><EF06>"; }, true},
        {"2008", nullptr, true},
        {"6001", nullptr, true},
        {"7001",
         [&] {
             char d[256] = {}, m[256] = {};
             EXPECT_EQ(::Run("6001", d, m), 0) << m;
             return "<C01>" + ask("debit-mac? 00000001 20260102030405") + "<C02>20260102030405";
         },
         true},
        {"7002", [] { return "<AAD032>1<AKA030>1<YKA065>000004B0<YKA131>00000000<YKA130>00000000<AAE036>20260102030405"; },
         true},
        {"7003", nullptr, true},
        {"7004", [] { return "<C01>00820085100102030405060708A1A2A3A4A5A6A7A8</C01>"; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const Outcome honest = runOn(c.code, c.setup, false);
        EXPECT_EQ(honest.status, 0) << honest.msg;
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
