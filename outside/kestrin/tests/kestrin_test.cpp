// The stand-in as the forwarders, the browser controls and the test tools
// meet it: every output within its documented capacity, the encryption-
// machine flows coherent from step one to the end, and every refusal a
// nonzero result with its text.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "outside/kestrin/kestrin.h"
#include "platform/text.h"

namespace {

const std::string kCardInfo = "410100D15600000510000246BD9AF845|XY4101002|";
const std::string kBasic =
    "410100|410101199001011234|XY4101002|410100D15600000510000246BD9AF845|张三|"
    "3B6C0000D15600000510000246BD9AF8|3.00|20151118|20251118|410100000001|KT000001|";

struct Output {
    int result;
    std::string text;  // UTF-8
};

// Calls with a buffer of exactly `capacity` bytes followed by a guard, and
// checks that nothing was written past the capacity.
Output call(int capacity, const std::function<int(char*)>& fn) {
    constexpr int kGuard = 64;
    std::vector<char> buffer(static_cast<std::size_t>(capacity + kGuard), '\x5A');
    Output o{fn(buffer.data()), {}};
    for (int i = capacity; i < capacity + kGuard; ++i) {
        if (buffer[static_cast<std::size_t>(i)] != '\x5A') {
            ADD_FAILURE() << "written past the capacity " << capacity << " at " << i;
            return o;
        }
    }
    const void* nul = std::memchr(buffer.data(), '\0', static_cast<std::size_t>(capacity));
    if (nul == nullptr) {
        ADD_FAILURE() << "no NUL within the capacity";
        return o;
    }
    EXPECT_TRUE(platform::gbkToUtf8(buffer.data(), o.text)) << "output is not GBK";
    return o;
}

struct Case {
    const char* label;
    int capacity;
    std::function<int(char*)> fn;
    int result;
    std::string text;
};

void runCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Output o = call(c.capacity, c.fn);
        EXPECT_EQ(o.result, c.result);
        EXPECT_EQ(o.text, c.text);
    }
}

using namespace kestrin;
const char* const ci = "410100D15600000510000246BD9AF845|XY4101002|";

