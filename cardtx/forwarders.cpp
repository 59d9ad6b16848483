// The national interface under its own names: each export loads Kestrin
// from beside this library, calls its function of the same name with the
// caller's arguments and releases it again; -5 when the library or the
// function cannot be found, with nothing written.
#include <cstring>

#include "cardtx/kestrin.h"
#include "cardtx/trelda.h"

namespace trelda {
namespace {

// Nothing thrown reaches a forwarder's caller.
template <typename Fn, typename... Args>
int forward(const kestrin::Entry<Fn>& entry, Args... args) noexcept {
    try {
        return kestrin::call(entry, args...);
    } catch (...) {
        return kKestrinUnavailable;
    }
}

// The reader family, in front of Kestrin's device information.
constexpr char kDevicePrefix[] = "DAZ1";
constexpr std::size_t kDeviceInfoBuffer = 256;
static_assert(sizeof kDevicePrefix - 1 + kDeviceInfoBuffer == TRELDA_DEVICE_INFO_SIZE, "trelda.h's size");

int deviceInfo(char* out) noexcept {
    try {
        kestrin::Library library;
        kestrin::Out get = library.find(kestrin::iGetDeviceInfo);
        if (get == nullptr) return kKestrinUnavailable;
        char info[kDeviceInfoBuffer] = {};
        int r = get(info);
        // Whatever the result: the prefix and what Kestrin left, cut at the
        // local buffer's end should it leave no terminator there.
        info[sizeof info - 1] = '\0';
        if (out == nullptr) return r;
        const std::size_t n = std::strlen(info);
        std::memcpy(out, kDevicePrefix, sizeof kDevicePrefix - 1);
        std::memcpy(out + sizeof kDevicePrefix - 1, info, n + 1);
        return r;
    } catch (...) {
        return kKestrinUnavailable;
    }
}

}  // namespace
}  // namespace trelda

using namespace trelda;
namespace k = trelda::kestrin;

extern "C" {

TRELDA_API int TRELDA_CALL iReadCardBas(int iType, char* out) { return forward(k::iReadCardBas, iType, out); }
TRELDA_API int TRELDA_CALL iReadCardBas_HSM_Step1(int iType, char* out) {
    return forward(k::iReadCardBas_HSM_Step1, iType, out);
}
TRELDA_API int TRELDA_CALL iReadCardBas_HSM_Step2(const char* pKey, char* out) {
    return forward(k::iReadCardBas_HSM_Step2, pKey, out);
}
TRELDA_API int TRELDA_CALL iReadCard(int iType, int iAuthType, const char* pCardInfo, const char* pFileAddr,
                                     char* out) {
    return forward(k::iReadCard, iType, iAuthType, pCardInfo, pFileAddr, out);
}
TRELDA_API int TRELDA_CALL iReadCard_HSM_Step1(int iType, const char* pCardInfo, const char* pFileAddr, char* out) {
    return forward(k::iReadCard_HSM_Step1, iType, pCardInfo, pFileAddr, out);
}
TRELDA_API int TRELDA_CALL iReadCard_HSM_Step2(const char* pKey, char* out) {
    return forward(k::iReadCard_HSM_Step2, pKey, out);
}
TRELDA_API int TRELDA_CALL iWriteCard(int iType, const char* pCardInfo, const char* pFileAddr, const char* pWriteData,
                                      char* out) {
    return forward(k::iWriteCard, iType, pCardInfo, pFileAddr, pWriteData, out);
}
TRELDA_API int TRELDA_CALL iWriteCard_HSM_Step1(int iType, const char* pCardInfo, const char* pFileAddr, char* out) {
    return forward(k::iWriteCard_HSM_Step1, iType, pCardInfo, pFileAddr, out);
}
TRELDA_API int TRELDA_CALL iWriteCard_HSM_Step2(const char* pKey, const char* pWriteData, char* out) {
    return forward(k::iWriteCard_HSM_Step2, pKey, pWriteData, out);
}
TRELDA_API int TRELDA_CALL iVerifyPIN(int iType, char* out) { return forward(k::iVerifyPIN, iType, out); }
TRELDA_API int TRELDA_CALL iChangePIN(int iType, char* out) { return forward(k::iChangePIN, iType, out); }
TRELDA_API int TRELDA_CALL iReloadPIN(int iType, const char* pCardInfo, char* out) {
    return forward(k::iReloadPIN, iType, pCardInfo, out);
}
TRELDA_API int TRELDA_CALL iReloadPIN_HSM_Step1(int iType, const char* pCardInfo, char* out) {
    return forward(k::iReloadPIN_HSM_Step1, iType, pCardInfo, out);
}
TRELDA_API int TRELDA_CALL iReloadPIN_HSM_Step2(const char* pKey, char* out) {
    return forward(k::iReloadPIN_HSM_Step2, pKey, out);
}
TRELDA_API int TRELDA_CALL iReloadPIN_HSM_Step3(const char* pKey, char* out) {
    return forward(k::iReloadPIN_HSM_Step3, pKey, out);
}
TRELDA_API int TRELDA_CALL iUnblockPIN(int iType, const char* pCardInfo, char* out) {
    return forward(k::iUnblockPIN, iType, pCardInfo, out);
}
TRELDA_API int TRELDA_CALL iUnblockPIN_HSM_Step1(int iType, const char* pCardInfo, char* out) {
    return forward(k::iUnblockPIN_HSM_Step1, iType, pCardInfo, out);
}
TRELDA_API int TRELDA_CALL iUnblockPIN_HSM_Step2(const char* pKey, char* out) {
    return forward(k::iUnblockPIN_HSM_Step2, pKey, out);
}
TRELDA_API int TRELDA_CALL iUnblockPIN_HSM_Step3(const char* pKey, char* out) {
    return forward(k::iUnblockPIN_HSM_Step3, pKey, out);
}
TRELDA_API int TRELDA_CALL iDoDebit(int iType, const char* pCardInfo, const char* pPayInfo, char* out) {
    return forward(k::iDoDebit, iType, pCardInfo, pPayInfo, out);
}
TRELDA_API int TRELDA_CALL iDoDebit_HSM_Step1(int iType, const char* pCardInfo, const char* pPayInfo, char* out) {
    return forward(k::iDoDebit_HSM_Step1, iType, pCardInfo, pPayInfo, out);
}
TRELDA_API int TRELDA_CALL iDoDebit_HSM_Step2(const char* pKey, char* out) {
    return forward(k::iDoDebit_HSM_Step2, pKey, out);
}
TRELDA_API int TRELDA_CALL iReadDebitRecord(int iType, char* out) { return forward(k::iReadDebitRecord, iType, out); }
TRELDA_API int TRELDA_CALL iReadSFZ(char* out) { return forward(k::iReadSFZ, out); }
TRELDA_API int TRELDA_CALL iGetDeviceInfo(char* out) { return deviceInfo(out); }

}  // extern "C"
