/*
 * The reference counting and server lock shared by the class objects. A factory takes one module
 * lock when constructed and gives it back when its last reference goes, while LockServer adds or
 * removes locks on the same count.
 */
#include "ServerClassFactory.h"

#include "ServerModule.h"

// A live factory keeps the server loaded.
CServerClassFactory::CServerClassFactory() : m_lRef(1)
{
    LockServerModule();
}

CServerClassFactory::~CServerClassFactory()
{
    UnlockServerModule();
}

STDMETHODIMP CServerClassFactory::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) {
        return E_POINTER;
    }
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
        *ppv = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CServerClassFactory::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_lRef));
}

STDMETHODIMP_(ULONG) CServerClassFactory::Release()
{
    // The new count is kept in a local because the member is gone once the object deletes itself.
    const LONG lRef = InterlockedDecrement(&m_lRef);
    if (lRef == 0) {
        delete this;
    }
    return static_cast<ULONG>(lRef);
}

STDMETHODIMP CServerClassFactory::LockServer(BOOL bLock)
{
    if (bLock) {
        LockServerModule();
    } else {
        UnlockServerModule();
    }
    return S_OK;
}

HRESULT CServerClassFactory::Answer(CServerClassFactory* pFactory, REFIID riid, void** ppv)
{
    if (!pFactory) {
        return E_OUTOFMEMORY;
    }
    const HRESULT hr = pFactory->QueryInterface(riid, ppv);
    // Drops the creator's reference: after a successful query the count goes from 2 to 1 and the
    // caller owns the factory; after a refused one it goes from 1 to 0 and the factory is
    // destroyed.
    pFactory->Release();
    return hr;
}
