#include "controls/comkit/property_page.h"

#include "controls/comkit/module.h"

namespace comkit {
namespace {

INT_PTR CALLBACK pageProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

// Size of a dialog resource in pixels, measured on a window made from it.
SIZE dialogSize(UINT dialog) {
    SIZE size = {0, 0};
    HWND probe = CreateDialogParamW(moduleInstance(), MAKEINTRESOURCEW(dialog), nullptr, pageProc, 0);
    if (probe) {
        RECT r;
        GetWindowRect(probe, &r);
        size.cx = r.right - r.left;
        size.cy = r.bottom - r.top;
        DestroyWindow(probe);
    }
    return size;
}

}  // namespace

PropertyPage::PropertyPage(IUnknown* outer, UINT dialog, UINT caption)
    : Object(outer), dialog_(dialog), caption_(caption) {}

PropertyPage::~PropertyPage() {
    if (window_) DestroyWindow(window_);
    if (site_) site_->Release();
}

void* PropertyPage::find(REFIID iid) {
    return IsEqualIID(iid, IID_IPropertyPage) ? static_cast<IPropertyPage*>(this) : nullptr;
}

HRESULT STDMETHODCALLTYPE PropertyPage::SetPageSite(IPropertyPageSite* site) {
    if (site) site->AddRef();
    if (site_) site_->Release();
    site_ = site;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE PropertyPage::Activate(HWND parent, LPCRECT rect, BOOL) {
    if (window_) return E_UNEXPECTED;
    window_ = CreateDialogParamW(moduleInstance(), MAKEINTRESOURCEW(dialog_), parent, pageProc, 0);
    if (!window_) return HRESULT_FROM_WIN32(GetLastError());
    if (rect) Move(rect);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE PropertyPage::Deactivate() {
    if (window_) DestroyWindow(window_);
    window_ = nullptr;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE PropertyPage::GetPageInfo(PROPPAGEINFO* info) {
    if (!info) return E_POINTER;
    const wchar_t* text = nullptr;
    int n = LoadStringW(moduleInstance(), caption_, reinterpret_cast<wchar_t*>(&text), 0);
    info->cb = sizeof *info;
    info->pszTitle = static_cast<LPOLESTR>(CoTaskMemAlloc((static_cast<std::size_t>(n > 0 ? n : 0) + 1) * sizeof(wchar_t)));
    if (!info->pszTitle) return E_OUTOFMEMORY;
    for (int i = 0; i < n; ++i) info->pszTitle[i] = text[i];
    info->pszTitle[n > 0 ? n : 0] = L'\0';
    info->size = dialogSize(dialog_);
    info->pszDocString = nullptr;
    info->pszHelpFile = nullptr;
    info->dwHelpContext = 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE PropertyPage::Show(UINT show) {
    if (!window_) return E_UNEXPECTED;
    ShowWindow(window_, static_cast<int>(show));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE PropertyPage::Move(LPCRECT rect) {
    if (!window_) return E_UNEXPECTED;
    if (!rect) return E_POINTER;
    MoveWindow(window_, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, TRUE);
    return S_OK;
}

}  // namespace comkit
