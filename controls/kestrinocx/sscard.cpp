#include "controls/kestrinocx/sscard.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "controls/comkit/gbk.h"

namespace kestrinocx {
namespace {

// The functions of Kestrin by the shapes of their arguments: the integers,
// then the texts, then the output buffer; all __stdcall.
using Out = char*;
using In = const char*;
using IntOut = int(__stdcall*)(int, Out);
using TextOut = int(__stdcall*)(In, Out);
using IntTextOut = int(__stdcall*)(int, In, Out);
using TextTextOut = int(__stdcall*)(In, In, Out);
using IntTextTextOut = int(__stdcall*)(int, In, In, Out);
using IntTextTextTextOut = int(__stdcall*)(int, In, In, In, Out);
using IntIntTextTextOut = int(__stdcall*)(int, int, In, In, Out);

template <class F>
F as(FARPROC f) {
    // Through the one function type that casts to any other without a warning.
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(f));
}

// E_INVALIDARG with a description the script's exception carries.
HRESULT refuse(const wchar_t* name, std::size_t capacity) {
    // 参数 <name> 过长：最多 <n> 字节
    const std::wstring text = L"\u53C2\u6570 " + std::wstring(name) + L" \u8FC7\u957F\uFF1A\u6700\u591A " +
                              std::to_wstring(capacity - 1) + L" \u5B57\u8282";
    ICreateErrorInfo* create = nullptr;
    if (SUCCEEDED(CreateErrorInfo(&create))) {
        create->SetGUID(IID_ISSCARD);
        create->SetSource(const_cast<LPOLESTR>(L"KestrinOCX.SSCARD"));
        create->SetDescription(const_cast<LPOLESTR>(text.c_str()));
        IErrorInfo* info = nullptr;
        if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
            SetErrorInfo(0, info);
            info->Release();
        }
        create->Release();
    }
    return E_INVALIDARG;
}

}  // namespace

SSCard::SSCard(IUnknown* outer)
    : Object(outer), Dispatched<ISSCARD>(IID_ISSCARD), outInfo_(SysAllocString(L"")) {
    if (!outInfo_) throw std::bad_alloc();
}

SSCard::~SSCard() {
    SysFreeString(outInfo_);
}

void* SSCard::find(REFIID iid) {
    if (IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, IID_ISSCARD)) return static_cast<ISSCARD*>(this);
    if (IsEqualIID(iid, IID_IObjectSafety)) return static_cast<IObjectSafety*>(this);
    if (IsEqualIID(iid, IID_ISupportErrorInfo)) return static_cast<ISupportErrorInfo*>(this);
    return nullptr;
}

HRESULT SSCard::call(Entry entry, std::initializer_list<LONG> integers, std::initializer_list<Text> texts,
                     LONG* lResult) {
    if (!lResult) return E_POINTER;
    std::vector<std::vector<char>> buffers;
    buffers.reserve(texts.size());
    for (const Text& t : texts) {
        const std::string gbk = comkit::toGbk(t.value);
        // Cut, it would be another text: refused instead.
        if (gbk.size() >= t.capacity) return refuse(t.name, t.capacity);
        buffers.emplace_back(t.capacity, '\0');
        std::memcpy(buffers.back().data(), gbk.data(), gbk.size());
    }
    std::vector<char> out(kOutCapacity, '\0');

    // Kestrin absent, or lacking this function: nothing is called or changed.
    FARPROC f = kestrinEntry(entry);
    if (!f) return S_FALSE;

    const LONG* i = integers.begin();
    auto s = [&](std::size_t n) -> In { return buffers[n].data(); };
    int result = 0;
    switch (integers.size() * 10 + texts.size()) {
    case 10: result = as<IntOut>(f)(i[0], out.data()); break;
    case 1: result = as<TextOut>(f)(s(0), out.data()); break;
    case 11: result = as<IntTextOut>(f)(i[0], s(0), out.data()); break;
    case 2: result = as<TextTextOut>(f)(s(0), s(1), out.data()); break;
    case 12: result = as<IntTextTextOut>(f)(i[0], s(0), s(1), out.data()); break;
    case 13: result = as<IntTextTextTextOut>(f)(i[0], s(0), s(1), s(2), out.data()); break;
    case 22: result = as<IntIntTextTextOut>(f)(i[0], i[1], s(0), s(1), out.data()); break;
    default: return E_UNEXPECTED;
    }
    *lResult = result;

    // The output is kept whatever the result; read no further than the buffer.
    const std::string text(out.data(), strnlen(out.data(), out.size()));
    BSTR kept = comkit::fromGbk(text.c_str());
    if (!kept) return E_OUTOFMEMORY;
    SysFreeString(outInfo_);
    outInfo_ = kept;
    return S_OK;
}

