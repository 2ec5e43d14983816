// The smart tee's input pin.
#include "graph/SmartTeeInputPin.h"

#include "graph/SmartTee.h"

namespace sim {

CSmartTeeInputPin::CSmartTeeInputPin(CSmartTee* pTee, CCritSec* pLock, HRESULT* phr)
    : CBaseInputPin("Smart Tee input", pTee, pLock, phr, L"Input"), m_pTee(pTee)
{
}

// Video, and only what the streams already flowing out could carry on:
// a format change must suit the renderers behind the tee as well.
HRESULT CSmartTeeInputPin::CheckMediaType(const CMediaType* pmt)
{
    if (!pmt || *pmt->Type() != MEDIATYPE_Video) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    return m_pTee->OutputsAccept(pmt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

// A new type on the input (the upstream reconnected after a format change)
// must reach the outputs' peers too.
HRESULT CSmartTeeInputPin::CompleteConnect(IPin* pReceivePin)
{
    HRESULT hr = CBaseInputPin::CompleteConnect(pReceivePin);
    if (FAILED(hr)) {
        return hr;
    }
    m_pTee->ReconnectOutputs();
    return S_OK;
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
