// The class object of the YUV to RGB converter.
#pragma once

#include "ServerClassFactory.h"

class CConverterClassFactory : public CServerClassFactory {
public:
    // Converters count among the kit's live objects, which keep the server
    // loaded (DllCanUnloadNow).
    STDMETHODIMP CreateInstance(IUnknown* pOuter, REFIID riid, void** ppv) override;

private:
    ~CConverterClassFactory() override = default;
};
