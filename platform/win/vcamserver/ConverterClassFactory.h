// The class object of one converter class.
#pragma once

#include "ConverterClasses.h"
#include "ServerClassFactory.h"

class CConverterClassFactory : public CServerClassFactory {
public:
    explicit CConverterClassFactory(const ConverterClass* pClass);

    // Converters count among the kit's live objects, which keep the server
    // loaded (DllCanUnloadNow).
    STDMETHODIMP CreateInstance(IUnknown* pOuter, REFIID riid, void** ppv) override;

private:
    ~CConverterClassFactory() override = default;

    const ConverterClass* const m_pClass;
};
