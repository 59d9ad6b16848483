// The transaction control: a script runs one Trelda transaction with Runs
// and reads back its result and error texts.
#pragma once

#include <string>

#include "controls/comkit/control.h"

namespace pallum {

extern const CLSID kPageClsid;
extern const comkit::ControlInfo kControlInfo;

class PallumCtrl : public comkit::Control {
public:
    explicit PallumCtrl(IUnknown* outer) : Control(outer, kControlInfo) {}

    // The status of Run, or 1 when the input is refused before Run.
    long runs(BSTR flag, BSTR data);

protected:
    HRESULT invoke(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result, UINT* argError) override;

private:
    HRESULT text(std::wstring& member, WORD flags, DISPPARAMS* params, VARIANT* result, UINT* argError);

    std::wstring data_, errMsg_;
};

}  // namespace pallum
