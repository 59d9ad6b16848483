// The property page of a control: a dialog with nothing to edit, shown
// under its caption in a container's property frame.
#pragma once

#include <windows.h>

#include <ocidl.h>

#include "controls/comkit/object.h"

namespace comkit {

class PropertyPage : public Object, public IPropertyPage {
public:
    COMKIT_DELEGATING_UNKNOWN

    HRESULT STDMETHODCALLTYPE SetPageSite(IPropertyPageSite* site) override;
    HRESULT STDMETHODCALLTYPE Activate(HWND parent, LPCRECT rect, BOOL modal) override;
    HRESULT STDMETHODCALLTYPE Deactivate() override;
    HRESULT STDMETHODCALLTYPE GetPageInfo(PROPPAGEINFO* info) override;
    HRESULT STDMETHODCALLTYPE SetObjects(ULONG count, IUnknown** objects) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Show(UINT show) override;
    HRESULT STDMETHODCALLTYPE Move(LPCRECT rect) override;
    HRESULT STDMETHODCALLTYPE IsPageDirty() override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE Apply() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Help(LPCOLESTR dir) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG* msg) override { return S_FALSE; }

protected:
    // dialog: its resource (250 by 62 dialog units); caption: a string resource.
    PropertyPage(IUnknown* outer, UINT dialog, UINT caption);
    ~PropertyPage() override;
    void* find(REFIID iid) override;

private:
    UINT dialog_, caption_;
    IPropertyPageSite* site_ = nullptr;
    HWND window_ = nullptr;
};

}  // namespace comkit
