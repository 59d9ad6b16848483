// The class object of one class: creates its objects, alone or aggregated.
// Class objects live as long as the library; a client's reference to one
// keeps the library loaded, as a server lock does.
#pragma once

#include <windows.h>

#include <unknwn.h>

#include "controls/comkit/object.h"

namespace comkit {

class ClassFactory : public IClassFactory {
public:
    using Create = Object* (*)(IUnknown* outer);
    explicit ClassFactory(Create create) : create_(create) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override;
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

private:
    Create create_;
};

template <class T>
Object* create(IUnknown* outer) {
    return new T(outer);
}

}  // namespace comkit
