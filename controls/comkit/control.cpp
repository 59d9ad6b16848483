#include "controls/comkit/control.h"

#include "controls/comkit/control_window.h"
#include "controls/comkit/module.h"
#include "controls/comkit/registration.h"

namespace comkit {
namespace {

// What the stream holds: the version, MAKELONG(minor, major), then the extent.
constexpr DWORD kVersion = MAKELONG(0, 1);
// 100 by 50 pixels at 96 dots per inch, in HIMETRIC.
constexpr LONG kDefaultWidth = 2646, kDefaultHeight = 1323;

INT_PTR CALLBACK aboutProc(HWND dialog, UINT message, WPARAM w, LPARAM) {
    if (message == WM_INITDIALOG) return TRUE;
    if (message == WM_COMMAND && (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL)) {
        EndDialog(dialog, LOWORD(w));
        return TRUE;
    }
    return FALSE;
}

HRESULT readLong(IPropertyBag* bag, IErrorLog* log, const wchar_t* name, LONG& value) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_I4;
    HRESULT hr = bag->Read(name, &v, log);
    if (SUCCEEDED(hr)) hr = VariantChangeType(&v, &v, 0, VT_I4);
    if (SUCCEEDED(hr)) value = V_I4(&v);
    VariantClear(&v);
    return hr;
}

HRESULT writeLong(IPropertyBag* bag, const wchar_t* name, LONG value) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_I4;
    V_I4(&v) = value;
    return bag->Write(name, &v);
}

}  // namespace

void showAbout(UINT dialog, HWND parent) {
    DialogBoxParamW(moduleInstance(), MAKEINTRESOURCEW(dialog), parent, aboutProc, 0);
}

Control::Control(IUnknown* outer, const ControlInfo& info)
    : Object(outer), Dispatched<IDispatch>(info.dispatch), info_(info) {
    extent_.cx = kDefaultWidth;
    extent_.cy = kDefaultHeight;
}

Control::~Control() {
    InPlaceDeactivate();
    if (site_) site_->Release();
    if (adviseHolder_) adviseHolder_->Release();
    if (viewSink_) viewSink_->Release();
}

void* Control::find(REFIID iid) {
    if (IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, info_.dispatch)) return static_cast<IDispatch*>(this);
    if (IsEqualIID(iid, IID_IOleObject)) return static_cast<IOleObject*>(this);
    if (IsEqualIID(iid, IID_IOleControl)) return static_cast<IOleControl*>(this);
    if (IsEqualIID(iid, IID_IOleWindow) || IsEqualIID(iid, IID_IOleInPlaceObject))
        return static_cast<IOleInPlaceObject*>(this);
    if (IsEqualIID(iid, IID_IViewObject) || IsEqualIID(iid, IID_IViewObject2))
        return static_cast<IViewObject2*>(this);
    if (IsEqualIID(iid, IID_IPersist) || IsEqualIID(iid, IID_IPersistStreamInit))
        return static_cast<IPersistStreamInit*>(this);
    if (IsEqualIID(iid, IID_IPersistPropertyBag)) return static_cast<IPersistPropertyBag*>(this);
    if (IsEqualIID(iid, IID_IProvideClassInfo)) return static_cast<IProvideClassInfo*>(this);
    if (IsEqualIID(iid, IID_ISpecifyPropertyPages)) return static_cast<ISpecifyPropertyPages*>(this);
    return nullptr;
}

// IDispatch

HRESULT STDMETHODCALLTYPE Control::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                          EXCEPINFO*, UINT* argError) {
    if (!params) return E_INVALIDARG;
    if (id == DISPID_ABOUTBOX) {
        if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
        if (params->cArgs != 0) return DISP_E_BADPARAMCOUNT;
        HWND parent = nullptr;
        IOleWindow* window = nullptr;
        if (site_ && SUCCEEDED(site_->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&window)))) {
            window->GetWindow(&parent);
            window->Release();
        }
        showAbout(info_.aboutDialog, parent);
        return S_OK;
    }
    return invoke(id, flags, params, result, argError);
}

// IOleObject

