// Stand-in for the national social-security-card interface, Kestrin: one
// sample card, no reader, and a simulated encryption machine, all pure and
// deterministic (README.md gives the formats). The exports only read their
// inputs, bounded, and write the reply within the output's capacity.
#include <cstring>
#include <string>

#include "outside/kestrin/flows.h"
#include "outside/kestrin/sample_card.h"
#include "platform/text.h"

namespace kestrin {
namespace {

const char* errorText(Result r) {
    switch (r) {
        case kBadCardType: return "卡类型错误";
        case kBadAuthType: return "认证方式错误";
        case kWrongCard: return "卡信息与卡片不符";
        case kBadFileAddress: return "文件地址格式错误";
        case kNoSuchItem: return "文件或数据项不存在";
        case kBadWriteData: return "写卡数据与地址不符";
        case kBadPayInfo: return "消费信息格式错误";
        case kNoBalance: return "余额不足";
        case kBadSource: return "数据源错误";
        case kBadAuthData: return "鉴权数据错误";
        case kTypeChanged: return "卡类型与步骤一不一致";
        case kBadMode: return "模式不支持";
        case kOutputTooLong: return "输出超长";
        case kOk:
        case kNoOutput: break;
    }
    return "";
}

// An input text; a missing one, or one longer than kMaxInput, is empty,
// which every function refuses.
std::string in(const char* p) {
    if (p == nullptr) return {};
    // Never reads past the text's NUL, nor further than one byte past the limit.
    std::size_t n = 0;
    while (n <= static_cast<std::size_t>(kMaxInput) && p[n] != '\0') ++n;
    return n <= static_cast<std::size_t>(kMaxInput) ? std::string(p, n) : std::string();
}

// Writes the reply, or its error text, as GBK into `out`.
int deliver(char* out, int capacity, const Reply& reply) {
    if (out == nullptr) return kNoOutput;
    Result r = reply.result;
    std::string text = platform::utf8ToGbk(r == kOk ? reply.text : std::string(errorText(r)));
    if (text.size() >= static_cast<std::size_t>(capacity)) {
        r = kOutputTooLong;
        text = platform::utf8ToGbk(errorText(r));
    }
    std::memcpy(out, text.c_str(), text.size() + 1);
    return r;
}

}  // namespace
}  // namespace kestrin

using namespace kestrin;
using kestrin::flows::simulateStepOne;
using kestrin::flows::simulateStepTwo;
using kestrin::flows::stepOne;
using kestrin::flows::stepThree;
using kestrin::flows::stepTwo;

