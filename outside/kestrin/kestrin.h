// The national social-security-card interface as our stand-in of the
// outside Kestrin library exports it; the test tools link it by import.
// What each function writes, and when it fails, is in README.md beside this
// file. Every output is a NUL-terminated GBK text that never exceeds the
// capacity given beside its function (NUL included): the smallest buffer any
// caller of that function passes.
#pragma once

#ifdef _WIN32
#define KESTRIN_CALL __stdcall
#else
#define KESTRIN_CALL
#endif

#if defined(KESTRIN_BUILD) && !defined(_WIN32)
#define KESTRIN_API __attribute__((visibility("default")))
#else
#define KESTRIN_API
#endif

namespace kestrin {

// Results; every nonzero result leaves an error text in the output.
enum Result : int {
    kOk = 0,
    kNoOutput = -1,           // the output pointer is null: nothing written
    kBadCardType = -11,       // iType is not 1 to 4
    kBadAuthType = -12,       // iAuthType is not 1 or 2
    kWrongCard = -13,         // pCardInfo is not that of the card on the reader
    kBadFileAddress = -14,    // pFileAddr is not "<DF><EF>|<item>|...|$"
    kNoSuchItem = -15,        // the file or an item is not on the card
    kBadWriteData = -16,      // pWriteData does not give one value per item
    kBadPayInfo = -17,        // pPayInfo is not "<amount>|<total>|<time>|"
    kNoBalance = -18,         // the amount exceeds the card's balance
    kBadSource = -19,         // a simulation's data source is not one of its flow
    kBadAuthData = -20,       // authentication data or secure message is wrong
    kTypeChanged = -21,       // the simulation's card type is not step one's
    kBadMode = -22,           // iReadBankNO mode is not 1
    kOutputTooLong = -23,     // the output would not fit its capacity
};

// Output capacities in bytes, NUL included.
constexpr int kBankNumberCapacity = 50;  // iReadBankNO
constexpr int kTinyCapacity = 128;       // iDoDebit_HSM_Step2
constexpr int kSmallCapacity = 256;      // iReadCardBas and its step one, the plain PIN calls, iGetDeviceInfo
constexpr int kSourceCapacity = 512;     // step one of the PIN and debit flows
constexpr int kStepCapacity = 1024;      // the other steps, the simulations, the writes, iDoDebit
constexpr int kRecordCapacity = 2048;    // iReadDebitRecord
constexpr int kReadCapacity = 4096;      // iReadCard, iReadCard_HSM_Step2, iReadSFZ
// Input texts are read up to this length; a longer one is refused.
constexpr int kMaxInput = 4096;

}  // namespace kestrin

extern "C" {

// iType: 1 contact, 2 contactless, 3 search contact first, 4 search
// contactless first. iAuthType: 1 PIN verification, 2 RK key authentication.
KESTRIN_API int KESTRIN_CALL iReadCardBas(int iType, char* out);
KESTRIN_API int KESTRIN_CALL iReadCardBas_HSM_Step1(int iType, char* out);
KESTRIN_API int KESTRIN_CALL iReadCardBas_HSM_Step2(const char* pKey, char* out);
KESTRIN_API int KESTRIN_CALL iReadCard(int iType, int iAuthType, const char* pCardInfo, const char* pFileAddr,
                                       char* out);
KESTRIN_API int KESTRIN_CALL iReadCard_HSM_Step1(int iType, const char* pCardInfo, const char* pFileAddr, char* out);
KESTRIN_API int KESTRIN_CALL iReadCard_HSM_Step2(const char* pKey, char* out);
KESTRIN_API int KESTRIN_CALL iWriteCard(int iType, const char* pCardInfo, const char* pFileAddr,
                                        const char* pWriteData, char* out);
KESTRIN_API int KESTRIN_CALL iWriteCard_HSM_Step1(int iType, const char* pCardInfo, const char* pFileAddr, char* out);
KESTRIN_API int KESTRIN_CALL iWriteCard_HSM_Step2(const char* pKey, const char* pWriteData, char* out);
KESTRIN_API int KESTRIN_CALL iVerifyPIN(int iType, char* out);
KESTRIN_API int KESTRIN_CALL iChangePIN(int iType, char* out);
KESTRIN_API int KESTRIN_CALL iReloadPIN(int iType, const char* pCardInfo, char* out);
KESTRIN_API int KESTRIN_CALL iReloadPIN_HSM_Step1(int iType, const char* pCardInfo, char* out);
KESTRIN_API int KESTRIN_CALL iReloadPIN_HSM_Step2(const char* pKey, char* out);
KESTRIN_API int KESTRIN_CALL iReloadPIN_HSM_Step3(const char* pKey, char* out);
KESTRIN_API int KESTRIN_CALL iUnblockPIN(int iType, const char* pCardInfo, char* out);
KESTRIN_API int KESTRIN_CALL iUnblockPIN_HSM_Step1(int iType, const char* pCardInfo, char* out);
KESTRIN_API int KESTRIN_CALL iUnblockPIN_HSM_Step2(const char* pKey, char* out);
KESTRIN_API int KESTRIN_CALL iUnblockPIN_HSM_Step3(const char* pKey, char* out);
KESTRIN_API int KESTRIN_CALL iDoDebit(int iType, const char* pCardInfo, const char* pPayInfo, char* out);
KESTRIN_API int KESTRIN_CALL iDoDebit_HSM_Step1(int iType, const char* pCardInfo, const char* pPayInfo, char* out);
KESTRIN_API int KESTRIN_CALL iDoDebit_HSM_Step2(const char* pKey, char* out);
KESTRIN_API int KESTRIN_CALL iReadDebitRecord(int iType, char* out);
KESTRIN_API int KESTRIN_CALL iGetDeviceInfo(char* out);
KESTRIN_API int KESTRIN_CALL iReadSFZ(char* out);
KESTRIN_API int KESTRIN_CALL iReadBankNO(int mode, char* out);

// The encryption machine, simulated: data source of one step in, the
// authentication data or secure message of the next step out.
KESTRIN_API int KESTRIN_CALL iReadCardBas_HSM_Step1To2(int iType, const char* source, char* out);
KESTRIN_API int KESTRIN_CALL iReadCard_HSM_Step1To2(int iType, const char* source, char* out);
KESTRIN_API int KESTRIN_CALL iWriteCard_HSM_Step1To2(int iType, const char* source, char* out);
KESTRIN_API int KESTRIN_CALL iReloadPIN_HSM_Step1To2(int iType, const char* source, char* out);
KESTRIN_API int KESTRIN_CALL iUnblockPIN_HSM_Step1To2(int iType, const char* source, char* out);
KESTRIN_API int KESTRIN_CALL iDoDebit_HSM_Step1To2(const char* source, char* out);
KESTRIN_API int KESTRIN_CALL iReloadPIN_HSM_Step2To3(const char* source, char* out);
KESTRIN_API int KESTRIN_CALL iUnblockPIN_HSM_Step2To3(const char* source, char* out);

}  // extern "C"