TEST(KestrinStandIn, PlainCalls) {
    runCases({
        {"basic record", kSmallCapacity, [](char* o) { return iReadCardBas(1, o); }, 0, kBasic},
        {"basic, contactless first", kSmallCapacity, [](char* o) { return iReadCardBas(4, o); }, 0, kBasic},
        {"basic, type 0", kSmallCapacity, [](char* o) { return iReadCardBas(0, o); }, kBadCardType, "卡类型错误"},
        {"basic, type 5", kSmallCapacity, [](char* o) { return iReadCardBas(5, o); }, kBadCardType, "卡类型错误"},
        {"read", kReadCapacity, [](char* o) { return iReadCard(1, 2, ci, "DDF1EF05|01|07|$", o); }, 0,
         "410100D15600000510000246BD9AF845|XY4101002|"},
        {"read, 3F00 names DDF1, lower case", kReadCapacity,
         [](char* o) { return iReadCard(3, 1, ci, "3f00ef06|09|0a|$", o); }, 0, "张三|1|"},
        {"read, card info with more fields", kReadCapacity,
         [](char* o) { return iReadCard(1, 2, "410100D15600000510000246BD9AF845|XY4101002|x|", "DF07EF05|F4|$", o); },
         0, "5|"},
        {"read, auth 3", kReadCapacity, [](char* o) { return iReadCard(1, 3, ci, "DDF1EF05|01|$", o); },
         kBadAuthType, "认证方式错误"},
        {"read, other card", kReadCapacity,
         [](char* o) { return iReadCard(1, 2, "410100D15600000510000246BD9AF845|XY4101003|", "DDF1EF05|01|$", o); },
         kWrongCard, "卡信息与卡片不符"},
        {"read, no card info", kReadCapacity, [](char* o) { return iReadCard(1, 2, nullptr, "DDF1EF05|01|$", o); },
         kWrongCard, "卡信息与卡片不符"},
        {"read, no $", kReadCapacity, [](char* o) { return iReadCard(1, 2, ci, "DDF1EF05|01|", o); },
         kBadFileAddress, "文件地址格式错误"},
        {"read, no item", kReadCapacity, [](char* o) { return iReadCard(1, 2, ci, "DDF1EF05|$", o); },
         kBadFileAddress, "文件地址格式错误"},
        {"read, item of three digits", kReadCapacity, [](char* o) { return iReadCard(1, 2, ci, "DDF1EF05|001|$", o); },
         kBadFileAddress, "文件地址格式错误"},
        {"read, unknown file", kReadCapacity, [](char* o) { return iReadCard(1, 2, ci, "DF09EF05|01|$", o); },
         kNoSuchItem, "文件或数据项不存在"},
        {"read, unknown item", kReadCapacity, [](char* o) { return iReadCard(1, 2, ci, "DDF1EF05|01|99|$", o); },
         kNoSuchItem, "文件或数据项不存在"},
        {"write", kStepCapacity, [](char* o) { return iWriteCard(2, ci, "DF04EF08|01|02|$", "20200101120000|1.00|", o); },
         0, "2|"},
        {"write, a value missing", kStepCapacity,
         [](char* o) { return iWriteCard(2, ci, "DF04EF08|01|02|$", "20200101120000|", o); }, kBadWriteData,
         "写卡数据与地址不符"},
        {"verify PIN", kSmallCapacity, [](char* o) { return iVerifyPIN(1, o); }, 0, "PIN校验成功"},
        {"change PIN, type 7", kSmallCapacity, [](char* o) { return iChangePIN(7, o); }, kBadCardType, "卡类型错误"},
        {"reload PIN", kSmallCapacity, [](char* o) { return iReloadPIN(1, ci, o); }, 0, "PIN重置成功"},
        {"unblock PIN, other card", kSmallCapacity, [](char* o) { return iUnblockPIN(1, "x|y|", o); }, kWrongCard,
         "卡信息与卡片不符"},
        {"debit, over the balance", kStepCapacity,
         [](char* o) { return iDoDebit(1, ci, "1000.01|1000.01|20151118185001|", o); }, kNoBalance, "余额不足"},
        {"debit, three decimals", kStepCapacity,
         [](char* o) { return iDoDebit(1, ci, "0.101|0.2|20151118185001|", o); }, kBadPayInfo, "消费信息格式错误"},
        {"debit, short time", kStepCapacity, [](char* o) { return iDoDebit(1, ci, "0.1|0.2|201511181850|", o); },
         kBadPayInfo, "消费信息格式错误"},
        {"debit records", kRecordCapacity, [](char* o) { return iReadDebitRecord(2, o); }, 0,
         "20151118185001|0.10|999.90|20151117093000|12.50|1000.00|20151116160000|3.20|1012.50|"},
        {"device", kSmallCapacity, [](char* o) { return iGetDeviceInfo(o); }, 0, "KESTRIN-SIM|1.0|KT000001|"},
        {"bank number", kBankNumberCapacity, [](char* o) { return iReadBankNO(1, o); }, 0, "6217000010012345678"},
        {"bank number, mode 2", kBankNumberCapacity, [](char* o) { return iReadBankNO(2, o); }, kBadMode,
         "模式不支持"},
    });
}

TEST(KestrinStandIn, DebitRecordEndsWithItsTac) {
    Output a = call(kStepCapacity, [](char* o) { return iDoDebit(1, ci, "0.1|0.2|20151118185001|", o); });
    Output b = call(kStepCapacity, [](char* o) { return iDoDebit(1, ci, "0.2|0.2|20151118185001|", o); });
    ASSERT_EQ(a.result, 0);
    ASSERT_EQ(a.text.size(), std::string("XY4101002|0.10|999.90|20151118185001|").size() + 9);
    EXPECT_EQ(a.text.rfind("XY4101002|0.10|999.90|20151118185001|", 0), 0u);
    EXPECT_NE(a.text.substr(a.text.size() - 9), b.text.substr(b.text.size() - 9)) << "the TAC covers the amount";
    Output whole = call(kStepCapacity, [](char* o) { return iDoDebit(1, ci, "1000|1000|20151118185001|", o); });
    EXPECT_EQ(whole.text.rfind("XY4101002|1000.00|0.00|", 0), 0u);
}

TEST(KestrinStandIn, RefusesWithoutWritingPastOrIntoNothing) {
    EXPECT_EQ(iReadCardBas(1, nullptr), kNoOutput);
    EXPECT_EQ(iReadSFZ(nullptr), kNoOutput);
    // A text longer than the stand-in reads counts as missing.
    const std::string longInfo = kCardInfo + std::string(5000, 'A') + "|";
    Output o = call(kReadCapacity,
                    [&](char* out) { return iReadCard(1, 2, longInfo.c_str(), "DDF1EF05|01|$", out); });
    EXPECT_EQ(o.result, kWrongCard);
    // The most items an address may name, each the longest value, fit.
    std::string address = "DDF1EF05|";
    for (int i = 0; i < 32; ++i) address += "01|";
    o = call(kReadCapacity, [&](char* out) { return iReadCard(1, 2, ci, (address + "$").c_str(), out); });
    EXPECT_EQ(o.result, 0);
    o = call(kReadCapacity, [&](char* out) { return iReadCard(1, 2, ci, (address + "01|$").c_str(), out); });
    EXPECT_EQ(o.result, kBadFileAddress) << "33 items";
    Output sfz = call(kReadCapacity, [](char* out) { return iReadSFZ(out); });
    EXPECT_EQ(sfz.text.rfind("张三|男|汉|", 0), 0u);
}

