// The entry points of Pallum.dll: its two class objects and its
// self-registration.
#include <windows.h>

#include "controls/comkit/class_factory.h"
#include "controls/comkit/module.h"
#include "controls/comkit/property_page.h"
#include "controls/comkit/registration.h"
#include "controls/pallum/pallum_ctrl.h"
#include "controls/pallum/pallum_i.h"
#include "controls/pallum/resource.h"

namespace {

class PallumPage : public comkit::PropertyPage {
public:
    explicit PallumPage(IUnknown* outer) : PropertyPage(outer, IDD_PROPPAGE_PALLUM, IDS_PALLUM_PPG_CAPTION) {}
};

comkit::ClassFactory controlFactory(comkit::create<pallum::PallumCtrl>);
comkit::ClassFactory pageFactory(comkit::create<PallumPage>);

const wchar_t kProgId[] = L"Pallum.PallumCtrl.1";

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        comkit::setModuleInstance(instance);
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (IsEqualCLSID(clsid, CLSID_Pallum)) return controlFactory.QueryInterface(iid, out);
    if (IsEqualCLSID(clsid, pallum::kPageClsid)) return pageFactory.QueryInterface(iid, out);
    return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow() { return comkit::moduleInUse() ? S_FALSE : S_OK; }

STDAPI DllRegisterServer() {
    if (FAILED(comkit::registerTypeLib())) return SELFREG_E_TYPELIB;
    const comkit::ControlClass control = {CLSID_Pallum, kProgId, IDS_PALLUM, IDB_PALLUM, LIBID_PallumLib};
    const comkit::PageClass page = {pallum::kPageClsid, IDS_PALLUM_PPG};
    if (FAILED(comkit::registerControl(control)) || FAILED(comkit::registerPage(page))) return SELFREG_E_CLASS;
    return S_OK;
}

STDAPI DllUnregisterServer() {
    if (FAILED(comkit::unregisterTypeLib(LIBID_PallumLib))) return SELFREG_E_TYPELIB;
    if (FAILED(comkit::unregisterClass(CLSID_Pallum, kProgId)) ||
        FAILED(comkit::unregisterClass(pallum::kPageClsid, nullptr)))
        return SELFREG_E_CLASS;
    return S_OK;
}

}  // extern "C"
