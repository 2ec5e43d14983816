// Enumerator of a filter's pins, in GetPin order. It holds a reference on
// the filter and answers VFW_E_ENUM_OUT_OF_SYNC once the filter's pins have
// changed, until Reset.
#pragma once

#include "CBaseFilter.h"

class CEnumPins : public IEnumPins, public CBaseObject {
public:
    // A fresh enumerator (pOther null) or a copy of `pOther`'s position.
    // The count starts at 1, for the caller.
    CEnumPins(CBaseFilter* pFilter, const CEnumPins* pOther);
    ~CEnumPins() override;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) override;
    STDMETHODIMP Skip(ULONG cPins) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumPins** ppEnum) override;

private:
    BOOL AreWeOutOfSync();

    volatile LONG m_cRef;
    CBaseFilter* const m_pFilter; // one reference
    int m_Position;
    int m_PinCount;
    LONG m_Version;
};
