// How this library calls the national social-security-card interface,
// Kestrin, an outside library: loaded from beside this library for each
// call, the entry looked up by name, released after the call. Every entry
// uses the standard Windows calling convention and returns 0 for success;
// integers come first, then input texts, the output buffer last.
#pragma once

#include "cardtx/results.h"
#include "cardtx/session.h"
#include "platform/system.h"

#ifdef _WIN32
#define KESTRIN_CALL __stdcall
#else
#define KESTRIN_CALL
#endif

namespace trelda::kestrin {

// iType: 1 contact, 2 contactless, 3 search contact first, 4 search
// contactless first. iAuthType: 1 PIN verification, 2 key authentication.
using TypeOut = int(KESTRIN_CALL*)(int iType, char* out);
using TypeAuthInfoAddrOut = int(KESTRIN_CALL*)(int iType, int iAuthType, const char* pCardInfo,
                                               const char* pFileAddr, char* out);
using TypeInfoAddrOut = int(KESTRIN_CALL*)(int iType, const char* pCardInfo, const char* pFileAddr, char* out);
using TypeInfoAddrDataOut = int(KESTRIN_CALL*)(int iType, const char* pCardInfo, const char* pFileAddr,
                                               const char* pWriteData, char* out);
using KeyDataOut = int(KESTRIN_CALL*)(const char* pKey, const char* pWriteData, char* out);
using TypeInfoOut = int(KESTRIN_CALL*)(int iType, const char* pCardInfo, char* out);
using TypeInfoPayOut = int(KESTRIN_CALL*)(int iType, const char* pCardInfo, const char* pPayInfo, char* out);
using KeyOut = int(KESTRIN_CALL*)(const char* pKey, char* out);
using Out = int(KESTRIN_CALL*)(char* out);
using ModeOut = int(KESTRIN_CALL*)(int mode, char* out);

// The entries and the shape each has.
template <typename Fn>
struct Entry {
    const char* name;
};

inline constexpr Entry<TypeOut> iReadCardBas{"iReadCardBas"}, iReadCardBas_HSM_Step1{"iReadCardBas_HSM_Step1"},
    iVerifyPIN{"iVerifyPIN"}, iChangePIN{"iChangePIN"}, iReadDebitRecord{"iReadDebitRecord"};
inline constexpr Entry<TypeAuthInfoAddrOut> iReadCard{"iReadCard"};
inline constexpr Entry<TypeInfoAddrOut> iReadCard_HSM_Step1{"iReadCard_HSM_Step1"},
    iWriteCard_HSM_Step1{"iWriteCard_HSM_Step1"};
inline constexpr Entry<TypeInfoAddrDataOut> iWriteCard{"iWriteCard"};
inline constexpr Entry<KeyDataOut> iWriteCard_HSM_Step2{"iWriteCard_HSM_Step2"};
inline constexpr Entry<TypeInfoOut> iReloadPIN{"iReloadPIN"}, iReloadPIN_HSM_Step1{"iReloadPIN_HSM_Step1"},
    iUnblockPIN{"iUnblockPIN"}, iUnblockPIN_HSM_Step1{"iUnblockPIN_HSM_Step1"};
inline constexpr Entry<TypeInfoPayOut> iDoDebit{"iDoDebit"}, iDoDebit_HSM_Step1{"iDoDebit_HSM_Step1"};
inline constexpr Entry<KeyOut> iReadCardBas_HSM_Step2{"iReadCardBas_HSM_Step2"},
    iReadCard_HSM_Step2{"iReadCard_HSM_Step2"}, iReloadPIN_HSM_Step2{"iReloadPIN_HSM_Step2"},
    iReloadPIN_HSM_Step3{"iReloadPIN_HSM_Step3"}, iUnblockPIN_HSM_Step2{"iUnblockPIN_HSM_Step2"},
    iUnblockPIN_HSM_Step3{"iUnblockPIN_HSM_Step3"}, iDoDebit_HSM_Step2{"iDoDebit_HSM_Step2"};
inline constexpr Entry<Out> iGetDeviceInfo{"iGetDeviceInfo"}, iReadSFZ{"iReadSFZ"};
inline constexpr Entry<ModeOut> iReadBankNO{"iReadBankNO"};

// The library, loaded from beside this one for as long as the object lives.
class Library {
public:
    Library() : library_(kestrinPath()) {}
    bool loaded() const { return static_cast<bool>(library_); }
    // The entry, or nullptr when the library lacks it.
    template <typename Fn>
    Fn find(const Entry<Fn>& entry) const {
        return reinterpret_cast<Fn>(library_.symbol(entry.name));
    }

private:
    platform::LoadedLibrary library_;
};

// Loads the library, calls the entry and releases the library again;
// kKestrinUnavailable when the library or the entry cannot be found.
template <typename Fn, typename... Args>
int call(const Entry<Fn>& entry, Args... args) {
    Library library;
    Fn fn = library.find(entry);
    return fn ? fn(args...) : kKestrinUnavailable;
}

}  // namespace trelda::kestrin
