// SSCARD: the script's way to the national interface. Each method hands its
// arguments, as GBK texts in buffers of their documented sizes, to the
// Kestrin function of the same name and keeps the output text in pOutInfo.
#pragma once

#include <windows.h>

#include <objsafe.h>

#include <initializer_list>

#include "controls/comkit/dispatch.h"
#include "controls/comkit/object.h"
#include "controls/kestrinocx/kestrin_binding.h"
#include "controls/kestrinocx/kestrinocx_i.h"

namespace kestrinocx {

// Buffer sizes in bytes, the terminator included.
constexpr std::size_t kTextCapacity = 1024;
constexpr std::size_t kWriteDataCapacity = 4096;  // pWriteData
constexpr std::size_t kOutCapacity = 4096;

// The options IObjectSafety supports for every interface of the object.
constexpr DWORD kSafeOptions = INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA;

class SSCard : public comkit::Object,
               public comkit::Dispatched<ISSCARD>,
               public IObjectSafety,
               public ISupportErrorInfo {
public:
    explicit SSCard(IUnknown* outer);
    ~SSCard() override;

    COMKIT_DELEGATING_UNKNOWN

    // IDispatch: through the type library onto the methods below.
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO* exception, UINT* argError) override;

    // ISSCARD
    HRESULT STDMETHODCALLTYPE iReadCardBas(LONG iType, LONG* lResult) override;
    HRESULT STDMETHODCALLTYPE iReadCardBas_HSM_Step1(LONG iType, LONG* lResult) override;
    HRESULT STDMETHODCALLTYPE iReadCardBas_HSM_Step2(BSTR pKey, LONG* lResult) override;
    HRESULT STDMETHODCALLTYPE iReadCard(LONG iType, LONG iAuthType, BSTR pCardInfo, BSTR pFileAddr,
                                        LONG* lResult) override;
    HRESULT STDMETHODCALLTYPE iReadCard_HSM_Step1(LONG iType, BSTR pCardInfo, BSTR pFileAddr, LONG* lResult) override;
    HRESULT STDMETHODCALLTYPE iReadCard_HSM_Step2(BSTR pKey, LONG* lResult) override;
    HRESULT STDMETHODCALLTYPE iWriteCard(LONG iType, BSTR pCardInfo, BSTR pFileAddr, BSTR pWriteData,
                                         LONG* lResult) override;
    HRESULT STDMETHODCALLTYPE iWriteCard_HSM_Step1(LONG iType, BSTR pCardInfo, BSTR pFileAddr, LONG* lResult) override;
    HRESULT STDMETHODCALLTYPE iWriteCard_HSM_Step2(BSTR pKey, BSTR pWriteData, LONG* lResult) override;
    HRESULT STDMETHODCALLTYPE iVerifyPIN(LONG iType, LONG* lResult) override;
    HRESULT STDMETHODCALLTYPE iChangePIN(LONG iType, LONG* lResult) override;
    HRESULT STDMETHODCALLTYPE iReloadPIN(LONG iType, BSTR pCardInfo, LONG* lResult) override;
    HRESULT STDMETHODCALLTYPE iReloadPIN_HSM_Step1(LONG iType, BSTR pCardInfo, LONG* lResult) override;
    HRESULT STDMETHODCALLTYPE iReloadPIN_HSM_Step2(BSTR pKey, LONG* lResult) override;
    HRESULT STDMETHODCALLTYPE iReloadPIN_HSM_Step3(BSTR pKey, LONG* lResult) override;
    HRESULT STDMETHODCALLTYPE iUnblockPIN(LONG iType, BSTR pCardInfo, LONG* lResult) override;
    HRESULT STDMETHODCALLTYPE iUnblockPIN_HSM_Step1(LONG iType, BSTR pCardInfo, LONG* lResult) override;
    HRESULT STDMETHODCALLTYPE iUnblockPIN_HSM_Step2(BSTR pKey, LONG* lResult) override;
    HRESULT STDMETHODCALLTYPE iUnblockPIN_HSM_Step3(BSTR pKey, LONG* lResult) override;
    HRESULT STDMETHODCALLTYPE iDoDebit(LONG iType, BSTR pCardInfo, BSTR pPayInfo, LONG* lResult) override;
    HRESULT STDMETHODCALLTYPE iDoDebit_HSM_Step1(LONG iType, BSTR pCardInfo, BSTR pPayInfo, LONG* lResult) override;
    HRESULT STDMETHODCALLTYPE iDoDebit_HSM_Step2(BSTR pKey, LONG* lResult) override;
    HRESULT STDMETHODCALLTYPE iReadDebitRecord(LONG iType, LONG* lResult) override;
    HRESULT STDMETHODCALLTYPE get_pOutInfo(BSTR* pVal) override;

    // IObjectSafety
    HRESULT STDMETHODCALLTYPE GetInterfaceSafetyOptions(REFIID iid, DWORD* supported, DWORD* enabled) override;
    HRESULT STDMETHODCALLTYPE SetInterfaceSafetyOptions(REFIID iid, DWORD mask, DWORD enabled) override;

    // ISupportErrorInfo: a refused argument is described.
    HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID iid) override;

protected:
    void* find(REFIID iid) override;

private:
    // One text argument: its script string, its buffer size, its name.
    struct Text {
        BSTR value;
        std::size_t capacity;
        const wchar_t* name;
    };
    static Text text(BSTR value, const wchar_t* name) { return {value, kTextCapacity, name}; }

    // Steps common to every method: the texts into their buffers (a longer
    // one refused), the binding, the call with the integers first, the texts
    // and the output buffer last, the result and the output text kept.
    HRESULT call(Entry entry, std::initializer_list<LONG> integers, std::initializer_list<Text> texts,
                 LONG* lResult);

    BSTR outInfo_ = nullptr;
    DWORD safety_ = 0;
};

}  // namespace kestrinocx
