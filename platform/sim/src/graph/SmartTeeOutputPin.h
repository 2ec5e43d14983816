// An output of the smart tee: offers exactly the input's type, once the
// input is connected. The capture output delivers the input's samples
// themselves; the preview output delivers copies without time stamps.
#pragma once

#include "kit/kit.h"

namespace sim {

class CSmartTee;

class CSmartTeeOutputPin final : public CBaseOutputPin {
public:
    CSmartTeeOutputPin(CSmartTee* pTee, CCritSec* pLock, HRESULT* phr, LPCWSTR pName,
                       bool bPreview);

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) override;
    HRESULT CompleteConnect(IPin* pReceivePin) override;
    HRESULT Active() override;

    // The input's sample, passed on as the pin's kind requires.
    HRESULT DeliverFromInput(IMediaSample* pSample);

private:
    HRESULT DeliverUntimedCopy(IMediaSample* pSource);

    CSmartTee* const m_pTee;
    const bool m_bPreview;
    LONG m_lInputConnection; // the input's connection this one was made on
};

} // namespace sim
