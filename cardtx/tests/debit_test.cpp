// Debits end to end on the simulated reader, whose card keeps a purse:
// the preparation (6001) and the debit a host completes (7001), the debit
// with the PSAM (7002), and the host's challenge (7003) and external
// authentication (7004).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "sample_card.h"
#include "sim/keys/scheme.h"

namespace {

using namespace cardtest;
using Bytes = std::vector<std::uint8_t>;

// GBK texts.
const std::string kTagMissing = "\xB4\xAB\xC8\xEB\xB5\xC4\xB1\xEA\xC7\xA9\xD3\xD0\xCE\xF3!";
const std::string kTagValueWrong = "\xB4\xAB\xC8\xEB\xB5\xC4\xB1\xEA\xC7\xA9\xD6\xB5\xD3\xD0\xCE\xF3!";
const std::string kDebitFailed = "\xCF\xFB\xB7\xD1\xCA\xA7\xB0\xDC!";
const std::string kChallengeFailed = "\xC8\xA1\xCB\xE6\xBB\xFA\xCA\xFD\xCA\xA7\xB0\xDC";
const std::string kExternalAuthFailed = "\xCD\xE2\xB2\xBF\xC8\xCF\xD6\xA4\xCA\xA7\xB0\xDC";

// The sample card and PSAM.
const std::string kAtrTail = "564D535343333031";
const std::string kTerminal = "610103000027";
const std::string kSamplePurse = "123456 3";  // 1234.56 yuan, three debits made
const char* const kWhen = "20260102030405";
// 12.00 yuan from the holder's account.
const std::string kDebit =
    "<AAD032>1<AKA030>1<YKA065>000004B0<YKA131>00000000<YKA130>00000000<AAE036>" + std::string(kWhen);

sim::keys::Block blockOf(const Bytes& b) {
    sim::keys::Block block{};
    std::copy(b.begin(), b.begin() + std::min<std::size_t>(b.size(), 8), block.begin());
    return block;
}

// The sample card's key derived from an issuer's master key, as the host
// with the master key derives it.
sim::keys::Key cardKeyOf(std::uint16_t masterId) {
    sim::keys::Key master{};
    EXPECT_TRUE(sim::keys::masterKey(masterId, master));
    Bytes tail;
    EXPECT_TRUE(sim::keys::fromHex(kAtrTail, tail));
    const std::uint8_t region[] = {0x61, 0x01, 0x00};
    return sim::keys::cardKey(master, blockOf(tail), sim::keys::idBlock(region));
}

class Debit : public SampleCardTest {
protected:
    std::string purse() { return ask("purse?"); }
    bool sent(const std::string& prefix) const {
        for (const std::string& a : apdus())
            if (a.compare(3, prefix.size(), prefix) == 0) return true;
        return false;
    }
    int countSent(const std::string& prefix) const {
        int n = 0;
        for (const std::string& a : apdus()) n += a.compare(3, prefix.size(), prefix) == 0;
        return n;
    }
    // 6001, then the MAC a host computes for the debit it prepared.
    std::string prepare() {
        EXPECT_EQ(run("6001"), 0) << msg;
        return ask(std::string("debit-mac? 00000001 ") + kWhen);
    }
    void expectRefusedUnsent(const char* code, const std::string& input, const std::string& message) {
        SCOPED_TRACE(std::string(code) + " " + input);
        reader->clearObservations();
        EXPECT_EQ(run(code, input), 1);
        EXPECT_EQ(std::string(msg), message);
        EXPECT_EQ(std::string(data), input) << "data as it was";
        EXPECT_TRUE(reader->frames().empty()) << "nothing reaches the reader";
    }
};

// --- 6001 and 7001 --------------------------------------------------------------------

TEST_F(Debit, PrepareADebit) {
    ASSERT_EQ(run("6001"), 0) << msg;
    const std::string init = ask("last-response?");
    ASSERT_EQ(init.size(), 2u * 24) << "22 bytes and the status words";
    EXPECT_EQ(std::string(data), "<DATA><C01>" + init.substr(2 * 18, 8) + "</C01><C02>0000002A</C02><C03>" + kAtrTail +
                                     "</C03><C04>610100</C04><C05>" + kTerminal + "</C05></DATA>");
    EXPECT_TRUE(untouched(msg));
    const std::vector<std::string> expected = {
        std::string("0C ") + kSelectDdf1, "0C 00A4000002EF05", "0C 00B2010012",
        "0D 00A40000023F00", "0D 00B0960006", "0D 00A4000002DF01", "0D 00B09C0001",
        "0D 00A40000020019", "0D 00B0000004", "0C 00A4000002DF04", "0C 0020000003123456",
        // Key index, no amounts, the terminal, Le, and the one byte more.
        "0C B02801011301000000000000000000000000" + kTerminal + "1600"};
    EXPECT_EQ(apdus(), expected);
    EXPECT_EQ(purse(), kSamplePurse) << "nothing taken yet";
}

TEST_F(Debit, CompleteAPreparedDebit) {
    const std::string mac = prepare();
    ASSERT_EQ(mac.size(), 8u);
    reader->clearObservations();
    ASSERT_EQ(run("7001", "<C01>" + mac + "<C02>" + kWhen), 0) << msg;
    EXPECT_EQ(apdus(), std::vector<std::string>{"0C B02C01000F00000001" + std::string(kWhen) + mac + "08"});
    EXPECT_EQ(std::string(data), "<DATA>" + ask("last-response?").substr(0, 16) + "</DATA>") << "TAC and MAC2";
    EXPECT_TRUE(untouched(msg));
    // The preparation initialised a debit without amounts: nothing is taken,
    // the debit is counted.
    EXPECT_EQ(purse(), "123456 4");

    // Spent: the same command again, or a wrong MAC, is refused.
    EXPECT_EQ(run("7001", "<C01>" + mac + "<C02>" + kWhen), 1);
    EXPECT_EQ(std::string(msg), kDebitFailed);
    prepare();
    EXPECT_EQ(run("7001", std::string("<C01>00000000<C02>") + kWhen), 1);
    EXPECT_EQ(std::string(msg), kDebitFailed);
    EXPECT_EQ(std::string(data), std::string("<C01>00000000<C02>") + kWhen) << "data as it was";
    EXPECT_EQ(purse(), "123456 4");
}

// --- 7002 ------------------------------------------------------------------------------

TEST_F(Debit, DebitWithThePsam) {
    ASSERT_EQ(purse(), kSamplePurse);
    ASSERT_EQ(run("7002", kDebit), 0) << msg;
    EXPECT_EQ(purse(), "122256 4") << "12.00 yuan taken, the debit counted";
    EXPECT_TRUE(untouched(msg));
    const std::vector<std::string> sent = apdus();
    ASSERT_EQ(sent.size(), 15u);
    const std::vector<std::string> head = {
        std::string("0C ") + kSelectDdf1, "0C 00A4000002EF05", "0C 00B2010012",
        "0D 00A40000023F00", "0D 00B0960006", "0D 00A4000002DF01", "0D 00A40000020019", "0D 00B0000004",
        "0C 00A4000002DF04", "0C 0020000003123456",
        "0C B02801011301000004B00000000000000000" + kTerminal + "16", "0D 00A4000002DF01"};
    EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + 12), head);
    // MAC1: the card's random number (4 bytes), its counter, the amounts, the
    // type, the date, its key version and algorithm, then the card's data.
    const std::string mac1 = sent[12];
    ASSERT_EQ(mac1.size(), 3u + 2 * (5 + 44 + 1));
    EXPECT_EQ(mac1.substr(0, 13), "0D 807001002C");
    EXPECT_EQ(mac1.substr(21), "0003000004B0000000000000000032" + std::string(kWhen) + "0100" + kAtrTail +
                                   "363130313030" "7378" "08");
    // The debit carries the PSAM's transaction number, the date and MAC1.
    EXPECT_EQ(sent[13].substr(0, 31), "0C B02C01000F0000002B" + std::string(kWhen).substr(0, 10));
    EXPECT_EQ(sent[14].substr(0, 13), "0D 8072000004");
    // The result is the card's TAC: the issuer's proof of the debit, with the
    // purse key (from the master 70 01) over the amount, the type, the
    // terminal, the counter before the debit, the transaction number and the date.
    const sim::keys::Key purseKey = cardKeyOf(0x7001);
    Bytes proof;
    ASSERT_TRUE(sim::keys::fromHex("000004B0" "32" + kTerminal + "0003" "0000002B" + kWhen, proof));
    EXPECT_EQ(std::string(data), "<DATA>" + sim::keys::toHex(sim::keys::mac4(purseKey, proof)) + "</DATA>");

    // Again: the PSAM counts on, the purse falls on.
    reader->clearObservations();
    ASSERT_EQ(run("7002", kDebit), 0) << msg;
    EXPECT_EQ(purse(), "121056 5");
    ASSERT_EQ(apdus().size(), 15u);
    EXPECT_EQ(apdus()[13].substr(0, 21), "0C B02C01000F0000002C");
}

