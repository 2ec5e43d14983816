// Counting of the platform's live COM objects by kind, and the reference
// count that platform objects share.
#pragma once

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
// body for AddRef and Release, which then serve all its interfaces. A class
// whose last release does something else (hands a sample back to its pool,
// tears a graph down) puts SIM_IUNKNOWN_ADDREF_RELEASE there instead and
// defines OnLastRelease itself.
class CComObjectBase {
public:
    explicit CComObjectBase(const char* pKind, LONG lRef = 1) : m_lRef(lRef), m_liveObject(pKind) {}
    CComObjectBase(const CComObjectBase&) = delete;
    CComObjectBase& operator=(const CComObjectBase&) = delete;

    ULONG AddRefObject() { return static_cast<ULONG>(__atomic_add_fetch(&m_lRef, 1, __ATOMIC_ACQ_REL)); }

    // Answers the new count, as Release does, and calls OnLastRelease at
    // zero; the object may be gone afterwards. A release too many, on a
    // count already at zero (a sample back in its pool), changes nothing.
    ULONG ReleaseObject()
    {
        LONG lRef = __atomic_load_n(&m_lRef, __ATOMIC_ACQUIRE);
        do {
            if (lRef == 0) {
                return 0;
            }
        } while (!__atomic_compare_exchange_n(&m_lRef, &lRef, lRef - 1, false, __ATOMIC_ACQ_REL,
                                              __ATOMIC_ACQUIRE));
        if (lRef - 1 > 0) {
            return static_cast<ULONG>(lRef - 1);
        }
        OnLastRelease();
        return 0;
    }

protected:
    virtual ~CComObjectBase() = default;
    // What the last release does; SIM_IUNKNOWN_REFCOUNT's deletes the whole
    // object from its own class, where `this` is the object itself and not
    // this base inside it.
    virtual void OnLastRelease() = 0;
    // Sets the count: a pooled object lent out again starts at one, and an
    // object held alive through its own teardown goes back to one there.
    void SetReferences(LONG lRef) { __atomic_store_n(&m_lRef, lRef, __ATOMIC_RELEASE); }

private:
    LONG m_lRef;
    CLiveObject m_liveObject;
};

#define SIM_IUNKNOWN_ADDREF_RELEASE                                            \
    STDMETHODIMP_(ULONG) AddRef() override { return AddRefObject(); }          \
    STDMETHODIMP_(ULONG) Release() override { return ReleaseObject(); }

#define SIM_IUNKNOWN_REFCOUNT                                                  \
    SIM_IUNKNOWN_ADDREF_RELEASE                                                \
    void OnLastRelease() override { delete this; }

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
