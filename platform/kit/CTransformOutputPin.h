// The output pin of a CTransformFilter: its types, checks and buffer sizes
// are the filter's, asked for the input pin's connected type. It connects
// only once the input pin has.
#pragma once

#include "CBaseOutputPin.h"

class CTransformFilter;

class CTransformOutputPin : public CBaseOutputPin {
    friend class CTransformFilter;

public:
    CTransformOutputPin(LPCTSTR pObjectName, CTransformFilter* pTransformFilter, HRESULT* phr,
                        LPCWSTR pName);

    // The filter's CheckTransform from the input type; E_UNEXPECTED while
    // the input pin is unconnected.
    HRESULT CheckMediaType(const CMediaType* pmt) override;
    // The filter's GetMediaType; E_UNEXPECTED while the input pin is
    // unconnected.
    HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
    // Records the type, then tells the filter.
    HRESULT SetMediaType(const CMediaType* pmt) override;
    // E_UNEXPECTED while the input pin is unconnected.
    HRESULT CheckConnect(IPin* pPin) override;
    HRESULT CompleteConnect(IPin* pReceivePin) override;
    HRESULT BreakConnect() override;
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) override;

private:
    CTransformFilter* const m_pTransformFilter;
};