HRESULT STDMETHODCALLTYPE Control::SetClientSite(IOleClientSite* site) {
    if (site) site->AddRef();
    if (site_) site_->Release();
    site_ = site;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE Control::GetClientSite(IOleClientSite** site) {
    if (!site) return E_POINTER;
    *site = site_;
    if (site_) site_->AddRef();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE Control::GetMoniker(DWORD, DWORD, IMoniker** moniker) {
    if (moniker) *moniker = nullptr;
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE Control::GetClipboardData(DWORD, IDataObject** data) {
    if (data) *data = nullptr;
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE Control::DoVerb(LONG verb, LPMSG, IOleClientSite* site, LONG, HWND parent, LPCRECT rect) {
    switch (verb) {
    case OLEIVERB_PRIMARY:
    case OLEIVERB_SHOW:
    case OLEIVERB_INPLACEACTIVATE:
    case OLEIVERB_UIACTIVATE:
        return activateInPlace(site ? site : site_, parent, rect);
    case OLEIVERB_HIDE:
        if (window_) ShowWindow(window_, SW_HIDE);
        return S_OK;
    default:
        return OLEOBJ_S_INVALIDVERB;
    }
}

HRESULT Control::activateInPlace(IOleClientSite* site, HWND parent, LPCRECT rect) {
    if (window_) {
        ShowWindow(window_, SW_SHOW);
        return S_OK;
    }
    // A container that hosts no objects in place draws us through IViewObject.
    IOleInPlaceSite* inPlace = nullptr;
    if (!site || FAILED(site->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&inPlace)))) return S_OK;
    if (inPlace->CanInPlaceActivate() != S_OK) {
        inPlace->Release();
        return E_FAIL;
    }
    inPlace->OnInPlaceActivate();
    HWND window = nullptr;
    if (FAILED(inPlace->GetWindow(&window))) window = parent;
    RECT position = rect ? *rect : RECT{0, 0, 0, 0};
    IOleInPlaceFrame* frame = nullptr;
    IOleInPlaceUIWindow* document = nullptr;
    RECT pos, clip;
    OLEINPLACEFRAMEINFO frameInfo = {};
    frameInfo.cb = sizeof frameInfo;
    if (SUCCEEDED(inPlace->GetWindowContext(&frame, &document, &pos, &clip, &frameInfo))) {
        if (!rect) position = pos;
        if (frame) frame->Release();
        if (document) document->Release();
    }
    window_ = createControlWindow(window, position);
    if (!window_) {
        inPlace->OnInPlaceDeactivate();
        inPlace->Release();
        return HRESULT_FROM_WIN32(GetLastError());
    }
    inPlaceSite_ = inPlace;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE Control::EnumVerbs(IEnumOLEVERB** verbs) { return OleRegEnumVerbs(info_.clsid, verbs); }

HRESULT STDMETHODCALLTYPE Control::GetUserType(DWORD form, LPOLESTR* type) {
    return OleRegGetUserType(info_.clsid, form, type);
}

HRESULT STDMETHODCALLTYPE Control::SetExtent(DWORD aspect, SIZEL* size) {
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (!size) return E_POINTER;
    extent_ = *size;
    setModified();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE Control::GetExtent(DWORD aspect, SIZEL* size) {
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (!size) return E_POINTER;
    *size = extent_;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE Control::Advise(IAdviseSink* sink, DWORD* cookie) {
    if (!adviseHolder_) {
        HRESULT hr = CreateOleAdviseHolder(&adviseHolder_);
        if (FAILED(hr)) return hr;
    }
    return adviseHolder_->Advise(sink, cookie);
}

HRESULT STDMETHODCALLTYPE Control::Unadvise(DWORD cookie) {
    return adviseHolder_ ? adviseHolder_->Unadvise(cookie) : OLE_E_NOCONNECTION;
}

HRESULT STDMETHODCALLTYPE Control::EnumAdvise(IEnumSTATDATA** advise) {
    if (!advise) return E_POINTER;
    *advise = nullptr;
    return adviseHolder_ ? adviseHolder_->EnumAdvise(advise) : S_OK;
}

HRESULT STDMETHODCALLTYPE Control::GetMiscStatus(DWORD aspect, DWORD* status) {
    if (!status) return E_POINTER;
    *status = aspect == DVASPECT_CONTENT ? kControlMiscStatus : 0;
    return S_OK;
}

// IOleInPlaceObject

HRESULT STDMETHODCALLTYPE Control::GetWindow(HWND* window) {
    if (!window) return E_POINTER;
    *window = window_;
    return window_ ? S_OK : E_FAIL;
}

HRESULT STDMETHODCALLTYPE Control::InPlaceDeactivate() {
    if (window_) DestroyWindow(window_);
    window_ = nullptr;
    if (inPlaceSite_) {
        IOleInPlaceSite* site = inPlaceSite_;
        inPlaceSite_ = nullptr;
        site->OnInPlaceDeactivate();
        site->Release();
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE Control::SetObjectRects(LPCRECT position, LPCRECT) {
    if (!position) return E_POINTER;
    if (window_)
        MoveWindow(window_, position->left, position->top, position->right - position->left,
                   position->bottom - position->top, TRUE);
    return S_OK;
}

// IOleControl

HRESULT STDMETHODCALLTYPE Control::GetControlInfo(CONTROLINFO* info) {
    if (!info) return E_POINTER;
    info->hAccel = nullptr;
    info->cAccel = 0;
    info->dwFlags = 0;
    return S_OK;
}

// IViewObject2

HRESULT STDMETHODCALLTYPE Control::Draw(DWORD aspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC draw, LPCRECTL bounds,
                                        LPCRECTL, BOOL(STDMETHODCALLTYPE*)(ULONG_PTR), ULONG_PTR) {
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (!draw || !bounds) return E_INVALIDARG;
    paintPlaceholder(draw, RECT{bounds->left, bounds->top, bounds->right, bounds->bottom});
    return S_OK;
}

HRESULT STDMETHODCALLTYPE Control::GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE** colors) {
    if (colors) *colors = nullptr;
    return S_FALSE;
}

HRESULT STDMETHODCALLTYPE Control::Freeze(DWORD, LONG, void*, DWORD* freeze) {
    if (freeze) *freeze = 0;
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE Control::SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) {
    if (sink) sink->AddRef();
    if (viewSink_) viewSink_->Release();
    viewSink_ = sink;
    viewAspects_ = aspects;
    viewFlags_ = flags;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE Control::GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) {
    if (aspects) *aspects = viewAspects_;
    if (flags) *flags = viewFlags_;
    if (sink) {
        *sink = viewSink_;
        if (viewSink_) viewSink_->AddRef();
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE Control::GetExtent(DWORD aspect, LONG, DVTARGETDEVICE*, LPSIZEL size) {
    return GetExtent(aspect, size);
}

// Persistence: the version and the extent.

HRESULT STDMETHODCALLTYPE Control::GetClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = info_.clsid;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE Control::InitNew() {
    extent_.cx = kDefaultWidth;
    extent_.cy = kDefaultHeight;
    modified_ = false;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE Control::Load(LPSTREAM stream) {
    if (!stream) return E_POINTER;
    struct {
        DWORD version;
        SIZEL extent;
    } saved = {};
    ULONG read = 0;
    HRESULT hr = stream->Read(&saved, sizeof saved, &read);
    if (FAILED(hr)) return hr;
    // Another major version is another layout.
    if (read != sizeof saved || HIWORD(saved.version) != HIWORD(kVersion)) return E_FAIL;
    extent_ = saved.extent;
    modified_ = false;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE Control::Save(LPSTREAM stream, BOOL clearDirty) {
    if (!stream) return E_POINTER;
    struct {
        DWORD version;
        SIZEL extent;
    } saved = {kVersion, extent_};
    HRESULT hr = stream->Write(&saved, sizeof saved, nullptr);
    if (SUCCEEDED(hr) && clearDirty) modified_ = false;
    return hr;
}

HRESULT STDMETHODCALLTYPE Control::GetSizeMax(ULARGE_INTEGER* size) {
    if (!size) return E_POINTER;
    size->QuadPart = sizeof(DWORD) + sizeof(SIZEL);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE Control::Load(IPropertyBag* bag, IErrorLog* log) {
    if (!bag) return E_POINTER;
    LONG version = 0;
    if (FAILED(readLong(bag, log, L"_Version", version)) || HIWORD(version) != HIWORD(kVersion)) return E_FAIL;
    SIZEL extent = extent_;
    readLong(bag, log, L"_ExtentX", extent.cx);
    readLong(bag, log, L"_ExtentY", extent.cy);
    extent_ = extent;
    modified_ = false;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE Control::Save(IPropertyBag* bag, BOOL clearDirty, BOOL) {
    if (!bag) return E_POINTER;
    HRESULT hr = writeLong(bag, L"_Version", static_cast<LONG>(kVersion));
    if (SUCCEEDED(hr)) hr = writeLong(bag, L"_ExtentX", extent_.cx);
    if (SUCCEEDED(hr)) hr = writeLong(bag, L"_ExtentY", extent_.cy);
    if (SUCCEEDED(hr)) hr = writeLong(bag, L"_StockProps", 0);
    if (SUCCEEDED(hr) && clearDirty) modified_ = false;
    return hr;
}

// IProvideClassInfo, ISpecifyPropertyPages

HRESULT STDMETHODCALLTYPE Control::GetClassInfo(ITypeInfo** info) {
    if (!info) return E_POINTER;
    *info = nullptr;
    return loadTypeInfo(info_.clsid, info);
}

HRESULT STDMETHODCALLTYPE Control::GetPages(CAUUID* pages) {
    if (!pages) return E_POINTER;
    pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
    if (!pages->pElems) {
        pages->cElems = 0;
        return E_OUTOFMEMORY;
    }
    pages->pElems[0] = info_.page;
    pages->cElems = 1;
    return S_OK;
}

}  // namespace comkit
