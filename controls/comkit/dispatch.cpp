#include "controls/comkit/dispatch.h"

#include "controls/comkit/module.h"

namespace comkit {

HRESULT loadTypeInfo(REFGUID guid, ITypeInfo** info) {
    ITypeLib* lib = nullptr;
    HRESULT hr = LoadTypeLibEx(modulePath().c_str(), REGKIND_NONE, &lib);
    if (FAILED(hr)) return hr;
    hr = lib->GetTypeInfoOfGuid(guid, info);
    lib->Release();
    return hr;
}

}  // namespace comkit
