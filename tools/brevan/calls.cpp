#include "tools/brevan/calls.h"

#include "outside/kestrin/kestrin.h"
#include "tools/brevan/resource.h"

namespace brevan {
namespace {

const MainButton kMainButtons[] = {
    {IDC_READ_BASIC, 0, [](const Inputs& in, char* out) { return iReadCardBas(in.type, out); }},
    {IDC_READ_CARD, kAuthMode | kCardInfo | kAddress,
     [](const Inputs& in, char* out) { return iReadCard(in.type, in.authType, in.cardInfo, in.address, out); }},
    {IDC_WRITE_CARD, kCardInfo | kAddress | kWriteData,
     [](const Inputs& in, char* out) { return iWriteCard(in.type, in.cardInfo, in.address, in.writeData, out); }},
    {IDC_VERIFY_PIN, 0, [](const Inputs& in, char* out) { return iVerifyPIN(in.type, out); }},
    {IDC_CHANGE_PIN, 0, [](const Inputs& in, char* out) { return iChangePIN(in.type, out); }},
    {IDC_RELOAD_PIN, kCardInfo, [](const Inputs& in, char* out) { return iReloadPIN(in.type, in.cardInfo, out); }},
    {IDC_UNBLOCK_PIN, kCardInfo, [](const Inputs& in, char* out) { return iUnblockPIN(in.type, in.cardInfo, out); }},
    {IDC_DEBIT, kCardInfo | kPayInfo,
     [](const Inputs& in, char* out) { return iDoDebit(in.type, in.cardInfo, in.payInfo, out); }},
    {IDC_READ_DEBIT_RECORD, 0, [](const Inputs& in, char* out) { return iReadDebitRecord(in.type, out); }},
};

// Page buffers where the pages copy into buffers of their own: card
// information 128 bytes, keys 32 (128 on the debit page), addresses and
// payment details as listed; the rest are the main window's.
constexpr Capacities kPage{128, 2048, 20480, 1024, 32};
constexpr Capacities kWritePage{128, 1024, 20480, 1024, 32};
constexpr Capacities kDebitPage{128, 2048, 20480, 512, 128};

const PageButton kPageButtons[] = {
    {0, IDC_STEP1, L"基于加密机的读基本信息（步骤一）", 0, kMainCapacities, false,
     [](const Inputs& in, char* out) { return iReadCardBas_HSM_Step1(in.type, out); }},
    {0, IDC_STEP2, L"基于加密机的读基本信息（步骤二）", kKey, kMainCapacities, false,
     [](const Inputs& in, char* out) { return iReadCardBas_HSM_Step2(in.key, out); }},
    {1, IDC_STEP1, L"基于加密机的通用读卡（步骤一）", kCardInfo | kAddress, kPage, false,
     [](const Inputs& in, char* out) { return iReadCard_HSM_Step1(in.type, in.cardInfo, in.address, out); }},
    {1, IDC_STEP2, L"基于加密机的通用读卡（步骤二）", kKey, kPage, false,
     [](const Inputs& in, char* out) { return iReadCard_HSM_Step2(in.key, out); }},
    {2, IDC_STEP1, L"基于加密机的通用写卡（步骤一）", kCardInfo | kAddress, kWritePage, false,
     [](const Inputs& in, char* out) { return iWriteCard_HSM_Step1(in.type, in.cardInfo, in.address, out); }},
    {2, IDC_STEP2, L"基于加密机的通用写卡（步骤二）", kKey | kWriteData, kWritePage, false,
     [](const Inputs& in, char* out) { return iWriteCard_HSM_Step2(in.key, in.writeData, out); }},
    {3, IDC_STEP1, L"基于加密机的PIN重置（步骤一）", kCardInfo, kPage, false,
     [](const Inputs& in, char* out) { return iReloadPIN_HSM_Step1(in.type, in.cardInfo, out); }},
    {3, IDC_STEP2, L"基于加密机的PIN重置（步骤二）", kKey, kPage, false,
     [](const Inputs& in, char* out) { return iReloadPIN_HSM_Step2(in.key, out); }},
    // Step three of the reload, with the key like step three of the unblock.
    {3, IDC_STEP3, L"基于加密机的PIN重置（步骤三）", kKey, kPage, false,
     [](const Inputs& in, char* out) { return iReloadPIN_HSM_Step3(in.key, out); }},
    {4, IDC_STEP1, L"基于加密机的PIN解锁（步骤一）", kCardInfo, kPage, false,
     [](const Inputs& in, char* out) { return iUnblockPIN_HSM_Step1(in.type, in.cardInfo, out); }},
    {4, IDC_STEP2, L"基于加密机的PIN解锁（步骤二）", kKey, kPage, false,
     [](const Inputs& in, char* out) { return iUnblockPIN_HSM_Step2(in.key, out); }},
    {4, IDC_STEP3, L"基于加密机的PIN解锁（步骤三）", kKey, kPage, false,
     [](const Inputs& in, char* out) { return iUnblockPIN_HSM_Step3(in.key, out); }},
    {5, IDC_STEP1, L"基于加密机的消费交易（步骤一）", kCardInfo | kPayInfo, kDebitPage, false,
     [](const Inputs& in, char* out) { return iDoDebit_HSM_Step1(in.type, in.cardInfo, in.payInfo, out); }},
    {5, IDC_STEP2, L"基于加密机的消费交易（步骤二）", kKey, kDebitPage, true,
     [](const Inputs& in, char* out) { return iDoDebit_HSM_Step2(in.key, out); }},
};

}  // namespace

const wchar_t* const kPageCaptions[kPageCount] = {
    L"加密机读基本信息", L"加密机读卡", L"加密机写卡", L"加密机重置PIN", L"加密机解锁PIN", L"加密机消费",
};

const MainButton* findMainButton(int id) {
    for (const MainButton& b : kMainButtons) {
        if (b.id == id) return &b;
    }
    return nullptr;
}

const PageButton* findPageButton(int page, int id) {
    for (const PageButton& b : kPageButtons) {
        if (b.page == page && b.id == id) return &b;
    }
    return nullptr;
}

// Bound by import though no control calls them: the program takes the
// library's whole interface, so it starts only beside a Kestrin.dll that
// has it.
using BoundOnly = int(KESTRIN_CALL*)(char*);
[[gnu::used]] static const BoundOnly kBoundOnly[] = {iGetDeviceInfo, iReadSFZ};

}  // namespace brevan
