#include "controls/comkit/object.h"

#include "controls/comkit/module.h"

namespace comkit {

Object::Object(IUnknown* outer) : inner_(this), outer_(outer ? outer : &inner_) { lockModule(); }

Object::~Object() { unlockModule(); }

HRESULT STDMETHODCALLTYPE Object::Inner::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (IsEqualIID(iid, IID_IUnknown)) {
        *out = static_cast<IUnknown*>(this);
    } else {
        *out = owner->find(iid);
        if (!*out) return E_NOINTERFACE;
    }
    static_cast<IUnknown*>(*out)->AddRef();
    return S_OK;
}

ULONG STDMETHODCALLTYPE Object::Inner::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&count)); }

ULONG STDMETHODCALLTYPE Object::Inner::Release() {
    LONG left = InterlockedDecrement(&count);
    if (left == 0) delete owner;
    return static_cast<ULONG>(left);
}

}  // namespace comkit