// One encryption-machine flow, step by step, each output fed to the next.
struct Flow {
    const char* label;
    std::function<int(char*)> stepOne;
    int stepOneCapacity;
    std::function<int(int, const char*, char*)> simulate;  // card type, source
    std::function<int(const char*, char*)> stepTwo;
    int stepTwoCapacity;
    std::function<int(const char*, char*)> simulateTwo;  // PIN flows
    std::function<int(const char*, char*)> stepThree;
    std::string last;  // output of the last step
};

const std::vector<Flow>& flowTable() {
    static const std::vector<Flow> flows = {
        {"read basic", [](char* o) { return iReadCardBas_HSM_Step1(2, o); }, kSmallCapacity, iReadCardBas_HSM_Step1To2,
         iReadCardBas_HSM_Step2, kStepCapacity, nullptr, nullptr, kBasic},
        {"read card", [](char* o) { return iReadCard_HSM_Step1(2, ci, "DDF1EF06|08|09|$", o); }, kStepCapacity,
         iReadCard_HSM_Step1To2, iReadCard_HSM_Step2, kReadCapacity, nullptr, nullptr, "410101199001011234|张三|"},
        {"write card", [](char* o) { return iWriteCard_HSM_Step1(2, ci, "DF01EF15|2A|40|$", o); }, kStepCapacity,
         iWriteCard_HSM_Step1To2, [](const char* k, char* o) { return iWriteCard_HSM_Step2(k, "1|2|", o); },
         kStepCapacity, nullptr, nullptr, "2|"},
        {"reload PIN", [](char* o) { return iReloadPIN_HSM_Step1(2, ci, o); }, kSourceCapacity,
         iReloadPIN_HSM_Step1To2, iReloadPIN_HSM_Step2, kStepCapacity, iReloadPIN_HSM_Step2To3, iReloadPIN_HSM_Step3,
         "PIN重置成功"},
        {"unblock PIN", [](char* o) { return iUnblockPIN_HSM_Step1(2, ci, o); }, kSourceCapacity,
         iUnblockPIN_HSM_Step1To2, iUnblockPIN_HSM_Step2, kStepCapacity, iUnblockPIN_HSM_Step2To3,
         iUnblockPIN_HSM_Step3, "PIN解锁成功"},
        {"debit", [](char* o) { return iDoDebit_HSM_Step1(2, ci, "0.1|0.2|20151118185001|", o); }, kSourceCapacity,
         [](int, const char* s, char* o) { return iDoDebit_HSM_Step1To2(s, o); }, iDoDebit_HSM_Step2, kTinyCapacity,
         nullptr, nullptr, ""},
    };
    return flows;
}

std::string gbk(const std::string& utf8) { return platform::utf8ToGbk(utf8); }

TEST(KestrinStandIn, MachineFlowsRunFromStepOneToTheEnd) {
    for (const Flow& f : flowTable()) {
        SCOPED_TRACE(f.label);
        Output source = call(f.stepOneCapacity, f.stepOne);
        ASSERT_EQ(source.result, 0) << source.text;
        Output auth = call(kStepCapacity, [&](char* o) { return f.simulate(2, source.text.c_str(), o); });
        ASSERT_EQ(auth.result, 0) << auth.text;
        Output two = call(f.stepTwoCapacity, [&](char* o) { return f.stepTwo(auth.text.c_str(), o); });
        ASSERT_EQ(two.result, 0) << two.text;
        Output last = two;
        if (f.simulateTwo) {
            Output message = call(kStepCapacity, [&](char* o) { return f.simulateTwo(two.text.c_str(), o); });
            ASSERT_EQ(message.result, 0) << message.text;
            last = call(kStepCapacity, [&](char* o) { return f.stepThree(message.text.c_str(), o); });
            ASSERT_EQ(last.result, 0) << last.text;
        }
        if (!f.last.empty()) {
            EXPECT_EQ(last.text, f.last);
        }
    }
    // The debit flow ends as the plain debit does.
    Output plain = call(kStepCapacity, [](char* o) { return iDoDebit(2, ci, "0.1|0.2|20151118185001|", o); });
    char source[kSourceCapacity], mac[kStepCapacity], done[kTinyCapacity];
    ASSERT_EQ(iDoDebit_HSM_Step1(2, ci, "0.1|0.2|20151118185001|", source), 0);
    ASSERT_EQ(iDoDebit_HSM_Step1To2(source, mac), 0);
    ASSERT_EQ(iDoDebit_HSM_Step2(mac, done), 0);
    EXPECT_EQ(std::string(done), gbk(plain.text));
}

