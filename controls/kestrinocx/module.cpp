// The entry points of KestrinOCX.dll: the placeholder control, its page and
// SSCARD, and the self-registration.
#include <windows.h>

#include <comcat.h>

#include <new>

#include "controls/comkit/class_factory.h"
#include "controls/comkit/control.h"
#include "controls/comkit/module.h"
#include "controls/comkit/property_page.h"
#include "controls/comkit/registration.h"
#include "controls/comkit/registry_script.h"
#include "controls/kestrinocx/kestrinocx_i.h"
#include "controls/kestrinocx/resource.h"
#include "controls/kestrinocx/sscard.h"

namespace {

const CLSID kPageClsid = {0x5EA4D535, 0xC8A0, 0x41D1, {0xB1, 0x71, 0x5B, 0xB4, 0x3E, 0x70, 0x2E, 0x5A}};
const wchar_t kProgId[] = L"KESTRINOCX.KestrinOCXCtrl.1";

const comkit::ControlInfo kControlInfo = {CLSID_KestrinOCX, kPageClsid, DIID__DKestrinOCX, IDD_ABOUTBOX_KESTRINOCX};

// The placeholder: AboutBox and the drawing, no card function.
class KestrinOCXCtrl : public comkit::Control {
public:
    explicit KestrinOCXCtrl(IUnknown* outer) : Control(outer, kControlInfo) {}
};

class KestrinOCXPage : public comkit::PropertyPage {
public:
    explicit KestrinOCXPage(IUnknown* outer)
        : PropertyPage(outer, IDD_PROPPAGE_KESTRINOCX, IDS_KESTRINOCX_PPG_CAPTION) {}
};

comkit::ClassFactory controlFactory(comkit::create<KestrinOCXCtrl>);
comkit::ClassFactory pageFactory(comkit::create<KestrinOCXPage>);

// SSCARD's class object, made once on first request.
CRITICAL_SECTION factoryLock;
comkit::ClassFactory* sscardFactory = nullptr;

comkit::ClassFactory* sscard() {
    EnterCriticalSection(&factoryLock);
    if (!sscardFactory) sscardFactory = new (std::nothrow) comkit::ClassFactory(comkit::create<kestrinocx::SSCard>);
    comkit::ClassFactory* factory = sscardFactory;
    LeaveCriticalSection(&factoryLock);
    return factory;
}

// SSCARD is safe for scripting and for initialising, and insertable.
const CATID kCategories[] = {
    {0x7DD95801, 0x9882, 0x11CF, {0x9F, 0xA9, 0x00, 0xAA, 0x00, 0x6C, 0x42, 0xC4}},
    {0x7DD95802, 0x9882, 0x11CF, {0x9F, 0xA9, 0x00, 0xAA, 0x00, 0x6C, 0x42, 0xC4}},
    {0x40FC6ED3, 0x2438, 0x11CF, {0xA3, 0xDB, 0x08, 0x00, 0x36, 0xF1, 0x25, 0x02}},
};

HRESULT categories(bool add) {
    // regsvr32 may call us without COM.
    const HRESULT com = CoInitialize(nullptr);
    ICatRegister* registrar = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER, IID_ICatRegister,
                                  reinterpret_cast<void**>(&registrar));
    if (SUCCEEDED(hr)) {
        const ULONG n = sizeof kCategories / sizeof kCategories[0];
        CATID ids[n];
        for (ULONG i = 0; i < n; ++i) ids[i] = kCategories[i];
        hr = add ? registrar->RegisterClassImplCategories(CLSID_SSCARD, n, ids)
                 : registrar->UnRegisterClassImplCategories(CLSID_SSCARD, n, ids);
        registrar->Release();
    }
    if (SUCCEEDED(com)) CoUninitialize();
    return hr;
}

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        comkit::setModuleInstance(instance);
        InitializeCriticalSection(&factoryLock);
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (IsEqualCLSID(clsid, CLSID_KestrinOCX)) return controlFactory.QueryInterface(iid, out);
    if (IsEqualCLSID(clsid, kPageClsid)) return pageFactory.QueryInterface(iid, out);
    if (IsEqualCLSID(clsid, CLSID_SSCARD)) {
        comkit::ClassFactory* factory = sscard();
        return factory ? factory->QueryInterface(iid, out) : E_OUTOFMEMORY;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow() { return comkit::moduleInUse() ? S_FALSE : S_OK; }

STDAPI DllRegisterServer() {
    if (FAILED(comkit::registerTypeLib())) return SELFREG_E_TYPELIB;
    const comkit::ControlClass control = {CLSID_KestrinOCX, kProgId, IDS_KESTRINOCX, IDB_KESTRINOCX,
                                          LIBID_KESTRINOCXLib};
    const comkit::PageClass page = {kPageClsid, IDS_KESTRINOCX_PPG};
    if (FAILED(comkit::registerControl(control)) || FAILED(comkit::registerPage(page))) return SELFREG_E_CLASS;
    HRESULT hr = comkit::runRegistryScript(IDR_SSCARD, true);
    if (FAILED(hr)) return hr;
    hr = categories(true);
    if (FAILED(hr)) return hr;
    return comkit::registerTypeLib();
}

STDAPI DllUnregisterServer() {
    if (FAILED(comkit::unregisterTypeLib(LIBID_KESTRINOCXLib))) return SELFREG_E_TYPELIB;
    if (FAILED(comkit::unregisterClass(CLSID_KestrinOCX, kProgId)) ||
        FAILED(comkit::unregisterClass(kPageClsid, nullptr)))
        return SELFREG_E_CLASS;
    // Whatever remains is removed as far as it goes.
    comkit::runRegistryScript(IDR_SSCARD, false);
    categories(false);
    comkit::unregisterTypeLib(LIBID_KESTRINOCXLib);
    return S_OK;
}

}  // extern "C"