TEST_F(Debit, InputIsCheckedBeforeAnythingIsSent) {
    // Every tag is required; the amounts are 8 hex digits and the date 14
    // decimal digits, since they reach the card's purse as they are.
    for (const char* tag : {"<AAD032>", "<AKA030>", "<YKA065>", "<YKA131>", "<YKA130>", "<AAE036>"}) {
        std::string input = kDebit;
        input.replace(input.find(tag), std::string(tag).size(), "<X>");
        expectRefusedUnsent("7002", input, kTagMissing);
    }
    const std::string head = "<AAD032>1<AKA030>1";
    const std::string malformed[] = {
        head + "<YKA065>000004BG<YKA131>00000000<YKA130>00000000<AAE036>20260102030405",
        head + "<YKA065>000004B<YKA131>00000000<YKA130>00000000<AAE036>20260102030405",
        head + "<YKA065>000004B0<YKA131>-0000001<YKA130>00000000<AAE036>20260102030405",
        head + "<YKA065>000004B0<YKA131>00000000<YKA130> 0000000<AAE036>20260102030405",
        head + "<YKA065>000004B0<YKA131>00000000<YKA130>00000000<AAE036>2026010203040A",
        head + "<YKA065>000004B0<YKA131>00000000<YKA130>00000000<AAE036>2026010203040",
    };
    for (const std::string& input : malformed) expectRefusedUnsent("7002", input, kTagValueWrong);
    expectRefusedUnsent("7001", "<C02>20260102030405", kTagMissing);
    expectRefusedUnsent("7001", "<C01>0A0B0C0D", kTagMissing);
    expectRefusedUnsent("7001", "<C01>0A0B0C0<C02>20260102030405", kTagValueWrong);
    expectRefusedUnsent("7001", "<C01>0A0B0C0D<C02>2026-01-02 03:0", kTagValueWrong);
    EXPECT_EQ(purse(), kSamplePurse);

    // Hex digits in either case; no closing tags needed, and any allowed.
    ASSERT_EQ(run("7002", head + "<YKA065>000004b0</YKA065><YKA131>00000000<YKA130>00000000<AAE036>" + kWhen), 0)
        << msg;
    EXPECT_EQ(purse(), "122256 4");
}

