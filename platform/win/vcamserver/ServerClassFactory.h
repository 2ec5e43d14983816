// What every class object of this server shares: reference counting, and
// the server lock that a live class object or LockServer holds. A derived
// factory makes its objects (CreateInstance).
#pragma once

#include "platform.h"

class CServerClassFactory : public IClassFactory {
public:
    CServerClassFactory(const CServerClassFactory&) = delete;
    CServerClassFactory& operator=(const CServerClassFactory&) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP LockServer(BOOL bLock) override;

    // Hands out `pFactory`'s `riid` and lets go of the creator's reference.
    static HRESULT Answer(CServerClassFactory* pFactory, REFIID riid, void** ppv);

protected:
    // The count starts at 1, for the creator.
    CServerClassFactory();
    // Only Release destroys it.
    virtual ~CServerClassFactory();

private:
    LONG m_lRef;
};
