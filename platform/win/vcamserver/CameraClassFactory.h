// The class object of one camera class: makes virtual cameras configured as
// that class says.
#pragma once

#include "CameraClasses.h"

class CCameraClassFactory : public IClassFactory {
public:
    explicit CCameraClassFactory(const CameraClass* pClass);

    CCameraClassFactory(const CCameraClassFactory&) = delete;
    CCameraClassFactory& operator=(const CCameraClassFactory&) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP CreateInstance(IUnknown* pOuter, REFIID riid, void** ppv) override;
    STDMETHODIMP LockServer(BOOL bLock) override;

private:
    // Only Release destroys it.
    virtual ~CCameraClassFactory();

    const CameraClass* const m_pClass;
    LONG m_lRef;
};
