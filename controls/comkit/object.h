// The reference count and aggregation of every COM object of the control
// libraries. An object answers through its outer unknown: its own when it
// stands alone, the aggregating object's when it is aggregated; the inner
// (non-delegating) unknown is what the class factory hands an aggregator.
#pragma once

#include <windows.h>

#include <unknwn.h>

namespace comkit {

class Object {
public:
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    IUnknown* outer() { return outer_; }
    IUnknown* inner() { return &inner_; }

protected:
    explicit Object(IUnknown* outer);
    virtual ~Object();

    // The interface of this object for iid (IUnknown excepted), or nullptr.
    virtual void* find(REFIID iid) = 0;

private:
    struct Inner : IUnknown {
        explicit Inner(Object* owner) : owner(owner) {}
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
        ULONG STDMETHODCALLTYPE AddRef() override;
        ULONG STDMETHODCALLTYPE Release() override;
        Object* owner;
        LONG count = 0;
    };
    Inner inner_;
    IUnknown* outer_;
};

}  // namespace comkit

// IUnknown of an interface implementation: everything goes to the outer
// unknown.
#define COMKIT_DELEGATING_UNKNOWN                                                                      \
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {                        \
        return outer()->QueryInterface(iid, out);                                                      \
    }                                                                                                  \
    ULONG STDMETHODCALLTYPE AddRef() override { return outer()->AddRef(); }                            \
    ULONG STDMETHODCALLTYPE Release() override { return outer()->Release(); }
