// The smart tee's input pin.
#include "graph/SmartTeeInputPin.h"

#include "graph/SmartTee.h"

namespace sim {

CSmartTeeInputPin::CSmartTeeInputPin(CSmartTee* pTee, CCritSec* pLock, HRESULT* phr)
    : CBaseInputPin("Smart Tee input", pTee, pLock, phr, L"Input"), m_pTee(pTee), m_lConnections(0)
{
}

// Any type at all, whatever the outputs carry (measured under Wine 8.0).
HRESULT CSmartTeeInputPin::CheckMediaType(const CMediaType* pmt)
{
    return pmt ? S_OK : E_POINTER;
}

// The outputs are not told: when the upstream reconnects after a format
// change, they stay connected with the old type (measured under Wine 8.0).
HRESULT CSmartTeeInputPin::CompleteConnect(IPin* pReceivePin)
{
    HRESULT hr = CBaseInputPin::CompleteConnect(pReceivePin);
    if (SUCCEEDED(hr)) {
        ++m_lConnections;
    }
    return hr;
}

STDMETHODIMP CSmartTeeInputPin::Receive(IMediaSample* pSample)
{
    CAutoLock lock(&m_pTee->m_csReceive);
    HRESULT hr = CBaseInputPin::Receive(pSample);
    if (hr != S_OK) {
        return hr;
    }
    return m_pTee->DeliverSample(pSample);
}

STDMETHODIMP CSmartTeeInputPin::EndOfStream()
{
    CAutoLock lock(&m_pTee->m_csReceive);
    HRESULT hr = CheckStreaming();
    if (hr != S_OK) {
        return hr;
    }
    return m_pTee->DeliverEndOfStream();
}

STDMETHODIMP CSmartTeeInputPin::BeginFlush()
{
    HRESULT hr = CBaseInputPin::BeginFlush();
    if (FAILED(hr)) {
        return hr;
    }
    return m_pTee->DeliverBeginFlush();
}

STDMETHODIMP CSmartTeeInputPin::EndFlush()
{
    HRESULT hr = CBaseInputPin::EndFlush();
    if (FAILED(hr)) {
        return hr;
    }
    return m_pTee->DeliverEndFlush();
}

STDMETHODIMP CSmartTeeInputPin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop,
                                           double dRate)
{
    CBaseInputPin::NewSegment(tStart, tStop, dRate);
    return m_pTee->DeliverNewSegment(tStart, tStop, dRate);
}

} // namespace sim