// IDispatch

HRESULT STDMETHODCALLTYPE SSCard::Invoke(DISPID id, REFIID, LCID lcid, WORD flags, DISPPARAMS* params,
                                         VARIANT* result, EXCEPINFO* exception, UINT* argError) {
    ITypeInfo* info = nullptr;
    HRESULT hr = GetTypeInfo(0, lcid, &info);
    if (FAILED(hr)) return hr;
    hr = DispInvoke(static_cast<ISSCARD*>(this), info, id, flags, params, result, exception, argError);
    info->Release();
    return hr;
}

// ISSCARD: one line each, the arguments in Kestrin's order.

HRESULT STDMETHODCALLTYPE SSCard::iReadCardBas(LONG iType, LONG* lResult) {
    return call(Entry::iReadCardBas, {iType}, {}, lResult);
}
HRESULT STDMETHODCALLTYPE SSCard::iReadCardBas_HSM_Step1(LONG iType, LONG* lResult) {
    return call(Entry::iReadCardBas_HSM_Step1, {iType}, {}, lResult);
}
HRESULT STDMETHODCALLTYPE SSCard::iReadCardBas_HSM_Step2(BSTR pKey, LONG* lResult) {
    return call(Entry::iReadCardBas_HSM_Step2, {}, {text(pKey, L"pKey")}, lResult);
}
HRESULT STDMETHODCALLTYPE SSCard::iReadCard(LONG iType, LONG iAuthType, BSTR pCardInfo, BSTR pFileAddr,
                                            LONG* lResult) {
    return call(Entry::iReadCard, {iType, iAuthType}, {text(pCardInfo, L"pCardInfo"), text(pFileAddr, L"pFileAddr")},
                lResult);
}
HRESULT STDMETHODCALLTYPE SSCard::iReadCard_HSM_Step1(LONG iType, BSTR pCardInfo, BSTR pFileAddr, LONG* lResult) {
    return call(Entry::iReadCard_HSM_Step1, {iType}, {text(pCardInfo, L"pCardInfo"), text(pFileAddr, L"pFileAddr")},
                lResult);
}
HRESULT STDMETHODCALLTYPE SSCard::iReadCard_HSM_Step2(BSTR pKey, LONG* lResult) {
    return call(Entry::iReadCard_HSM_Step2, {}, {text(pKey, L"pKey")}, lResult);
}
HRESULT STDMETHODCALLTYPE SSCard::iWriteCard(LONG iType, BSTR pCardInfo, BSTR pFileAddr, BSTR pWriteData,
                                             LONG* lResult) {
    return call(Entry::iWriteCard, {iType},
                {text(pCardInfo, L"pCardInfo"), text(pFileAddr, L"pFileAddr"),
                 {pWriteData, kWriteDataCapacity, L"pWriteData"}},
                lResult);
}
HRESULT STDMETHODCALLTYPE SSCard::iWriteCard_HSM_Step1(LONG iType, BSTR pCardInfo, BSTR pFileAddr, LONG* lResult) {
    return call(Entry::iWriteCard_HSM_Step1, {iType}, {text(pCardInfo, L"pCardInfo"), text(pFileAddr, L"pFileAddr")},
                lResult);
}
HRESULT STDMETHODCALLTYPE SSCard::iWriteCard_HSM_Step2(BSTR pKey, BSTR pWriteData, LONG* lResult) {
    return call(Entry::iWriteCard_HSM_Step2, {}, {text(pKey, L"pKey"), {pWriteData, kWriteDataCapacity, L"pWriteData"}},
                lResult);
}
HRESULT STDMETHODCALLTYPE SSCard::iVerifyPIN(LONG iType, LONG* lResult) {
    return call(Entry::iVerifyPIN, {iType}, {}, lResult);
}
HRESULT STDMETHODCALLTYPE SSCard::iChangePIN(LONG iType, LONG* lResult) {
    return call(Entry::iChangePIN, {iType}, {}, lResult);
}
HRESULT STDMETHODCALLTYPE SSCard::iReloadPIN(LONG iType, BSTR pCardInfo, LONG* lResult) {
    return call(Entry::iReloadPIN, {iType}, {text(pCardInfo, L"pCardInfo")}, lResult);
}
HRESULT STDMETHODCALLTYPE SSCard::iReloadPIN_HSM_Step1(LONG iType, BSTR pCardInfo, LONG* lResult) {
    return call(Entry::iReloadPIN_HSM_Step1, {iType}, {text(pCardInfo, L"pCardInfo")}, lResult);
}
HRESULT STDMETHODCALLTYPE SSCard::iReloadPIN_HSM_Step2(BSTR pKey, LONG* lResult) {
    return call(Entry::iReloadPIN_HSM_Step2, {}, {text(pKey, L"pKey")}, lResult);
}
HRESULT STDMETHODCALLTYPE SSCard::iReloadPIN_HSM_Step3(BSTR pKey, LONG* lResult) {
    return call(Entry::iReloadPIN_HSM_Step3, {}, {text(pKey, L"pKey")}, lResult);
}
HRESULT STDMETHODCALLTYPE SSCard::iUnblockPIN(LONG iType, BSTR pCardInfo, LONG* lResult) {
    return call(Entry::iUnblockPIN, {iType}, {text(pCardInfo, L"pCardInfo")}, lResult);
}
HRESULT STDMETHODCALLTYPE SSCard::iUnblockPIN_HSM_Step1(LONG iType, BSTR pCardInfo, LONG* lResult) {
    return call(Entry::iUnblockPIN_HSM_Step1, {iType}, {text(pCardInfo, L"pCardInfo")}, lResult);
}
HRESULT STDMETHODCALLTYPE SSCard::iUnblockPIN_HSM_Step2(BSTR pKey, LONG* lResult) {
    return call(Entry::iUnblockPIN_HSM_Step2, {}, {text(pKey, L"pKey")}, lResult);
}
HRESULT STDMETHODCALLTYPE SSCard::iUnblockPIN_HSM_Step3(BSTR pKey, LONG* lResult) {
    return call(Entry::iUnblockPIN_HSM_Step3, {}, {text(pKey, L"pKey")}, lResult);
}
HRESULT STDMETHODCALLTYPE SSCard::iDoDebit(LONG iType, BSTR pCardInfo, BSTR pPayInfo, LONG* lResult) {
    return call(Entry::iDoDebit, {iType}, {text(pCardInfo, L"pCardInfo"), text(pPayInfo, L"pPayInfo")}, lResult);
}
HRESULT STDMETHODCALLTYPE SSCard::iDoDebit_HSM_Step1(LONG iType, BSTR pCardInfo, BSTR pPayInfo, LONG* lResult) {
    return call(Entry::iDoDebit_HSM_Step1, {iType}, {text(pCardInfo, L"pCardInfo"), text(pPayInfo, L"pPayInfo")},
                lResult);
}
HRESULT STDMETHODCALLTYPE SSCard::iDoDebit_HSM_Step2(BSTR pKey, LONG* lResult) {
    return call(Entry::iDoDebit_HSM_Step2, {}, {text(pKey, L"pKey")}, lResult);
}
HRESULT STDMETHODCALLTYPE SSCard::iReadDebitRecord(LONG iType, LONG* lResult) {
    return call(Entry::iReadDebitRecord, {iType}, {}, lResult);
}

