// The smart tee's input: takes the video its upstream offers and hands
// every sample and stream call to the tee.
#pragma once

#include "kit/kit.h"

namespace sim {

class CSmartTee;

class CSmartTeeInputPin final : public CBaseInputPin {
public:
    CSmartTeeInputPin(CSmartTee* pTee, CCritSec* pLock, HRESULT* phr);

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT CompleteConnect(IPin* pReceivePin) override;

    STDMETHODIMP Receive(IMediaSample* pSample) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;
    STDMETHODIMP NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

private:
    CSmartTee* const m_pTee;
};

} // namespace sim