TEST_F(Debit, RefusedDebitsLoseNoMoney) {
    struct Case {
        const char* label;
        std::string from, to;
        bool psamOnly;
        const char* purse;
    };
    const Case cases[] = {
        {"the balance is too low", "purse 123456", "purse 1199", false, "1199 3"},
        {"MAC1 is wrong: the card's purse key is not the PSAM's", "key 01 from 7001",
         std::string("key 01 ") + kStrangeKey, false, kSamplePurse.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ask("load-sample");
        loadSampleWith(c.from, c.to, c.psamOnly);
        EXPECT_EQ(run("7002", kDebit), 1);
        EXPECT_EQ(std::string(msg), kDebitFailed);
        EXPECT_EQ(std::string(data), kDebit) << "data as it was";
        EXPECT_EQ(purse(), c.purse);
        EXPECT_TRUE(sent("B02C")) << "the card refused the debit itself";
        EXPECT_FALSE(sent("8072")) << "no MAC2 to check";
    }
    // Exactly the balance can be taken.
    ask("load-sample");
    loadSampleWith("purse 123456", "purse 1200");
    ASSERT_EQ(run("7002", kDebit), 0) << msg;
    EXPECT_EQ(purse(), "0 4");
}

TEST_F(Debit, AMac2ThePsamRefusesFailsTheDebit) {
    // The card has taken the money by then; its TAC stands for the debit.
    EXPECT_EQ(runReplacing("7002", kDebit, {{"B02C", 1, {0x01, 0x02, 0x03, 0x04, 0xFF, 0xFF, 0xFF, 0xFF, 0x90, 0x00}}}),
              1);
    EXPECT_EQ(std::string(msg), kDebitFailed);
    EXPECT_EQ(apdus().back(), "0D 8072000004FFFFFFFF");
    EXPECT_EQ(purse(), "122256 4");
}

TEST_F(Debit, AFailingStepEndsTheDebit) {
    struct Case {
        const char* code;
        const char* label;
        std::function<void()> setup;
        std::string msg;
        const char* lastSent;  // the last command that went out
    };
    const Case cases[] = {
        {"6001", "no PSAM", [&] { ask("remove-psam"); }, kInsertPsam, "00B2010012"},
        {"6001", "wrong PIN", [&] { ask("pinpad digits 111111"); }, triesLeft(2), "0020000003111111"},
        {"6001", "a PSAM without the key index", [&] { loadSampleWith("ef 001C binary\ndata 01\n", "", true); }, "2",
         "00B09C0001"},
        {"6001", "a card without a purse", [&] { loadSampleWith("purse 123456 counter 3\n", ""); }, "2", "B0280101"},
        {"7002", "no PSAM", [&] { ask("remove-psam"); }, kInsertPsam, nullptr},
        {"7002", "wrong PIN", [&] { ask("pinpad digits 111111"); }, triesLeft(2), "0020000003111111"},
        // A PSAM without the purse master refuses MAC1, and is not asked
        // again with the 36-byte form.
        {"7002", "a PSAM without the purse master", [&] { loadSampleWith("key 7001 ", "key 7002 ", true); }, "2",
         "807001002C"},
        {"7002", "a PSAM without its transaction number",
         [&] { loadSampleWith("ef 0019 binary\ndata 0000002A\n", "", true); }, "2", "00A40000020019"},
        {"7002", "a card without a purse", [&] { loadSampleWith("purse 123456 counter 3\n", ""); }, "2", "B0280101"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + ": " + c.label);
        ask("load-sample");
        ask("pinpad digits 123456");
        ASSERT_EQ(run("1000"), 0);
        c.setup();
        reader->clearObservations();
        const std::string input = std::string(c.code) == "7002" ? kDebit : "";
        EXPECT_EQ(run(c.code, input), 1);
        EXPECT_EQ(std::string(msg), c.msg);
        EXPECT_EQ(std::string(data), input) << "data as it was";
        if (c.lastSent == nullptr) {
            EXPECT_TRUE(apdus().empty());
        } else {
            ASSERT_FALSE(apdus().empty());
            EXPECT_EQ(apdus().back().substr(3, std::string(c.lastSent).size()), c.lastSent);
        }
        EXPECT_LE(countSent("8070"), 1) << "never a second try";
        EXPECT_FALSE(sent("B02C"));
    }
}

// --- 7003 and 7004 ---------------------------------------------------------------------

TEST_F(Debit, ChallengeForTheHost) {
    ASSERT_EQ(run("7003"), 0) << msg;
    const std::string expected =
        "<DATA><C01>" + ask("challenge?") + "</C01><C02>" + kAtrTail + "</C02><C03>610100</C03></DATA>";
    EXPECT_EQ(std::string(data), expected);
    EXPECT_EQ(logLines(), (std::vector<std::string>{"7003:", expected}));

    EXPECT_EQ(runReplacing("7003", "", {{"0084", 1, {0x6A, 0x86}}}), 1) << "a refused challenge is none";
    EXPECT_EQ(std::string(msg), kChallengeFailed);
    EXPECT_EQ(std::string(data), "") << "data as it was";
    control("remove-card");
    EXPECT_LT(run("7003"), 0) << "the reader's own result";
    EXPECT_EQ(std::string(msg), kChallengeFailed);
    EXPECT_TRUE(untouched(data));
}

TEST_F(Debit, ExternalAuthenticationByTheHost) {
    ASSERT_EQ(run("7003"), 0);
    // The host's cryptogram for DDF1's key 04 (from the issuer's master 48 12)
    // over the challenge.
    namespace k = sim::keys;
    Bytes challenge;
    ASSERT_TRUE(k::fromHex(std::string(data).substr(11, 16), challenge));
    const Bytes plain{1, 2, 3, 4, 5, 6, 7, 8};
    const k::Key session = k::sessionKey(cardKeyOf(0x4812), blockOf(challenge));
    const std::string command = "0082000410" + k::toHex(k::encrypt(session, plain)) + k::toHex(plain);

    ASSERT_EQ(run("7004", "<C01>" + command + "</C01>"), 0) << msg;
    EXPECT_EQ(ask("rights?"), "04") << "the card took the host's cryptogram";
    EXPECT_EQ(std::string(data), "<DATA><C01>" + ask("challenge?") + "</C01></DATA>") << "a new challenge";
    std::vector<std::string> log = logLines();
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(log.begin() + 2, log.end()),
              (std::vector<std::string>{"7004\xCF\xC2\xB7\xA2\xD6\xB8\xC1\xEE:", command,
                                        "7004\xB7\xB5\xBB\xD8\xB2\xCE\xCA\xFD:", std::string(data)}));

    // The same cryptogram again does not fit the new challenge: the card
    // refuses it, and the host still gets the next challenge.
    ASSERT_EQ(run("7004", "<C01>" + command + "</C01>"), 0) << msg;
    EXPECT_EQ(ask("rights?"), "");
    EXPECT_EQ(ask("last-response?").size(), 20u) << "the challenge was the last command";

    expectRefusedUnsent("7004", "<C01></C01>", kBadParameters);
    expectRefusedUnsent("7004", "<C02>0084000008</C02>", kBadParameters);
    ASSERT_EQ(run("1002"), 0);
    EXPECT_EQ(run("7004", "<C01>" + command + "</C01>"), -12);
    EXPECT_EQ(std::string(msg), kExternalAuthFailed);
}

}  // namespace
