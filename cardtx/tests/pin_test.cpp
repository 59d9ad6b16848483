// The PIN transactions end to end on the simulated reader: PIN pad entry
// (4004), verify (4001), change (4002), unblock (4003), reload (7005) and
// reset with the encryptor (9999).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cardtx/call.h"
#include "cardtx/pin.h"
#include "cardtx/psam_auth.h"
#include "sample_card.h"

namespace {

using namespace cardtest;
using Bytes = std::vector<std::uint8_t>;

// GBK texts.
const std::string kNotConnected = "\xB6\xC1\xBF\xA8\xC6\xF7\xCE\xB4\xC1\xAC\xBD\xD3";
const std::string kTimeout = "\xB3\xAC\xCA\xB1\xB4\xED\xCE\xF3";
const std::string kSendFailed = "\xB7\xA2\xCB\xCD\xCA\xFD\xBE\xDD\xCA\xA7\xB0\xDC";
const std::string kWrongCard = "\xBF\xA8\xC0\xE0\xD0\xCD\xB2\xBB\xB6\xD4";
const std::string kPlacePsam = "\xC7\xEB\xB7\xC5\xD6\xC3" "SAM\xBF\xA8\xD3\xDA" "SAM1\xBF\xA8\xB2\xDB";
const std::string kPukFailed = "PUK\xC8\xCF\xD6\xA4\xCA\xA7\xB0\xDC!";
const std::string kWrongPsam = "PSAM\xBF\xA8\xC0\xE0\xD0\xCD\xB2\xBB\xB6\xD4!";
const std::string kUnblockFailed = "\xBD\xE2\xCB\xF8" "PIN\xC2\xEB\xB3\xF6\xB4\xED";
const std::string kReloadSent = "7005\xCF\xC2\xB7\xA2\xD6\xB8\xC1\xEE:";
const std::string kReloadFailed = "\xD6\xD8\xD7\xB0" "PIN\xC2\xEB\xB3\xF6\xB4\xED";
const std::string kReloadResult = "7005\xD6\xB4\xD0\xD0\xBD\xE1\xB9\xFB:";
const std::string kMacFailed = kUnblockFailed + "_\xBC\xC6\xCB\xE3mac\xCA\xA7\xB0\xDC";
const std::string kResetFailed = "\xD6\xD8\xD6\xC3" "PIN\xC2\xEB\xB3\xF6\xB4\xED";
const std::string kPsamPowerFailed = "PSAM\xC9\xCF\xB5\xE7\xCA\xA7\xB0\xDC";
const std::string kPukError = "\xC8\xCF\xD6\xA4" "PUK\xB3\xF6\xB4\xED";
// "n attempts left" of CHANGE PIN
std::string changesLeft(int n) {
    return "\xBB\xB9\xCA\xA3" + std::to_string(n) + "\xB4\xCE\xC8\xCF\xD6\xA4\xBB\xFA\xBB\xE1!";
}

const std::string kFailure = "<DATA>99</DATA>";
const std::string kDone = "<DATA>00</DATA>";
const std::string kSampleTail = "564D535343333031";

class Pin : public SampleCardTest {
protected:
    // The input is refused with "传入参数有误" before anything reaches the reader.
    void expectRefused(const char* code, const std::string& input, int status = 1) {
        SCOPED_TRACE(std::string(code) + " " + input);
        reader->clearObservations();
        EXPECT_EQ(run(code, input), status);
        EXPECT_EQ(std::string(msg), kBadParameters);
        EXPECT_EQ(std::string(data), kFailure);
        EXPECT_TRUE(reader->frames().empty()) << "nothing reaches the reader";
    }
    // VerifyPin on the PIN of an input text, as the PIN-protected
    // transactions run it in the directory now selected.
    int verify(const std::string& input) {
        resetBuffers();
        trelda::Call call(input);
        std::string pin;
        EXPECT_TRUE(trelda::pinOfInput(input, pin)) << input;
        return call.handBack(trelda::VerifyPin(call, pin), data, msg);
    }

