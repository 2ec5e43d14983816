/*
 * Passes each input sample through Transform into a buffer taken from the output pin, and sends
 * the result downstream. Receive does this by way of InitializeOutputSample, which gets the buffer
 * and carries over the input's times and flags. End of stream, flushes and segments are handed on
 * to the output pin. Pause out of the stopped state calls StartStreaming before the pins are
 * activated, and Stop calls StopStreaming after they are deactivated. m_bSampleSkipped carries the
 * news of a dropped sample to the next one.
 */
#include "CTransformFilter.h"

#include <new>

CTransformFilter::CTransformFilter(LPCTSTR pName, LPUNKNOWN pUnk, REFCLSID clsid, HRESULT* phr)
    : CBaseFilter(pName, pUnk, &m_csFilter, clsid), m_pInput(nullptr), m_pOutput(nullptr),
      m_bEOSDelivered(FALSE), m_bSampleSkipped(FALSE)
{
    HRESULT hr = S_OK;
    m_pInput = new (std::nothrow) CTransformInputPin(nullptr, this, &hr, L"XForm In");
    m_pOutput = new (std::nothrow) CTransformOutputPin(nullptr, this, &hr, L"XForm Out");
    if (!m_pInput || !m_pOutput) {
        hr = E_OUTOFMEMORY;
    }
    // Written only on failure, so an error already in *phr survives a construction that succeeds
    // here.
    if (FAILED(hr) && phr) {
        *phr = hr;
    }
}

CTransformFilter::~CTransformFilter()
{
    delete m_pOutput;
    delete m_pInput;
}

int CTransformFilter::GetPinCount()
{
    return 2;
}

CBasePin* CTransformFilter::GetPin(int n)
{
    if (n == 0) {
        return m_pInput;
    }
    return n == 1 ? m_pOutput : nullptr;
}

STDMETHODIMP CTransformFilter::Stop()
{
    CAutoLock lock(&m_csFilter);
    // A second Stop ends here, so StopStreaming is not called again for the same run.
    if (m_State == State_Stopped) {
        return S_OK;
    }
    // Samples that come from now on are refused (CheckStreaming).
    m_State = State_Stopped;
    HRESULT hr = S_OK;
    if (m_pInput && m_pInput->IsConnected()) {
        hr = m_pInput->Inactive();
    }
    // Decommitting the output allocator fails a streaming thread's wait for
    // a buffer; one that has its buffer finishes against a downstream filter
    // that the graph has stopped first.
    if (m_pOutput && m_pOutput->IsConnected()) {
        const HRESULT hrOutput = m_pOutput->Inactive();
        if (FAILED(hrOutput) && SUCCEEDED(hr)) {
            hr = hrOutput;
        }
    }
    // Taken only after the pins are inactive: if a thread held m_csReceive while waiting for a
    // buffer, taking it earlier would block Stop before the decommit that ends that wait.
    CAutoLock lockReceive(&m_csReceive);
    const HRESULT hrStop = StopStreaming();
    return SUCCEEDED(hr) ? hrStop : hr;
}

STDMETHODIMP CTransformFilter::Pause()
{
    CAutoLock lock(&m_csFilter);
    // Going from running to paused keeps the stream going, so neither the flags nor StartStreaming
    // are touched.
    if (m_State != State_Stopped) {
        return CBaseFilter::Pause();
    }
    m_bEOSDelivered = FALSE;
    m_bSampleSkipped = FALSE;
    HRESULT hr = StartStreaming();
    if (FAILED(hr)) {
        return hr;
    }
    hr = CBaseFilter::Pause();
    if (FAILED(hr)) {
        // Still stopped: undo what the pins activated so far.
        if (m_pInput->IsConnected()) {
            m_pInput->Inactive();
        }
        if (m_pOutput->IsConnected()) {
            m_pOutput->Inactive();
        }
        StopStreaming();
    }
    return hr;
}

HRESULT CTransformFilter::SetMediaType(PIN_DIRECTION, const CMediaType*)
{
    return S_OK;
}

HRESULT CTransformFilter::CheckConnect(PIN_DIRECTION, IPin*)
{
    return S_OK;
}

HRESULT CTransformFilter::CompleteConnect(PIN_DIRECTION, IPin*)
{
    return S_OK;
}

HRESULT CTransformFilter::BreakConnect(PIN_DIRECTION)
{
    return S_OK;
}

HRESULT CTransformFilter::StartStreaming()
{
    return S_OK;
}

