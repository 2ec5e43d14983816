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

    // Counts the input's connections, so that an output can tell one made
    // before the input's current connection.
    LONG Connections() const { return m_lConnections; }

    STDMETHODIMP Receive(IMediaSample* pSample) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;
    STDMETHODIMP NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

private:
    CSmartTee* const m_pTee;
    LONG m_lConnections; // under the filter lock
};

} // namespace sim
