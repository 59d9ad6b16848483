#include "controls/pallum/pallum_ctrl.h"

#include <cstring>
#include <vector>

#include "cardtx/trelda.h"
#include "controls/comkit/gbk.h"
#include "controls/pallum/pallum_i.h"

namespace pallum {
namespace {

enum Member : DISPID { kData = 1, kErrMsg = 2, kRuns = 4, kGetRdata = 5, kGetErrMsg = 6 };

// The text Run left in a buffer, read no further than the buffer.
std::wstring leftIn(const std::vector<char>& buffer) {
    std::string text(buffer.data(), strnlen(buffer.data(), buffer.size()));
    BSTR wide = comkit::fromGbk(text.c_str());
    std::wstring out = wide ? std::wstring(wide, SysStringLen(wide)) : std::wstring();
    SysFreeString(wide);
    return out;
}

HRESULT returnText(const std::wstring& text, VARIANT* result) {
    if (!result) return S_OK;
    BSTR copy = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (!copy) return E_OUTOFMEMORY;
    V_VT(result) = VT_BSTR;
    V_BSTR(result) = copy;
    return S_OK;
}

}  // namespace

const CLSID kPageClsid = {0x7A64A8F2, 0x1408, 0x4DD1, {0xB1, 0x9A, 0x34, 0xE9, 0x55, 0x56, 0x45, 0xC5}};
const comkit::ControlInfo kControlInfo = {CLSID_Pallum, kPageClsid, DIID__DPallum, 1};

long PallumCtrl::runs(BSTR flag, BSTR input) {
    const std::string code = comkit::toGbk(flag);
    const std::string text = comkit::toGbk(input);
    data_.clear();
    errMsg_.clear();
    // Room for the longest result any code gives; an input that would not
    // leave its terminator in that room is refused, never cut.
    std::vector<char> data(TRELDA_DATA_SIZE_MAX, '\0');
    std::vector<char> msg(TRELDA_MSG_SIZE, '\0');
    if (text.size() >= data.size()) {
        data_ = L"<DATA>99</DATA>";
        errMsg_ = L"\u8F93\u5165\u8FC7\u957F\uFF1A\u6700\u591A " + std::to_wstring(data.size() - 1) +
                  L" \u5B57\u8282";  // 输入过长：最多 N 字节
        return 1;
    }
    std::memcpy(data.data(), text.data(), text.size());
    const long status = Run(code.c_str(), data.data(), msg.data());
    data_ = leftIn(data);
    if (status != 0) errMsg_ = leftIn(msg);
    return status;
}

HRESULT PallumCtrl::text(std::wstring& member, WORD flags, DISPPARAMS* params, VARIANT* result, UINT* argError) {
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        if (params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
        VARIANT value;
        VariantInit(&value);
        HRESULT hr = DispGetParam(params, 0, VT_BSTR, &value, argError);
        if (FAILED(hr)) return hr;
        member.assign(V_BSTR(&value), SysStringLen(V_BSTR(&value)));
        VariantClear(&value);
        setModified();
        return S_OK;
    }
    if (params->cArgs != 0) return DISP_E_BADPARAMCOUNT;
    return returnText(member, result);
}

HRESULT PallumCtrl::invoke(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result, UINT* argError) {
    constexpr WORD kCall = DISPATCH_METHOD | DISPATCH_PROPERTYGET;
    switch (id) {
    case kData:
        return text(data_, flags, params, result, argError);
    case kErrMsg:
        return text(errMsg_, flags, params, result, argError);
    case kGetRdata:
    case kGetErrMsg:
        if (!(flags & kCall)) return DISP_E_MEMBERNOTFOUND;
        if (params->cArgs != 0) return DISP_E_BADPARAMCOUNT;
        return returnText(id == kGetRdata ? data_ : errMsg_, result);
    case kRuns: {
        if (!(flags & kCall)) return DISP_E_MEMBERNOTFOUND;
        if (params->cNamedArgs != 0) return DISP_E_NONAMEDARGS;
        if (params->cArgs != 2) return DISP_E_BADPARAMCOUNT;
        VARIANT flag, data;
        VariantInit(&flag);
        VariantInit(&data);
        HRESULT hr = DispGetParam(params, 0, VT_BSTR, &flag, argError);
        if (SUCCEEDED(hr)) hr = DispGetParam(params, 1, VT_BSTR, &data, argError);
        if (SUCCEEDED(hr)) {
            const long status = runs(V_BSTR(&flag), V_BSTR(&data));
            if (result) {
                V_VT(result) = VT_I4;
                V_I4(result) = status;
            }
        }
        VariantClear(&flag);
        VariantClear(&data);
        return hr;
    }
    default:
        return DISP_E_MEMBERNOTFOUND;
    }
}

}  // namespace pallum