TEST(KestrinStandIn, MachineFlowsRefuseWrongData) {
    const std::vector<Flow>& flows = flowTable();
    for (std::size_t i = 0; i < flows.size(); ++i) {
        const Flow& f = flows[i];
        const Flow& other = flows[(i + 1) % flows.size()];
        SCOPED_TRACE(f.label);
        char source[kStepCapacity], otherSource[kStepCapacity], auth[kStepCapacity], otherAuth[kStepCapacity];
        ASSERT_EQ(f.stepOne(source), 0);
        ASSERT_EQ(other.stepOne(otherSource), 0);
        ASSERT_EQ(f.simulate(2, source, auth), 0);
        ASSERT_EQ(other.simulate(2, otherSource, otherAuth), 0);

        Output o = call(kStepCapacity, [&](char* out) { return f.simulate(2, otherSource, out); });
        EXPECT_EQ(o.result, kBadSource) << "another flow's source";
        EXPECT_EQ(o.text, "数据源错误");
        o = call(kStepCapacity, [&](char* out) { return f.simulate(2, "", out); });
        EXPECT_EQ(o.result, kBadSource) << "no source";
        if (i != 5) {  // the debit's simulation takes no card type
            o = call(kStepCapacity, [&](char* out) { return f.simulate(3, source, out); });
            EXPECT_EQ(o.result, kTypeChanged) << "card type changed since step one";
            EXPECT_EQ(o.text, "卡类型与步骤一不一致");
            o = call(kStepCapacity, [&](char* out) { return f.simulate(6, source, out); });
            EXPECT_EQ(o.result, kBadCardType);
        }

        std::string tampered = auth;
        tampered[2] = tampered[2] == '0' ? '1' : '0';
        for (const std::string& key : {tampered, std::string(otherAuth), std::string(), std::string("B2")}) {
            SCOPED_TRACE(key);
            o = call(f.stepTwoCapacity, [&](char* out) { return f.stepTwo(key.c_str(), out); });
            EXPECT_EQ(o.result, kBadAuthData);
            EXPECT_EQ(o.text, "鉴权数据错误");
        }
        if (f.simulateTwo) {
            char second[kStepCapacity], message[kStepCapacity];
            ASSERT_EQ(f.stepTwo(auth, second), 0);
            ASSERT_EQ(f.simulateTwo(second, message), 0);
            EXPECT_EQ(f.simulateTwo(source, message), kBadSource) << "step one's source at step two";
            EXPECT_EQ(f.stepThree(auth, message), kBadAuthData) << "step two's key at step three";
        }
    }
    char out[kStepCapacity];
    EXPECT_EQ(iWriteCard_HSM_Step1(1, ci, "DF01EF15|2A|$", out), 0);
    char auth[kStepCapacity];
    ASSERT_EQ(iWriteCard_HSM_Step1To2(1, out, auth), 0);
    EXPECT_EQ(iWriteCard_HSM_Step2(auth, "1|2|", out), kBadWriteData) << "two values for one item";
}

// The test tools take the machine's answer into fixed key fields: 32 bytes
// in the first tool, so answers of the addresses the tools offer fit there.
TEST(KestrinStandIn, AnswersFitTheToolsKeyFields) {
    for (const char* address : {"DDF1EF05|01|02|03|04|05|06|07|$", "3F00EF06|08|09|4E|0A|0B|0C|0D|$",
                                "DF01EF05|20|21|0E|$", "DF01EF15|2A|40|$", "DF04EF06|90|92|93|$",
                                "DF04EF08|01|02|03|$", "DF07EF05|F0|F1|F2|F3|F4|$"}) {
        SCOPED_TRACE(address);
        char source[kStepCapacity], auth[kStepCapacity];
        ASSERT_EQ(iReadCard_HSM_Step1(1, ci, address, source), 0);
        ASSERT_EQ(iReadCard_HSM_Step1To2(1, source, auth), 0);
        EXPECT_LE(std::strlen(auth), 31u);
    }
}

}  // namespace
