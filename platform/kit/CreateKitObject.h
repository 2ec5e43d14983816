// The creator of an object built on the kit: `new T(args..., &hr)`, asked
// for `riid` through its non-delegating IUnknown. A reference of the
// creator's own spans the query, so a failed construction or query takes
// the object down again.
#pragma once

#include <new>

#include "KitPlatform.h"

template <class T, class... Args>
HRESULT CreateKitObject(REFIID riid, void** ppv, const Args&... args)
{
    if (!ppv) {
        return E_POINTER;
    }
    *ppv = nullptr;
    HRESULT hr = S_OK;
    T* pObject = new (std::nothrow) T(args..., &hr);
    if (!pObject) {
        return E_OUTOFMEMORY;
    }
    pObject->NonDelegatingAddRef();
    if (SUCCEEDED(hr)) {
        hr = pObject->NonDelegatingQueryInterface(riid, ppv);
    }
    pObject->NonDelegatingRelease();
    return hr;
}
