// IDispatch's type information from this library's own type library: the
// three members every scriptable object answers alike. Invoke stays with
// the object.
#pragma once

#include <windows.h>

#include <oaidl.h>

namespace comkit {

// The type information of guid in the library's type library (resource TYPELIB 1).
HRESULT loadTypeInfo(REFGUID guid, ITypeInfo** info);

template <class Interface>
class Dispatched : public Interface {
public:
    explicit Dispatched(REFIID iid) : iid_(iid) {}
    Dispatched(const Dispatched&) = delete;
    Dispatched& operator=(const Dispatched&) = delete;

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 1;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
        if (!info) return E_POINTER;
        *info = nullptr;
        if (index != 0) return DISP_E_BADINDEX;
        if (!info_) {
            HRESULT hr = loadTypeInfo(iid_, &info_);
            if (FAILED(hr)) return hr;
        }
        info_->AddRef();
        *info = info_;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override {
        ITypeInfo* info = nullptr;
        HRESULT hr = GetTypeInfo(0, lcid, &info);
        if (FAILED(hr)) return hr;
        hr = DispGetIDsOfNames(info, names, count, ids);
        info->Release();
        return hr;
    }

protected:
    // Not virtual: the object is deleted through its comkit::Object.
    ~Dispatched() {
        if (info_) info_->Release();
    }

private:
    const IID& iid_;
    ITypeInfo* info_ = nullptr;
};

}  // namespace comkit
