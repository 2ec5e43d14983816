#include "CUnknown.h"

CUnknown::CUnknown(LPCTSTR pName, LPUNKNOWN pUnk)
    : CBaseObject(pName), m_cRef(0), m_InnerUnknown(this),
      m_pUnknown(pUnk ? pUnk : static_cast<LPUNKNOWN>(&m_InnerUnknown))
{
}

STDMETHODIMP CUnknown::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) {
        return E_POINTER;
    }
    if (riid == IID_IUnknown) {
        return GetInterface(&m_InnerUnknown, ppv);
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CUnknown::NonDelegatingAddRef()
{
    return ULONG(InterlockedIncrement(&m_cRef));
}

STDMETHODIMP_(ULONG) CUnknown::NonDelegatingRelease()
{
    const LONG lRef = InterlockedDecrement(&m_cRef);
    if (lRef == 0) {
        // A destructor that takes and drops references to the object (by
        // releasing something that points back at it) must not bring the
        // count to 0 a second time.
        m_cRef = 1;
        delete this;
        return 0;
    }
    return ULONG(lRef);
}

HRESULT GetInterface(LPUNKNOWN pUnk, void** ppv)
{
    if (!ppv) {
        return E_POINTER;
    }
    *ppv = pUnk;
    pUnk->AddRef();
    return S_OK;
}
