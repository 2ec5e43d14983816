// The class object of one camera class: makes virtual cameras configured as
// that class says.
#pragma once

#include "CameraClasses.h"
#include "ServerClassFactory.h"

class CCameraClassFactory : public CServerClassFactory {
public:
    explicit CCameraClassFactory(const CameraClass* pClass);

    STDMETHODIMP CreateInstance(IUnknown* pOuter, REFIID riid, void** ppv) override;

private:
    ~CCameraClassFactory() override = default;

    const CameraClass* const m_pClass;
};