HRESULT STDMETHODCALLTYPE SSCard::get_pOutInfo(BSTR* pVal) {
    if (!pVal) return E_POINTER;
    *pVal = SysAllocStringLen(outInfo_, SysStringLen(outInfo_));
    return *pVal ? S_OK : E_OUTOFMEMORY;
}

// IObjectSafety

HRESULT STDMETHODCALLTYPE SSCard::GetInterfaceSafetyOptions(REFIID iid, DWORD* supported, DWORD* enabled) {
    if (!supported || !enabled) return E_POINTER;
    IUnknown* answer = nullptr;
    HRESULT hr = inner()->QueryInterface(iid, reinterpret_cast<void**>(&answer));
    if (FAILED(hr)) {
        *supported = 0;
        *enabled = 0;
        return hr;
    }
    answer->Release();
    *supported = kSafeOptions;
    *enabled = safety_;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE SSCard::SetInterfaceSafetyOptions(REFIID iid, DWORD mask, DWORD enabled) {
    IUnknown* answer = nullptr;
    if (FAILED(inner()->QueryInterface(iid, reinterpret_cast<void**>(&answer)))) return E_NOINTERFACE;
    answer->Release();
    if (mask & ~kSafeOptions) return E_FAIL;
    safety_ = (safety_ & ~mask) | (enabled & mask);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE SSCard::InterfaceSupportsErrorInfo(REFIID iid) {
    return IsEqualIID(iid, IID_ISSCARD) ? S_OK : S_FALSE;
}

}  // namespace kestrinocx