    std::string atrTail() const {
        const trelda::SessionState& s = trelda::session();
        return hex(Bytes(s.atrTail, s.atrTail + 8));
    }
    // Three wrong PINs block the sample card.
    void blockPin() {
        for (int i = 0; i < 3; ++i) verify("<DATA>000000</DATA>");
        ASSERT_EQ(ask("pin?"), "0 0");
        reader->clearObservations();
    }
};

// --- 4004 -----------------------------------------------------------------------

TEST_F(Pin, PadEntries) {
    struct Case {
        std::string pinpad;
        int status;
        std::string text;  // data on success, msg on failure
    };
    const Case cases[] = {
        {"digits 123456", 0, "<DATA>123456</DATA>"},
        {"digits 908070", 0, "<DATA>908070</DATA>"},
        {"ascii 123456", 0, "<DATA>123456</DATA>"},
        {"ascii 0", 0, "<DATA>0</DATA>"},
        {"raw " + std::string(2 * 255, '3'), 0, "<DATA>" + std::string(20, '3') + "</DATA>"},  // 0x33 x 255
        {"raw " + std::string(60, '0') + "0102", 0, "<DATA>" + std::string(20, '0') + "</DATA>"},
        {"raw", 1, kCancelled},
        {"cancel", 1, kCancelled},  // the holder cancelled on the keypad
        {"cancel 03", 1, kCancelled},
        {"cancel 22", 1, kCancelled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pinpad);
        ask("pinpad " + c.pinpad);
        reader->clearObservations();
        clock.resetCounters();
        EXPECT_EQ(run("4004"), c.status);
        if (c.status == 0) {
            EXPECT_EQ(std::string(data), c.text);
            EXPECT_TRUE(untouched(msg));
        } else {
            EXPECT_EQ(std::string(msg), c.text);
            EXPECT_TRUE(untouched(data));
        }
        EXPECT_EQ(ask("sound?").substr(0, 6), "04 01 ") << "the prompt";
        const std::string entry = ask("pinpad?");
        EXPECT_EQ(entry.substr(entry.find(' ')), " 3C 01 00") << "60 s, modes 1 and 0";
        EXPECT_GE(clock.sleptMs(), 200u);
    }
}

TEST_F(Pin, PadEntryRunsOutOfTime) {
    ask("pinpad none");
    clock.resetCounters();
    EXPECT_EQ(run("4004"), 1);
    EXPECT_EQ(std::string(msg), kTimeout);
    EXPECT_TRUE(untouched(data));
    EXPECT_EQ(clock.sleptMs(), 200u + 300u * 500u) << "the prompt, then 300 polls";
    EXPECT_EQ(ask("cancels?"), "1 1");
}

TEST_F(Pin, PadEntryReaderFailures) {
    // The prompt answers; the start of the entry gets no reply.
    reader->scriptReply(0x00, {});
    reader->scriptRawReports({sim::Report{}});
    EXPECT_EQ(run("4004"), 1);
    EXPECT_EQ(std::string(msg), kSendFailed);
    EXPECT_TRUE(untouched(data));

    ASSERT_EQ(run("1002"), 0);
    EXPECT_EQ(run("4004"), 1);
    EXPECT_EQ(std::string(msg), kNotConnected);
    EXPECT_TRUE(untouched(data));
}

// --- 4001 and VerifyPin ------------------------------------------------------------

TEST_F(Pin, VerifyPacksThePin) {
    ASSERT_EQ(run("4001", "<DATA>123456</DATA>"), 0);
    EXPECT_EQ(std::string(data), kDone);
    EXPECT_TRUE(untouched(msg));
    EXPECT_EQ(apdus(), (std::vector<std::string>{std::string("0C ") + kSelectDdf1, "0C 0020000003123456"}));
    EXPECT_EQ(ask("pin?"), "3 1");

    struct Case {
        const char* input;
        const char* sent;
    };
    const Case cases[] = {
        {"<DATA>12345</DATA>", "0C 00200000021234"},  // the odd last digit dropped
        {"123456", "0C 0020000003123456"},
        {"<C01>123456</C01>", "0C 0020000003123456"},
        {"<DATA>1234567890</DATA>", "0C 00200000051234567890"},
        {"<DATA>12AB</DATA>", "0C 00200000021222"},  // (c1 x 16 + c2 - 48) mod 256
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        reader->clearObservations();
        verify(c.input);
        EXPECT_EQ(apdus(), std::vector<std::string>{c.sent});
    }
}

TEST_F(Pin, VerifyAnswers) {
    struct Case {
        Bytes answer;
        int status;
        std::string msg;  // empty: success
    };
    const Case cases[] = {
        {{0x90, 0x00}, 0, ""},
        {{0x90, 0x01}, 0, ""},  // a first byte 90 is success
        // A second byte 00 is no success of its own.
        {{0x62, 0x00}, 1, kLocked},
        {{0x63, 0x00}, 1, kLocked},  // verification failed, no information
        {{0x69, 0x00}, 1, kLocked},  // command not allowed
        {{0x90}, 1, kLocked},        // no status words
        {{0x63, 0xC2}, 1, triesLeft(2)},
        {{0x63, 0xC0}, 1, triesLeft(0)},
        {{0x63, 0xCF}, 1, triesLeft(15)},
        {{0x69, 0x83}, 1, kLocked},
        {{0x6A, 0x88}, 1, kLocked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(hex(c.answer));
        scriptAnswers({c.answer});
        EXPECT_EQ(verify("<DATA>123456</DATA>"), c.status);
        if (c.status == 0) {
            EXPECT_EQ(std::string(data), kDone);
            EXPECT_TRUE(untouched(msg));
        } else {
            EXPECT_EQ(std::string(data), kFailure);
            EXPECT_EQ(std::string(msg), c.msg);
        }
    }
}

TEST_F(Pin, VerifyRefusesOtherInputBeforeTheCard) {
    // Two forms only: a text without ">" and "<", or the text between the
    // first ">" and the "<" after it. Anything else would cost a try.
    const char* const inputs[] = {
        "<DATA>123456",   // no "<" after the ">"
        "123456</DATA>",  // a "<" without a ">" before it
        "12>3456",
        "<DATA></DATA>",  // nothing to pack
        "<DATA>1</DATA>",
        "",
        "7",
        "><123456",
    };
    for (const char* input : inputs) expectRefused("4001", input);
    EXPECT_EQ(ask("pin?"), "3 0") << "no try spent";
    EXPECT_EQ(run("4001", "<A<B>123456</B>"), 0) << "the first \">\" and the \"<\" after it";
}

TEST_F(Pin, WrongPinsBlockTheCard) {
    EXPECT_EQ(run("4001", "<DATA>111111</DATA>"), 1);
    EXPECT_EQ(std::string(msg), triesLeft(2));
    EXPECT_EQ(std::string(data), kFailure);
    EXPECT_EQ(run("4001", "<DATA>111111</DATA>"), 1);
    EXPECT_EQ(std::string(msg), triesLeft(1));
    EXPECT_EQ(run("4001", "<DATA>111111</DATA>"), 1);
    EXPECT_EQ(std::string(msg), kLocked);
    EXPECT_EQ(run("4001", "<DATA>123456</DATA>"), 1) << "the right PIN no longer helps";
    EXPECT_EQ(std::string(msg), kLocked);

    ASSERT_EQ(run("1002"), 0);
    EXPECT_EQ(run("4001", "<DATA>123456</DATA>"), 1);
    EXPECT_EQ(std::string(msg), "-12");
    EXPECT_EQ(std::string(data), kFailure);
}

// --- 4002 ----------------------------------------------------------------------------

TEST_F(Pin, ChangePin) {
    std::memset(trelda::session().atrTail, 0xEE, 8);
    ASSERT_EQ(run("4002", "<OLD>123456</OLD><NEW>654321</NEW>"), 0);
    EXPECT_EQ(std::string(data), kDone);
    EXPECT_TRUE(untouched(msg));
    EXPECT_EQ(apdus().back(), "0C 805E010007123456FF654321");
    EXPECT_EQ(ask("pin-code?"), "654321");
    EXPECT_EQ(atrTail(), kSampleTail) << "taken from its own power-on";

    EXPECT_EQ(run("4002", "<OLD>123456</OLD><NEW>111111</NEW>"), 2) << "the old PIN is no longer right";
    EXPECT_EQ(std::string(msg), changesLeft(2));
    EXPECT_EQ(std::string(data), "<OLD>123456</OLD><NEW>111111</NEW>") << "data untouched";
}

TEST_F(Pin, ChangePinAnswers) {
    struct Case {
        Bytes answer;
        int status;
        std::string msg;  // empty: untouched
    };
    const Case cases[] = {
        {{0x63, 0xC3}, 3, changesLeft(3)}, {{0x63, 0xC6}, 6, changesLeft(6)}, {{0x63, 0xC1}, 1, changesLeft(1)},
        {{0x63, 0xC0}, -1, changesLeft(0)}, {{0x63, 0xC7}, 105, ""},          {{0x6A, 0x80}, 105, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(hex(c.answer));
        // The power-on (field off, reset), the select, the change.
        reader->scriptReply(0x00, {});
        reader->scriptReply(0x00, {0x3B, 0x69, 0x00, 0x00, 0x80, 0x56, 0x4D, 0x53, 0x53, 0x43, 0x33, 0x30, 0x31},
                            sim::ReplyForm::Short);
        scriptAnswers({{0x61, 0x12}, c.answer});
        EXPECT_EQ(run("4002", "<OLD>111111</OLD><NEW>222222</NEW>"), c.status);
        EXPECT_EQ(std::string(data), "<OLD>111111</OLD><NEW>222222</NEW>") << "data untouched";
        if (c.msg.empty()) EXPECT_TRUE(untouched(msg)); else EXPECT_EQ(std::string(msg), c.msg);
    }
}

TEST_F(Pin, ChangePinRefusals) {
    const char* const inputs[] = {
        "<OLD>12345</OLD><NEW>654321</NEW>",  "<OLD>123456</OLD><NEW>6543210</NEW>",
        "<OLD>12345a</OLD><NEW>654321</NEW>", "<OLD>123456</OLD>",
        "<OLD></OLD><NEW>654321</NEW>",
    };
    for (const char* input : inputs) expectRefused("4002", input, 105);
    EXPECT_EQ(ask("pin-code?"), "123456");

    loadImage("[card]\natr 3B 02 41 42\n");
    EXPECT_EQ(run("4002", "<OLD>123456</OLD><NEW>654321</NEW>"), 105);
    EXPECT_EQ(std::string(msg), kWrongCard);
    EXPECT_EQ(std::string(data), kFailure);
}

// --- 4003 ----------------------------------------------------------------------------

TEST_F(Pin, UnblockWithThePsam) {
    blockPin();
    std::memset(trelda::session().atrTail, 0xEE, 8);
    trelda::session().cardIdCode = "OLD";
    ASSERT_EQ(run("4003"), 0) << msg;
    EXPECT_EQ(std::string(data), kDone);
    EXPECT_TRUE(untouched(msg));
    EXPECT_EQ(ask("pin?"), "3 0");
    EXPECT_EQ(atrTail(), kSampleTail);
    EXPECT_EQ(trelda::session().cardIdCode, "61010000d15600000586321045279013");
    EXPECT_EQ(apdus().back().substr(0, 13), "0C 8424000004");
    EXPECT_EQ(run("4001", "<DATA>123456</DATA>"), 0);
}

TEST_F(Pin, UnblockFailures) {
    struct Case {
        const char* label;
        std::function<void()> setup;
        int status;
        std::string msg;
    };
    const Case cases[] = {
        {"no PSAM", [&] { ask("remove-psam"); }, 104, kPlacePsam},
        {"no social security application", [&] { loadImage("[card]\natr 3B 02 41 42\n"); }, 105, kWrongCard},
        {"blank card", [&] { loadImage(std::string("[card]\natr 3B 02 41 42\n") + kDdf1Line); }, 1, kCardBlank},
        {"PUK key differs", [&] { loadSampleWith("key 06 from 4810", std::string("key 06 ") + kStrangeKey); }, 104,
         kPukFailed},
        {"PSAM without the PIN MAC key", [&] { loadSampleWith("key 4809 ", "key 4899 ", true); }, 105, kWrongPsam},
        {"card's PIN MAC key differs", [&] { loadSampleWith("key 09 from 4809", std::string("key 09 ") + kStrangeKey); },
         105, kUnblockFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ask("load-sample");
        ASSERT_EQ(run("1000"), 0);
        c.setup();
        EXPECT_EQ(run("4003"), c.status);
        EXPECT_EQ(std::string(msg), c.msg);
        EXPECT_EQ(std::string(data), kFailure);
    }
}

// --- 7005 ----------------------------------------------------------------------------

TEST_F(Pin, ReloadWithAPreparedCommand) {
    ASSERT_EQ(trelda::GetCardChallenge(), 0);
    const std::string command = ask("pin-reload? 654321");
    ASSERT_EQ(command.size(), 24u);
    ASSERT_EQ(run("7005", "<C01>" + command + "</C01>"), 0);
    EXPECT_EQ(std::string(data), "<Data>00</Data>");
    EXPECT_TRUE(untouched(msg));
    EXPECT_EQ(apdus().back(), "0C " + command);
    EXPECT_EQ(ask("pin-code?"), "654321");

    const std::vector<std::string> log = logLines();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0], kReloadSent);
    EXPECT_EQ(log[1].substr(0, 24), command.substr(0, 10) + std::string(14, '*')) << "the header only";
    EXPECT_NE(log[1].find("12", 24), std::string::npos) << "and the length in bytes";
    EXPECT_EQ(log[1].find("654321"), std::string::npos) << "never the PIN";
    EXPECT_EQ(log[2], kReloadResult);
    EXPECT_EQ(log[3], "<Data>00</Data>");
}

TEST_F(Pin, ReloadRefused) {
    // Without a fresh challenge the card refuses the MAC.
    const std::string command = "805E0000076543210102030405";
    ASSERT_EQ(run("7005", "<C01>" + command + "</C01>"), 1);
    EXPECT_EQ(std::string(msg), kReloadFailed);
    EXPECT_EQ(std::string(data), kFailure);
    EXPECT_EQ(apdus(), std::vector<std::string>{"0C " + command});
    EXPECT_EQ(ask("pin-code?"), "123456");
    std::vector<std::string> log = logLines();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[1].find("654321"), std::string::npos);
    EXPECT_EQ(log[2], kReloadResult);
    EXPECT_EQ(log[3], kFailure);

    // 99 characters are sent (49 bytes), 100 are refused unsent.
    reader->clearObservations();
    run("7005", "<C01>" + std::string(99, '1') + "</C01>");
    ASSERT_EQ(apdus().size(), 1u);
    EXPECT_EQ(apdus()[0], "0C " + std::string(98, '1'));

    reader->clearObservations();
    EXPECT_EQ(run("7005", "<C01>" + std::string(100, '1') + "</C01>"), 1);
    EXPECT_EQ(std::string(msg), kReloadFailed);
    EXPECT_EQ(std::string(data), kFailure);
    EXPECT_TRUE(apdus().empty());
}

TEST_F(Pin, ReloadRefusesAnEmptyCommand) {
    // No zero-length command.
    for (const char* input : {"<C01></C01>", "<C01>1</C01>", "", "<C02>805E0000</C02>", "<C01>805E0000"})
        expectRefused("7005", input);
    EXPECT_TRUE(logLines().empty()) << "nothing was sent, nothing logged";
}

// --- 9999 ----------------------------------------------------------------------------

TEST_F(Pin, ResetWithTheEncryptor) {
    blockPin();
    trelda::session().cardIdCode = "OLD";
    ASSERT_EQ(run("9999", "<DATA>654321</DATA>"), 0) << msg;
    EXPECT_EQ(std::string(data), kDone);
    EXPECT_TRUE(untouched(msg));
    EXPECT_EQ(ask("pin-code?"), "654321");
    EXPECT_EQ(trelda::session().cardIdCode, "61010000d15600000586321045279013");
    EXPECT_EQ(apdus().back().substr(0, 13), "0C 842400010C");
    EXPECT_EQ(run("4001", "<DATA>654321</DATA>"), 0);
}

TEST_F(Pin, ResetFailures) {
    const char* const badPins[] = {"<DATA>12345</DATA>", "<DATA>1234567</DATA>", "<DATA>12345x</DATA>", "654321"};
    for (const char* input : badPins) expectRefused("9999", input);

    struct Case {
        const char* label;
        std::function<void()> setup;
        std::string msg;
    };
    const Case cases[] = {
        {"blank card", [&] { loadImage(std::string("[card]\natr 3B 02 41 42\n") + kDdf1Line); }, kCardBlank},
        {"no PSAM", [&] { ask("remove-psam"); }, kPsamPowerFailed},
        {"PUK key differs", [&] { loadSampleWith("key 06 from 4810", std::string("key 06 ") + kStrangeKey); },
         kPukError},
        {"card's PIN cipher key differs",
         [&] { loadSampleWith("key 08 from 4808", std::string("key 08 ") + kStrangeKey); }, kResetFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ask("load-sample");
        ASSERT_EQ(run("1000"), 0);
        c.setup();
        EXPECT_EQ(run("9999", "<DATA>654321</DATA>"), 1);
        EXPECT_EQ(std::string(msg), c.msg);
        EXPECT_EQ(std::string(data), kFailure);
    }
    EXPECT_EQ(ask("pin-code?"), "123456");
}

}  // namespace
