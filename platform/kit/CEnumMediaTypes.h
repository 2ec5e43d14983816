// Enumerator of a pin's preferred media types (CBasePin::GetMediaType).
// Each type handed out is the caller's, freed with DeleteMediaType. It holds
// a reference on the pin and answers VFW_E_ENUM_OUT_OF_SYNC once the pin's
// types have changed, until Reset.
#pragma once

#include "CBasePin.h"

class CEnumMediaTypes : public IEnumMediaTypes, public CBaseObject {
public:
    // A fresh enumerator (pOther null) or a copy of `pOther`'s position.
    // The count starts at 1, for the caller.
    CEnumMediaTypes(CBasePin* pPin, const CEnumMediaTypes* pOther);
    ~CEnumMediaTypes() override;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP Next(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes, ULONG* pcFetched) override;
    STDMETHODIMP Skip(ULONG cMediaTypes) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumMediaTypes** ppEnum) override;

private:
    BOOL AreWeOutOfSync();

    volatile LONG m_cRef;
    CBasePin* const m_pPin; // one reference
    int m_Position;
    LONG m_Version;
};
