// Counting of the platform's live COM objects by kind, and the reference
// count that platform objects share.
#pragma once

#include <new>

#include "simcom.h"

namespace sim {

// Counts one live object of `pKind` for as long as it exists; a member of
// objects that have a reference count of their own (kit-based ones).
// `pKind` must outlive the object (a string literal).
class CLiveObject {
public:
    explicit CLiveObject(const char* pKind);
    ~CLiveObject();
    CLiveObject(const CLiveObject&) = delete;
    CLiveObject& operator=(const CLiveObject&) = delete;

private:
    const char* m_pKind;
};

// Adds `lDelta` to the live count of `pKind`.
void CountLiveObject(const char* pKind, LONG lDelta);

// The reference count of a platform COM object that is counted by kind while
// alive. An object starts with one reference, owned by whoever created it;
// the last release destroys it. A class derives from its interfaces and from
// this, implements QueryInterface itself and puts SIM_IUNKNOWN_REFCOUNT in its
// body for AddRef and Release, which then serve all its interfaces.
class CComObjectBase {
public:
    explicit CComObjectBase(const char* pKind) : m_liveObject(pKind) {}
    CComObjectBase(const CComObjectBase&) = delete;
    CComObjectBase& operator=(const CComObjectBase&) = delete;

    ULONG AddRefObject() { return static_cast<ULONG>(__atomic_add_fetch(&m_lRef, 1, __ATOMIC_ACQ_REL)); }

    // Answers the new count, as Release does; destroys the object at zero.
    ULONG ReleaseObject()
    {
        LONG lRef = __atomic_sub_fetch(&m_lRef, 1, __ATOMIC_ACQ_REL);
        if (lRef == 0) {
            DeleteObject();
        }
        return static_cast<ULONG>(lRef);
    }

protected:
    virtual ~CComObjectBase() = default;
    // Deletes the whole object from its own class, where `this` is the
    // object itself and not this base inside it.
    virtual void DeleteObject() = 0;

private:
    LONG m_lRef = 1;
    CLiveObject m_liveObject;
};

#define SIM_IUNKNOWN_REFCOUNT                                                  \
    STDMETHODIMP_(ULONG) AddRef() override { return AddRefObject(); }          \
    STDMETHODIMP_(ULONG) Release() override { return ReleaseObject(); }        \
    void DeleteObject() override { delete this; }

// The usual end of a creator: asks the new object (one reference, or null
// when there was no memory) for `riid` and drops the creator's reference, so
// that an object whose QueryInterface fails is destroyed again.
template <class T>
HRESULT QueryNewObject(T* pObject, REFIID riid, void** ppv)
{
    if (!ppv) {
        if (pObject) {
            pObject->Release();
        }
        return E_POINTER;
    }
    *ppv = nullptr;
    if (!pObject) {
        return E_OUTOFMEMORY;
    }
    HRESULT hr = pObject->QueryInterface(riid, ppv);
    pObject->Release();
    return hr;
}

} // namespace sim