// Stop calls this holding m_csFilter and m_csReceive; Pause, undoing a failed start, holds only
// m_csFilter.
HRESULT CTransformFilter::StopStreaming()
{
    return S_OK;
}

HRESULT CTransformFilter::Receive(IMediaSample* pSample)
{
    if (!m_pOutput->IsConnected()) {
        return VFW_E_NOT_CONNECTED;
    }
    IMediaSample* pOutSample = nullptr;
    HRESULT hr = InitializeOutputSample(pSample, &pOutSample);
    if (FAILED(hr)) {
        return hr;
    }
    hr = Transform(pSample, pOutSample);
    // S_OK delivers the output and S_FALSE drops it. Any other success code becomes E_UNEXPECTED
    // and, like a failure, is raised as a stream error.
    if (hr == S_OK) {
        m_bSampleSkipped = FALSE;
        hr = m_pOutput->Deliver(pOutSample);
    } else if (hr == S_FALSE) {
        m_bSampleSkipped = TRUE;
        // Upstream must see S_OK, because S_FALSE from Receive means that no more samples are
        // wanted.
        hr = S_OK;
    } else {
        if (SUCCEEDED(hr)) {
            hr = E_UNEXPECTED;
        }
        m_pInput->RaiseStreamError(hr);
    }
    pOutSample->Release();
    return hr;
}

HRESULT CTransformFilter::EndOfStream()
{
    m_bEOSDelivered = TRUE;
    return m_pOutput->DeliverEndOfStream();
}

HRESULT CTransformFilter::BeginFlush()
{
    return m_pOutput->DeliverBeginFlush();
}

HRESULT CTransformFilter::EndFlush()
{
    m_bEOSDelivered = FALSE;
    m_bSampleSkipped = FALSE;
    return m_pOutput->DeliverEndFlush();
}

HRESULT CTransformFilter::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    // Without a connection a segment is no error, whereas Receive refuses a sample.
    if (!m_pOutput->IsConnected()) {
        return S_OK;
    }
    return m_pOutput->DeliverNewSegment(tStart, tStop, dRate);
}

// On success the caller owns one reference to the returned sample; on failure *ppOutSample is
// null. Only properties are set here, the data being left to Transform.
HRESULT CTransformFilter::InitializeOutputSample(IMediaSample* pSample,
                                                 IMediaSample** ppOutSample)
{
    *ppOutSample = nullptr;
    REFERENCE_TIME tStart = 0;
    REFERENCE_TIME tStop = 0;
    const HRESULT hrTime = pSample->GetTime(&tStart, &tStop);
    const bool bHasTime = hrTime == S_OK || hrTime == VFW_S_NO_STOP_TIME;
    DWORD dwFlags = m_bSampleSkipped ? AM_GBF_PREVFRAMESKIPPED : 0;
    if (pSample->IsSyncPoint() != S_OK) {
        dwFlags |= AM_GBF_NOTASYNCPOINT;
    }
    IMediaSample* pOutSample = nullptr;
    HRESULT hr = m_pOutput->GetDeliveryBuffer(&pOutSample, bHasTime ? &tStart : nullptr,
                                              bHasTime ? &tStop : nullptr, dwFlags);
    if (FAILED(hr)) {
        return hr;
    }
    if (!pOutSample) {
        return E_UNEXPECTED;
    }
    if (hrTime == S_OK) {
        pOutSample->SetTime(&tStart, &tStop);
    } else if (hrTime == VFW_S_NO_STOP_TIME) {
        pOutSample->SetTime(&tStart, nullptr);
    } else {
        // Allocators reuse samples, so times left from an earlier use must be cleared.
        pOutSample->SetTime(nullptr, nullptr);
    }
    pOutSample->SetSyncPoint(pSample->IsSyncPoint() == S_OK);
    pOutSample->SetPreroll(pSample->IsPreroll() == S_OK);
    // If Transform drops sample 5 and accepts 6 and 7, sample 6 is marked as a discontinuity and 7
    // only if its input was. After several drops in a row the mark waits for the next accepted
    // sample.
    pOutSample->SetDiscontinuity(m_bSampleSkipped || pSample->IsDiscontinuity() == S_OK);
    LONGLONG llStart = 0;
    LONGLONG llStop = 0;
    if (pSample->GetMediaTime(&llStart, &llStop) == S_OK) {
        pOutSample->SetMediaTime(&llStart, &llStop);
    } else {
        pOutSample->SetMediaTime(nullptr, nullptr);
    }
    *ppOutSample = pOutSample;
    return S_OK;
}
