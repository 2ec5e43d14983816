// The IUnknown of an object itself, as opposed to the IUnknown its
// interfaces forward to (its owner's, when it is aggregated).
#pragma once

#include "KitPlatform.h"

struct INonDelegatingUnknown {
    virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingAddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingRelease() = 0;
};
