// COM identity and reference counting for kit objects. An object's
// interfaces forward QueryInterface, AddRef and Release to its owner
// (DECLARE_IUNKNOWN): the aggregating object when there is one, otherwise
// the object's own non-delegating IUnknown.
#pragma once

#include "CBaseObject.h"
#include "INonDelegatingUnknown.h"

class CUnknown : public INonDelegatingUnknown, public CBaseObject {
public:
    // The count starts at 0: whoever creates the object takes the first
    // reference through QueryInterface or AddRef.
    CUnknown(LPCTSTR pName, LPUNKNOWN pUnk);
    ~CUnknown() override = default;

    // The IUnknown that the object's interfaces forward to.
    LPUNKNOWN GetOwner() const { return m_pUnknown; }

    // Answers IID_IUnknown with the object's own IUnknown; derived classes
    // add their interfaces and call this for the rest.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) NonDelegatingAddRef() override;
    // Deletes the object when the count comes back to 0.
    STDMETHODIMP_(ULONG) NonDelegatingRelease() override;

protected:
    volatile LONG m_cRef;

private:
    // The object's non-delegating IUnknown as a real interface, so that an
    // owner and QueryInterface(IID_IUnknown) get a genuine IUnknown.
    class CInnerUnknown : public IUnknown {
    public:
        explicit CInnerUnknown(CUnknown* pObject) : m_pObject(pObject) {}
        STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
        {
            return m_pObject->NonDelegatingQueryInterface(riid, ppv);
        }
        STDMETHODIMP_(ULONG) AddRef() override { return m_pObject->NonDelegatingAddRef(); }
        STDMETHODIMP_(ULONG) Release() override { return m_pObject->NonDelegatingRelease(); }

    private:
        CUnknown* const m_pObject;
    };

    CInnerUnknown m_InnerUnknown;
    const LPUNKNOWN m_pUnknown;
};

// Hands out `pUnk` as the answer of a QueryInterface: stores it in `*ppv`
// and takes a reference on it.
HRESULT GetInterface(LPUNKNOWN pUnk, void** ppv);

// The IUnknown methods of every interface of a kit object: all go to the
// owner. Marked as overrides, as the rest of each such class's interface
// methods are.
#define DECLARE_IUNKNOWN                                                                         \
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override                                \
    {                                                                                            \
        return GetOwner()->QueryInterface(riid, ppv);                                            \
    }                                                                                            \
    STDMETHODIMP_(ULONG) AddRef() override { return GetOwner()->AddRef(); }                      \
    STDMETHODIMP_(ULONG) Release() override { return GetOwner()->Release(); }