extern "C" {

int KESTRIN_CALL iReadCardBas(int iType, char* out) {
    return deliver(out, kSmallCapacity, flows::readBasic(iType));
}
int KESTRIN_CALL iReadCardBas_HSM_Step1(int iType, char* out) {
    return deliver(out, kSmallCapacity, stepOne(Flow::ReadBasic, iType, {}));
}
int KESTRIN_CALL iReadCardBas_HSM_Step2(const char* pKey, char* out) {
    return deliver(out, kStepCapacity, stepTwo(Flow::ReadBasic, in(pKey)));
}

int KESTRIN_CALL iReadCard(int iType, int iAuthType, const char* pCardInfo, const char* pFileAddr, char* out) {
    return deliver(out, kReadCapacity, flows::readCard(iType, iAuthType, in(pCardInfo), in(pFileAddr)));
}
int KESTRIN_CALL iReadCard_HSM_Step1(int iType, const char* pCardInfo, const char* pFileAddr, char* out) {
    return deliver(out, kStepCapacity, stepOne(Flow::ReadCard, iType, in(pCardInfo), in(pFileAddr)));
}
int KESTRIN_CALL iReadCard_HSM_Step2(const char* pKey, char* out) {
    return deliver(out, kReadCapacity, stepTwo(Flow::ReadCard, in(pKey)));
}

int KESTRIN_CALL iWriteCard(int iType, const char* pCardInfo, const char* pFileAddr, const char* pWriteData,
                            char* out) {
    return deliver(out, kStepCapacity, flows::writeCard(iType, in(pCardInfo), in(pFileAddr), in(pWriteData)));
}
int KESTRIN_CALL iWriteCard_HSM_Step1(int iType, const char* pCardInfo, const char* pFileAddr, char* out) {
    return deliver(out, kStepCapacity, stepOne(Flow::WriteCard, iType, in(pCardInfo), in(pFileAddr)));
}
int KESTRIN_CALL iWriteCard_HSM_Step2(const char* pKey, const char* pWriteData, char* out) {
    return deliver(out, kStepCapacity, stepTwo(Flow::WriteCard, in(pKey), in(pWriteData)));
}

int KESTRIN_CALL iVerifyPIN(int iType, char* out) {
    return deliver(out, kSmallCapacity, flows::pinCall(iType, "PIN校验成功"));
}
int KESTRIN_CALL iChangePIN(int iType, char* out) {
    return deliver(out, kSmallCapacity, flows::pinCall(iType, "PIN修改成功"));
}

int KESTRIN_CALL iReloadPIN(int iType, const char* pCardInfo, char* out) {
    return deliver(out, kSmallCapacity, flows::pinCallOnCard(iType, in(pCardInfo), "PIN重置成功"));
}
int KESTRIN_CALL iReloadPIN_HSM_Step1(int iType, const char* pCardInfo, char* out) {
    return deliver(out, kSourceCapacity, stepOne(Flow::ReloadPin, iType, in(pCardInfo)));
}
int KESTRIN_CALL iReloadPIN_HSM_Step2(const char* pKey, char* out) {
    return deliver(out, kStepCapacity, stepTwo(Flow::ReloadPin, in(pKey)));
}
int KESTRIN_CALL iReloadPIN_HSM_Step3(const char* pKey, char* out) {
    return deliver(out, kStepCapacity, stepThree(Flow::ReloadPin, in(pKey)));
}

int KESTRIN_CALL iUnblockPIN(int iType, const char* pCardInfo, char* out) {
    return deliver(out, kSmallCapacity, flows::pinCallOnCard(iType, in(pCardInfo), "PIN解锁成功"));
}
int KESTRIN_CALL iUnblockPIN_HSM_Step1(int iType, const char* pCardInfo, char* out) {
    return deliver(out, kSourceCapacity, stepOne(Flow::UnblockPin, iType, in(pCardInfo)));
}
int KESTRIN_CALL iUnblockPIN_HSM_Step2(const char* pKey, char* out) {
    return deliver(out, kStepCapacity, stepTwo(Flow::UnblockPin, in(pKey)));
}
int KESTRIN_CALL iUnblockPIN_HSM_Step3(const char* pKey, char* out) {
    return deliver(out, kStepCapacity, stepThree(Flow::UnblockPin, in(pKey)));
}

int KESTRIN_CALL iDoDebit(int iType, const char* pCardInfo, const char* pPayInfo, char* out) {
    return deliver(out, kStepCapacity, flows::debit(iType, in(pCardInfo), in(pPayInfo)));
}
int KESTRIN_CALL iDoDebit_HSM_Step1(int iType, const char* pCardInfo, const char* pPayInfo, char* out) {
    return deliver(out, kSourceCapacity, stepOne(Flow::Debit, iType, in(pCardInfo), {}, in(pPayInfo)));
}
int KESTRIN_CALL iDoDebit_HSM_Step2(const char* pKey, char* out) {
    return deliver(out, kTinyCapacity, stepTwo(Flow::Debit, in(pKey)));
}

int KESTRIN_CALL iReadDebitRecord(int iType, char* out) {
    return deliver(out, kRecordCapacity, iType >= 1 && iType <= 4 ? Reply{kOk, card::debitRecords()}
                                                                    : Reply{kBadCardType, {}});
}
int KESTRIN_CALL iGetDeviceInfo(char* out) { return deliver(out, kSmallCapacity, {kOk, card::deviceInfo()}); }
int KESTRIN_CALL iReadSFZ(char* out) { return deliver(out, kReadCapacity, {kOk, card::idCardRecord()}); }
// Mode 1 reads the number from the contact card.
int KESTRIN_CALL iReadBankNO(int mode, char* out) {
    return deliver(out, kBankNumberCapacity, mode == 1 ? Reply{kOk, card::kBankNumber} : Reply{kBadMode, {}});
}

int KESTRIN_CALL iReadCardBas_HSM_Step1To2(int iType, const char* source, char* out) {
    return deliver(out, kStepCapacity, simulateStepOne(Flow::ReadBasic, iType, in(source)));
}
int KESTRIN_CALL iReadCard_HSM_Step1To2(int iType, const char* source, char* out) {
    return deliver(out, kStepCapacity, simulateStepOne(Flow::ReadCard, iType, in(source)));
}
int KESTRIN_CALL iWriteCard_HSM_Step1To2(int iType, const char* source, char* out) {
    return deliver(out, kStepCapacity, simulateStepOne(Flow::WriteCard, iType, in(source)));
}
int KESTRIN_CALL iReloadPIN_HSM_Step1To2(int iType, const char* source, char* out) {
    return deliver(out, kStepCapacity, simulateStepOne(Flow::ReloadPin, iType, in(source)));
}
int KESTRIN_CALL iUnblockPIN_HSM_Step1To2(int iType, const char* source, char* out) {
    return deliver(out, kStepCapacity, simulateStepOne(Flow::UnblockPin, iType, in(source)));
}
int KESTRIN_CALL iDoDebit_HSM_Step1To2(const char* source, char* out) {
    return deliver(out, kStepCapacity, simulateStepOne(Flow::Debit, -1, in(source)));
}
int KESTRIN_CALL iReloadPIN_HSM_Step2To3(const char* source, char* out) {
    return deliver(out, kStepCapacity, simulateStepTwo(Flow::ReloadPin, in(source)));
}
int KESTRIN_CALL iUnblockPIN_HSM_Step2To3(const char* source, char* out) {
    return deliver(out, kStepCapacity, simulateStepTwo(Flow::UnblockPin, in(source)));
}

}  // extern "C"
