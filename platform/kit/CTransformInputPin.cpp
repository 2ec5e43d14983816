/*
 * Passes upstream calls on to the filter once the base pin's own checks are through, and refuses
 * types that the filter, or an output type already agreed, cannot work with. Samples and end of
 * stream run under m_csReceive and the flush calls under the filter lock; EndFlush alone takes
 * both, the filter lock first. Connecting or breaking this pin also advances the output pin's type
 * version.
 */
#include "CTransformInputPin.h"

#include "CTransformFilter.h"

CTransformInputPin::CTransformInputPin(LPCTSTR pObjectName, CTransformFilter* pTransformFilter,
                                       HRESULT* phr, LPCWSTR pName)
    : CBaseInputPin(pObjectName, pTransformFilter, &pTransformFilter->m_csFilter, phr, pName),
      m_pTransformFilter(pTransformFilter)
{
}

STDMETHODIMP CTransformInputPin::Receive(IMediaSample* pSample)
{
    // Taken before the base's checks, so that the check and the transform are one step and
    // EndFlush, which takes the same lock, cannot slip between them.
    CAutoLock lock(&m_pTransformFilter->m_csReceive);
    const HRESULT hr = CBaseInputPin::Receive(pSample);
    // Compared with S_OK, not tested with FAILED: S_FALSE is a success code, yet it too must keep
    // the sample from the filter.
    if (hr != S_OK) {
        return hr;
    }
    return m_pTransformFilter->Receive(pSample);
}

STDMETHODIMP CTransformInputPin::EndOfStream()
{
    CAutoLock lock(&m_pTransformFilter->m_csReceive);
    const HRESULT hr = CheckStreaming();
    if (hr != S_OK) {
        return hr;
    }
    return m_pTransformFilter->EndOfStream();
}

STDMETHODIMP CTransformInputPin::BeginFlush()
{
    CAutoLock lock(m_pLock);
    if (!IsConnected() || !m_pTransformFilter->m_pOutput->IsConnected()) {
        return VFW_E_NOT_CONNECTED;
    }
    // Refuse samples first, then release whatever blocks downstream.
    const HRESULT hr = CBaseInputPin::BeginFlush();
    if (FAILED(hr)) {
        return hr;
    }
    return m_pTransformFilter->BeginFlush();
}

STDMETHODIMP CTransformInputPin::EndFlush()
{
    CAutoLock lock(m_pLock);
    if (!IsConnected() || !m_pTransformFilter->m_pOutput->IsConnected()) {
        return VFW_E_NOT_CONNECTED;
    }
    HRESULT hr = S_OK;
    {
        // The streaming thread holds m_csReceive for the sample it was
        // given before the flush; downstream refuses it, so it returns
        // soon, and nothing of the old stream follows the flush's end.
        CAutoLock lockReceive(&m_pTransformFilter->m_csReceive);
        hr = m_pTransformFilter->EndFlush();
    }
    if (FAILED(hr)) {
        return hr;
    }
    // Comes last, so that this pin leaves its flush only after the end of the flush has gone
    // downstream.
    return CBaseInputPin::EndFlush();
}

STDMETHODIMP CTransformInputPin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop,
                                            double dRate)
{
    CBasePin::NewSegment(tStart, tStop, dRate);
    return m_pTransformFilter->NewSegment(tStart, tStop, dRate);
}

HRESULT CTransformInputPin::CheckMediaType(const CMediaType* pmt)
{
    HRESULT hr = m_pTransformFilter->CheckInputType(pmt);
    if (hr != S_OK) {
        // Any success code other than S_OK is a refusal: S_FALSE becomes VFW_E_TYPE_NOT_ACCEPTED,
        // so a caller that tests with FAILED sees it too.
        return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
    }
    CTransformOutputPin* pOutput = m_pTransformFilter->m_pOutput;
    // The connected output keeps its type while the input's changes, so the new type must convert
    // to that one.
    if (pOutput->IsConnected()) {
        hr = m_pTransformFilter->CheckTransform(pmt, &pOutput->CurrentMediaType());
        if (hr != S_OK) {
            return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
        }
    }
    return S_OK;
}

HRESULT CTransformInputPin::SetMediaType(const CMediaType* pmt)
{
    const HRESULT hr = CBaseInputPin::SetMediaType(pmt);
    if (FAILED(hr)) {
        return hr;
    }
    return m_pTransformFilter->SetMediaType(PINDIR_INPUT, pmt);
}

HRESULT CTransformInputPin::CheckConnect(IPin* pPin)
{
    const HRESULT hr = m_pTransformFilter->CheckConnect(PINDIR_INPUT, pPin);
    if (FAILED(hr)) {
        return hr;
    }
    return CBaseInputPin::CheckConnect(pPin);
}

HRESULT CTransformInputPin::CompleteConnect(IPin* pReceivePin)
{
    HRESULT hr = CBaseInputPin::CompleteConnect(pReceivePin);
    if (FAILED(hr)) {
        return hr;
    }
    hr = m_pTransformFilter->CompleteConnect(PINDIR_INPUT, pReceivePin);
    // Only after both steps succeed: the output types depend on the input type just agreed, so a
    // list begun earlier is out of date.
    if (SUCCEEDED(hr)) {
        m_pTransformFilter->m_pOutput->IncrementTypeVersion();
    }
    return hr;
}

HRESULT CTransformInputPin::BreakConnect()
{
    // The filter's answer is dropped, so a failure there does not hold up the disconnection.
    m_pTransformFilter->BreakConnect(PINDIR_INPUT);
    m_pTransformFilter->m_pOutput->IncrementTypeVersion();
    return CBaseInputPin::BreakConnect();
}
