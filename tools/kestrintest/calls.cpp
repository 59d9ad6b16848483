#include "tools/kestrintest/calls.h"

#include "outside/kestrin/kestrin.h"
#include "tools/kestrintest/resource.h"

namespace kestrintest {
namespace {

constexpr Check kInfo{kCardInfo, L"请先输入个人信息！"};
constexpr Check kPay{kPayInfo, L"请先输入交易金额等消费信息！"};
constexpr Check kAddr{kFileAddr, L"请先选择文件地址！"};

const PlainCall kPlainCalls[] = {
    {IDC_READ_BASIC, L"读基本信息", {}, 0, L"IC卡基本信息读取成功！", L"IC卡基本信息读取失败！状态码:[ %d ] 错误描述:[%s]",
     [](const Inputs& in, char* out) { return iReadCardBas(in.type, out); }},
    {IDC_VERIFY_PIN, L"PIN码校验", {}, 0, L"IC卡个人PIN码验证通过！状态码:[ %d ]\r\n",
     L"IC卡个人PIN码验证错误（失败）！状态码:[ %d ]，错误描述:[ %s ]\r\n",
     [](const Inputs& in, char* out) { return iVerifyPIN(in.type, out); }},
    {IDC_CHANGE_PIN, L"PIN码修改", {}, 0, L"IC卡个人PIN码修改成功！状态码:[ %d ]\r\n",
     L"IC卡个人PIN码修改失败！状态码:[ %d ]，错误描述:[ %s ]\r\n",
     [](const Inputs& in, char* out) { return iChangePIN(in.type, out); }},
    {IDC_RELOAD_PIN, L"PIN码重置", {kInfo}, 1, L"IC卡个人PIN码重置成功！状态码:[ %d ]\r\n",
     L"IC卡个人PIN码重置失败！状态码:[ %d ]，错误描述:[ %s ]\r\n",
     [](const Inputs& in, char* out) { return iReloadPIN(in.type, in.cardInfo, out); }},
    {IDC_UNBLOCK_PIN, L"PIN码解锁", {kInfo}, 1, L"IC卡个人PIN码解锁成功！状态码: [%d ]",
     L"IC卡个人PIN码解锁失败！状态码:[ %d ]，错误描述:[ %s ]",
     [](const Inputs& in, char* out) { return iUnblockPIN(in.type, in.cardInfo, out); }},
    {IDC_DEBIT, L"消费交易", {kInfo, kPay}, 2, L"医疗消费交易成功！", L"消费交易失败！状态码:[ %d ] 错误描述:[%s]",
     [](const Inputs& in, char* out) { return iDoDebit(in.type, in.cardInfo, in.payInfo, out); }},
    {IDC_READ_DEBIT_RECORD, L"读消费交易记录", {}, 0, L"消费记录明细读取成功!",
     L"消费交易记录读取失败！状态码:[ %d ] 错误描述：[%s]",
     [](const Inputs& in, char* out) { return iReadDebitRecord(in.type, out); }},
    {IDC_READ_CARD, L"通用读卡", {kInfo, kAddr}, 2, nullptr, L"IC卡信息读取失败！状态码:[ %d ]，错误描述:[ %s ]",
     [](const Inputs& in, char* out) { return iReadCard(in.type, in.authType, in.cardInfo, in.fileAddr, out); }},
    {IDC_WRITE_CARD, L"通用写卡",
     {kInfo, {kFileAddr, L"文件地址为空！"}, {kWriteData, L"输入内容为空！"}}, 3, L"IC卡写卡执行成功！状态码:[ %d ]",
     L"IC卡写卡失败！状态码:[ %d ] 错误描述:[ %s ]",
     [](const Inputs& in, char* out) { return iWriteCard(in.type, in.cardInfo, in.fileAddr, in.writeData, out); }},
};

// Texts the steps share.
const wchar_t* const kNoSource = L"鉴权数据源为空，请先执行第一步操作，获取鉴权数据源！";
const wchar_t* const kSimulated = L"模拟加密机生成认证数据成功！";
const wchar_t* const kNotSimulated = L"模拟加密机生成认证数据失败！\r\n状态码:[ %d ]，错误描述:[ %s ]";
const wchar_t* const kNoAuthData = L"请输入（模拟生成）鉴权数据！";
constexpr UINT kInfoIcon = MB_ICONINFORMATION;
constexpr UINT kErrorIcon = MB_ICONERROR;

// The PIN flows differ in their calls and a few words only.
#define PIN_FLOW(button, title, word, step1, sim1, step2, sim2, step3)                                              \
    {button, title, 7, true, false, false, false,                                                                  \
     {L"鉴权信息源:", L"PUK鉴权数据:", L"安全报文数据源:", L"安全报文:", L"执行结果:"},                             \
     {{L"步骤一：获取鉴权信息源", 0, 1, nullptr, false, L"第一步：获取认证和鉴权信息成功！",                        \
       L"第一步：获取认证和鉴权信息失败！状态码:[ %d ]，错误描述:[ %s ]", kInfoIcon,                               \
       [](const Inputs& in, const char*, char* out) { return step1(in.type, in.cardInfo, out); }},                   \
      {L"（模拟）生成鉴别数据", 1, 2, kNoSource, false, kSimulated, kNotSimulated, kErrorIcon,                      \
       [](const Inputs& in, const char* src, char* out) { return sim1(in.type, src, out); }},                        \
      {L"步骤二：获取安全报文数据源", 2, 3, L"鉴权数据为空！输入加密机(或模拟生成)PUK鉴权数据!", false,            \
       L"第二步：PUK密钥认证（鉴权）成功！", L"第二步：PUK密钥认证（鉴权）失败！状态码:[ %d ]，错误描述:[ %s ]",   \
       kInfoIcon, [](const Inputs&, const char* key, char* out) { return step2(key, out); }},                        \
      {L"（模拟）生成PIN码" word L"安全报文", 3, 4, L"安全报文数据源为空，请先执行第二步操作！", false,             \
       L"模拟加密机生成安全报文成功！", L"模拟加密机生成安全报文失败！\r\n状态码:[ %d ]，错误描述:[ %s ]",          \
       kErrorIcon, [](const Inputs&, const char* src, char* out) { return sim2(src, out); }},                        \
      {L"步骤三：PIN码" word, 4, 5, L"安全报文为空！", false, L"第三步：PIN码" word L"成功！",                       \
       L"第三步：PIN码" word L"失败！状态码:[ %d ]，错误描述:[ %s ]", kErrorIcon,                                  \
       [](const Inputs&, const char* message, char* out) { return step3(message, out); }}},                          \
     5}

const StepFlow kStepFlows[] = {
    {IDC_HSM_READ_BASIC, L"读基本信息（加密机）", 8, false, false, false, false,
     {L"鉴权信息源:", L"鉴别数据:", L"IC卡基本信息:"},
     {{L"步骤一：获取鉴权信息源", 0, 1, nullptr, false, L"STEP1：获取鉴权信息源成功！",
       L"STEP1：获取鉴权信息源异常！\r\n状态码:[ %d ]，错误描述:[ %s ]\r\n", kInfoIcon,
       [](const Inputs& in, const char*, char* out) { return iReadCardBas_HSM_Step1(in.type, out); }},
      {L"（模拟）：生成鉴别数据", 1, 2, kNoSource, false, kSimulated, kNotSimulated, kErrorIcon,
       [](const Inputs& in, const char* src, char* out) { return iReadCardBas_HSM_Step1To2(in.type, src, out); }},
      {L"步骤二：读基本信息", 2, 3, kNoAuthData, false, L"STEP2：认证通过，读基本信息成功！",
       L"STEP2：完成认证或读基本信息失败！\r\n状态码:[ %d ]，错误描述:[ %s ]", kErrorIcon,
       [](const Inputs&, const char* key, char* out) { return iReadCardBas_HSM_Step2(key, out); }}},
     3},
    {IDC_HSM_READ_CARD, L"通用读卡（加密机）", 7, true, true, false, false,
     {L"文件鉴权信息源:", L"鉴别数据:", L"IC卡信息:"},
     {{L"步骤一：获取文件鉴权信息源", 0, 1, nullptr, false, L"STEP1：获取文件鉴权信息源成功！",
       L"STEP1：获取文件鉴权信息源异常！\r\n状态码:[ %d ]，错误描述:[ %s ]\r\n", kInfoIcon,
       [](const Inputs& in, const char*, char* out) {
           return iReadCard_HSM_Step1(in.type, in.cardInfo, in.fileAddr, out);
       }},
      {L"（模拟）：生成鉴别数据", 1, 2, kNoSource, false, kSimulated, kNotSimulated, kErrorIcon,
       [](const Inputs& in, const char* src, char* out) { return iReadCard_HSM_Step1To2(in.type, src, out); }},
      {L"步骤二：读取卡信息", 2, 3, kNoAuthData, false, L"STEP2：认证通过，读卡成功！",
       L"STEP2：完成认证或读卡失败！\r\n状态码:[ %d ]，错误描述:[ %s ]", kErrorIcon,
       [](const Inputs&, const char* key, char* out) { return iReadCard_HSM_Step2(key, out); }}},
     3},
    {IDC_HSM_WRITE_CARD, L"通用写卡（加密机）", 7, true, true, true, false,
     {L"鉴权信息源:", L"鉴别数据:", L"写卡结果:"},
     {{L"步骤一：获取鉴权信息源", 0, 1, nullptr, false, L"STEP1：获取鉴权信息源成功！",
       L"STEP1：获取鉴权信息源异常！\r\n状态码:[ %d ]，错误描述:[ %s ]\r\n", kInfoIcon,
       [](const Inputs& in, const char*, char* out) {
           return iWriteCard_HSM_Step1(in.type, in.cardInfo, in.fileAddr, out);
       }},
      {L"（模拟）生成鉴别数据", 1, 2, kNoSource, false, kSimulated, kNotSimulated, kErrorIcon,
       [](const Inputs& in, const char* src, char* out) { return iWriteCard_HSM_Step1To2(in.type, src, out); }},
      // The output has a buffer of its own, never the write data's.
      {L"步骤二：更新卡信息", 2, 3, kNoAuthData, true, L"STEP2：认证通过，写卡成功！",
       L"STEP2：完成认证或写卡失败！\r\n状态码:[ %d ]，错误描述:[ %s ]", kErrorIcon,
       [](const Inputs& in, const char* key, char* out) { return iWriteCard_HSM_Step2(key, in.writeData, out); }}},
     3},
    PIN_FLOW(IDC_HSM_RELOAD_PIN, L"PIN码重置（加密机）", L"重置", iReloadPIN_HSM_Step1, iReloadPIN_HSM_Step1To2,
             iReloadPIN_HSM_Step2, iReloadPIN_HSM_Step2To3, iReloadPIN_HSM_Step3),
    PIN_FLOW(IDC_HSM_UNBLOCK_PIN, L"PIN码解锁（加密机）", L"解锁", iUnblockPIN_HSM_Step1, iUnblockPIN_HSM_Step1To2,
             iUnblockPIN_HSM_Step2, iUnblockPIN_HSM_Step2To3, iUnblockPIN_HSM_Step3),
    {IDC_HSM_DEBIT, L"消费交易（加密机）", 7, true, false, false, true,
     {L"交易信息源:", L"MAC1:", L"交易结果:"},
     {{L"步骤一：消费初始化", 0, 1, nullptr, false, L"第一步：消费初始化成功！",
       L"第一步：消费初始化失败！状态码:[ %d ]，错误描述:[ %s ]", kInfoIcon,
       [](const Inputs& in, const char*, char* out) {
           return iDoDebit_HSM_Step1(in.type, in.cardInfo, in.payInfo, out);
       }},
      {L"（模拟）计算交易MAC1", 1, 2, L"交易信息源为空，请先执行第一步操作！", false, L"交易MAC1计算成功",
       L"交易MAC1计算失败！\r\n状态码:[ %d ]，错误描述:[ %s ]", kErrorIcon,
       [](const Inputs&, const char* src, char* out) { return iDoDebit_HSM_Step1To2(src, out); }},
      {L"步骤二：消费交易", 2, 3, L"请输入（模拟生成）MAC1！", false, L"消费交易成功！状态码:[ %d ]",
       L"消费交易失败！状态码:[ %d ]，错误描述:[ %s ]", kErrorIcon,
       [](const Inputs&, const char* mac, char* out) { return iDoDebit_HSM_Step2(mac, out); }}},
     3},
};

}  // namespace

const wchar_t* const kCardTypes[8] = {
    L"0-用于异常测试",        L"1-对接触卡操作",        L"2-对非接卡操作", L"3-自动寻卡,接触卡优先",
    L"4-自动寻卡,非接卡优先", L"5-用于异常测试",        L"6-用于异常测试", L"7-用于异常测试",
};
const wchar_t* const kAuthTypes[6] = {
    L"0-用于异常测试", L"1-PIN码校验", L"2-RK密钥认证", L"3-用于异常测试", L"4-用于异常测试", L"5-用于异常测试",
};
const wchar_t* const kFileAddresses[7] = {
    L"3F00EF05|01|02|03|04|05|06|07|$", L"3F00EF06|08|09|4E|0A|0B|0C|0D|$", L"DF01EF05|20|21|0E|$",
    L"DF01EF15|2A|40|$",                L"DF04EF06|90|92|93|$",             L"DF04EF08|01|02|03|$",
    L"DF07EF05|F0|F1|F2|F3|F4|$",
};

const PlainCall* findPlainCall(int button) {
    for (const PlainCall& c : kPlainCalls) {
        if (c.button == button) return &c;
    }
    return nullptr;
}

const StepFlow* findStepFlow(int button) {
    for (const StepFlow& f : kStepFlows) {
        if (f.button == button) return &f;
    }
    return nullptr;
}

}  // namespace kestrintest
