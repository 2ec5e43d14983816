#include "CBaseRenderer.h"

#include <new>

namespace {

HEVENT AdviseTarget(const CAMEvent& event)
{
    return reinterpret_cast<HEVENT>(static_cast<HANDLE>(event));
}

} // namespace

CBaseRenderer::CBaseRenderer(REFCLSID RenderClass, LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr)
    : CBaseFilter(pName, pUnk, &m_InterfaceLock, RenderClass), m_pInputPin(nullptr),
      m_pMediaSample(nullptr), m_dwSampleTicket(0), m_bSampleTimed(FALSE), m_tSampleStart(0),
      m_tSampleStop(0), m_bSampleDue(FALSE), m_bAdvised(FALSE), m_dwAdvise(0),
      m_dwAdviseCount(0), m_bHaveLastStop(FALSE), m_tLastStop(0), m_bEOS(FALSE),
      m_bEOSDelivered(FALSE), m_bEOSAdvised(FALSE), m_dwEOSAdvise(0), m_bStreaming(FALSE),
      m_hEOSWait(nullptr), m_RenderEvent(FALSE, phr), m_ThreadSignal(FALSE, phr),
      m_evComplete(TRUE, phr), m_EOSEvent(FALSE, phr)
{
    // Stopped is a complete state.
    m_evComplete.Set();
    HRESULT hr = S_OK;
    m_pInputPin = new (std::nothrow) CRendererInputPin(this, &hr, L"In");
    if (!m_pInputPin) {
        hr = E_OUTOFMEMORY;
    }
    if (FAILED(hr) && phr) {
        *phr = hr;
    }
}

CBaseRenderer::~CBaseRenderer()
{
    {
        CAutoLock lockInterface(&m_InterfaceLock);
        CancelEndOfStream();
        CAutoLock lockRenderer(&m_RendererLock);
        ClearPendingSample();
    }
    delete m_pInputPin;
}

STDMETHODIMP CBaseRenderer::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) {
        return E_POINTER;
    }
    if (riid == IID_IAMFilterMiscFlags) {
        return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
    }
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CBaseRenderer::Stop()
{
    // A rendering in progress holds this lock, callback and all: the stop
    // goes on once it has finished, and no rendering starts after it.
    CAutoLock lockInterface(&m_InterfaceLock);
    if (m_State == State_Stopped) {
        return S_OK;
    }
    {
        CAutoLock lockRenderer(&m_RendererLock);
        m_State = State_Stopped;
        StopStreaming();
        ClearPendingSample();
        ResetEndOfStream();
    }
    CancelEndOfStream();
    if (m_pInputPin && m_pInputPin->IsConnected()) {
        // Clears a stream error and a flush, and decommits the allocator.
        m_pInputPin->Inactive();
    }
    return S_OK;
}

STDMETHODIMP CBaseRenderer::Pause()
{
    CAutoLock lockInterface(&m_InterfaceLock);
    const FILTER_STATE oldState = m_State;
    if (oldState == State_Stopped && m_pInputPin && m_pInputPin->IsConnected()) {
        const HRESULT hr = m_pInputPin->Active();
        if (FAILED(hr)) {
            return hr;
        }
    }
    BOOL bComplete = FALSE;
    {
        CAutoLock lockRenderer(&m_RendererLock);
        m_State = State_Paused;
        if (oldState == State_Running) {
            // A sample waiting for its time waits again, for the next Run.
            StopStreaming();
            CancelSampleAdvise();
        }
        UpdatePauseComplete();
        bComplete = IsPauseComplete();
    }
    if (oldState == State_Running) {
        // The end of stream stays pending; Run signals it.
        CancelEndOfStream();
    }
    return bComplete ? S_OK : S_FALSE;
}

STDMETHODIMP CBaseRenderer::Run(REFERENCE_TIME tStart)
{
    CAutoLock lockInterface(&m_InterfaceLock);
    if (m_State == State_Running) {
        return S_OK;
    }
    if (m_State == State_Stopped) {
        const HRESULT hr = Pause();
        if (FAILED(hr)) {
            return hr;
        }
    }
    m_tStart = tStart;
    const BOOL bConnected = m_pInputPin && m_pInputPin->IsConnected();
    if (bConnected) {
        const HRESULT hr = m_pInputPin->Run(tStart);
        if (FAILED(hr)) {
            return hr;
        }
    }
    CAutoLock lockRenderer(&m_RendererLock);
    m_State = State_Running;
    UpdatePauseComplete();
    if (!bConnected) {
        // Nothing will ever come: this renderer is complete at once.
        NotifyEvent(EC_COMPLETE, S_OK, 0);
        return S_OK;
    }
    m_bStreaming = TRUE;
    OnStartStreaming();
    ScheduleQueued();
    return S_OK;
}

STDMETHODIMP CBaseRenderer::GetState(DWORD dwMSecs, FILTER_STATE* State)
{
    if (!State) {
        return E_POINTER;
    }
    // A pause completes when a sample or the end of stream arrives; the
    // caller allows it dwMSecs to do so.
    m_evComplete.Wait(dwMSecs);
    CAutoLock lockRenderer(&m_RendererLock);
    *State = m_State;
    if (m_State == State_Paused && !IsPauseComplete()) {
        return VFW_S_STATE_INTERMEDIATE;
    }
    return S_OK;
}

STDMETHODIMP CBaseRenderer::SetSyncSource(IReferenceClock* pClock)
{
    CAutoLock lockInterface(&m_InterfaceLock);
    CancelEndOfStream();
    CAutoLock lockRenderer(&m_RendererLock);
    // Advises belong to the clock that took them.
    CancelSampleAdvise();
    const HRESULT hr = CBaseFilter::SetSyncSource(pClock);
    if (m_State == State_Running) {
        ScheduleQueued();
    }
    return hr;
}

STDMETHODIMP_(ULONG) CBaseRenderer::GetMiscFlags()
{
    return AM_FILTER_MISC_FLAGS_IS_RENDERER;
}

int CBaseRenderer::GetPinCount()
{
    return m_pInputPin ? 1 : 0;
}

CBasePin* CBaseRenderer::GetPin(int n)
{
    return n == 0 ? m_pInputPin : nullptr;
}

HRESULT CBaseRenderer::SetMediaType(const CMediaType*)
{
    return S_OK;
}

void CBaseRenderer::OnReceiveFirstSample(IMediaSample*)
{
}

HRESULT CBaseRenderer::OnStartStreaming()
{
    return S_OK;
}

HRESULT CBaseRenderer::OnStopStreaming()
{
    return S_OK;
}

void CBaseRenderer::OnWaitStart()
{
}

void CBaseRenderer::OnWaitEnd()
{
}

void CBaseRenderer::PrepareRender()
{
}

void CBaseRenderer::OnRenderStart(IMediaSample*)
{
}

void CBaseRenderer::OnRenderEnd(IMediaSample*)
{
}

HRESULT CBaseRenderer::ShouldDrawSampleNow(IMediaSample*, REFERENCE_TIME*, REFERENCE_TIME*)
{
    return S_FALSE;
}

HRESULT CBaseRenderer::Receive(IMediaSample* pMediaSample)
{
    if (!pMediaSample) {
        return E_POINTER;
    }
    BOOL bQueued = FALSE;
    DWORD dwTicket = 0;
    const HRESULT hr = PrepareReceive(pMediaSample, &bQueued, &dwTicket);
    if (!bQueued) {
        return hr;
    }
    for (;;) {
        if (WaitForRenderTime(dwTicket) != S_OK) {
            return S_OK;
        }
        PrepareRender();
        CAutoLock lockInterface(&m_InterfaceLock);
        CAutoLock lockRenderer(&m_RendererLock);
        // No lock was held since the sample fell due: Stop or a flush may
        // have released it, or a Pause put it back to waiting.
        if (m_dwSampleTicket != dwTicket || !m_pMediaSample) {
            return S_OK;
        }
        if (m_bSampleDue && m_State == State_Running) {
            RenderSample();
            return S_OK;
        }
    }
}

HRESULT CBaseRenderer::EndOfStream()
{
    if (m_State == State_Stopped || m_bEOS) {
        return S_OK;
    }
    m_bEOS = TRUE;
    UpdatePauseComplete();
    // A sample still waiting comes first; its rendering signals the end.
    if (!m_pMediaSample && m_State == State_Running) {
        ScheduleEndOfStream();
    }
    return S_OK;
}

HRESULT CBaseRenderer::BeginFlush()
{
    {
        CAutoLock lockRenderer(&m_RendererLock);
        ClearPendingSample();
        ResetEndOfStream();
    }
    CancelEndOfStream();
    return S_OK;
}

BOOL CBaseRenderer::IsEndOfStream()
{
    CAutoLock lockRenderer(&m_RendererLock);
    return m_bEOS;
}

BOOL CBaseRenderer::HaveCurrentSample()
{
    CAutoLock lockRenderer(&m_RendererLock);
    return m_pMediaSample != nullptr;
}

HRESULT CBaseRenderer::PrepareReceive(IMediaSample* pMediaSample, BOOL* pbQueued,
                                      DWORD* pdwTicket)
{
    CAutoLock lockInterface(&m_InterfaceLock);
    // Refused while stopped, flushing or after a stream error; a media type
    // the sample carries is checked and applied here.
    HRESULT hr = m_pInputPin->CBaseInputPin::Receive(pMediaSample);
    if (hr == VFW_E_INVALIDMEDIATYPE) {
        return E_FAIL;
    }
    if (hr != S_OK) {
        return hr;
    }
    CAutoLock lockRenderer(&m_RendererLock);
    if (m_pMediaSample || m_bEOS) {
        m_pInputPin->RaiseStreamError(E_UNEXPECTED);
        return E_UNEXPECTED;
    }
    REFERENCE_TIME tStart = 0;
    REFERENCE_TIME tStop = 0;
    hr = pMediaSample->GetTime(&tStart, &tStop);
    const BOOL bTimed = SUCCEEDED(hr);
    if (hr == VFW_S_NO_STOP_TIME) {
        tStop = tStart + 1;
    }
    if (bTimed && tStop < tStart) {
        // A sample that ends before it starts has nothing to show.
        return S_OK;
    }
    m_pMediaSample = pMediaSample;
    m_pMediaSample->AddRef();
    *pdwTicket = ++m_dwSampleTicket;
    m_bSampleTimed = bTimed;
    m_tSampleStart = tStart;
    m_tSampleStop = tStop;
    m_bSampleDue = FALSE;
    m_bHaveLastStop = bTimed;
    m_tLastStop = tStop;
    if (m_State == State_Paused) {
        OnReceiveFirstSample(pMediaSample);
        UpdatePauseComplete();
    } else if (ScheduleSample() != S_OK) {
        ClearPendingSample();
        return S_OK;
    }
    *pbQueued = TRUE;
    return S_OK;
}

HRESULT CBaseRenderer::WaitForRenderTime(DWORD dwTicket)
{
    for (;;) {
        DWORD dwAdviseWaited = 0;
        {
            CAutoLock lockRenderer(&m_RendererLock);
            if (m_dwSampleTicket != dwTicket || !m_pMediaSample) {
                return S_FALSE;
            }
            if (m_bSampleDue && m_State == State_Running) {
                return S_OK;
            }
            dwAdviseWaited = m_dwAdviseCount;
        }
        OnWaitStart();
        // Until the clock reaches the sample's time, or Run, Pause, Stop or
        // a flush asks this thread to look again.
        const HANDLE ahWait[2] = {m_RenderEvent, m_ThreadSignal};
        const DWORD dwWait = WaitForMultipleObjects(2, ahWait, FALSE, INFINITE);
        OnWaitEnd();

        CAutoLock lockRenderer(&m_RendererLock);
        if (m_dwSampleTicket != dwTicket || !m_pMediaSample) {
            return S_FALSE;
        }
        if (dwWait == WAIT_OBJECT_0) {
            // The advise this thread waited for fired, unless it was called
            // off (and perhaps replaced) meanwhile.
            if (m_bAdvised && m_dwAdviseCount == dwAdviseWaited) {
                m_bAdvised = FALSE;
                m_bSampleDue = TRUE;
            }
        } else if (dwWait != WAIT_OBJECT_0 + 1) {
            // The events are unusable: waiting again would spin.
            ClearPendingSample();
            return S_FALSE;
        }
    }
}

void CBaseRenderer::RenderSample()
{
    IMediaSample* pMediaSample = m_pMediaSample;
    OnRenderStart(pMediaSample);
    DoRenderSample(pMediaSample);
    OnRenderEnd(pMediaSample);
    ClearPendingSample();
    // An end of stream that came while the sample waited.
    if (m_bEOS && !m_bEOSDelivered) {
        ScheduleEndOfStream();
    }
}

HRESULT CBaseRenderer::ScheduleSample()
{
    if (!m_bSampleTimed || !m_pClock) {
        m_bSampleDue = TRUE;
        return S_OK;
    }
    REFERENCE_TIME tStart = m_tSampleStart;
    REFERENCE_TIME tStop = m_tSampleStop;
    const HRESULT hrDraw = ShouldDrawSampleNow(m_pMediaSample, &tStart, &tStop);
    if (FAILED(hrDraw)) {
        return S_FALSE;
    }
    if (hrDraw == S_OK) {
        m_bSampleDue = TRUE;
        return S_OK;
    }
    m_RenderEvent.Reset();
    DWORD_PTR dwAdvise = 0;
    if (FAILED(m_pClock->AdviseTime(m_tStart, tStart, AdviseTarget(m_RenderEvent), &dwAdvise))) {
        return S_FALSE;
    }
    m_bAdvised = TRUE;
    m_dwAdvise = dwAdvise;
    m_dwAdviseCount++;
    return S_OK;
}

void CBaseRenderer::ScheduleQueued()
{
    if (m_pMediaSample) {
        if (ScheduleSample() != S_OK) {
            ClearPendingSample();
        }
        m_ThreadSignal.Set();
        return;
    }
    if (m_bEOS && !m_bEOSDelivered) {
        ScheduleEndOfStream();
    }
}

void CBaseRenderer::CancelSampleAdvise()
{
    if (m_bAdvised) {
        m_pClock->Unadvise(m_dwAdvise);
        m_bAdvised = FALSE;
        m_dwAdvise = 0;
    }
    m_RenderEvent.Reset();
    m_bSampleDue = FALSE;
}

void CBaseRenderer::ClearPendingSample()
{
    CancelSampleAdvise();
    if (m_pMediaSample) {
        m_pMediaSample->Release();
        m_pMediaSample = nullptr;
    }
    // A thread waiting for the sample finds it gone.
    m_ThreadSignal.Set();
    UpdatePauseComplete();
}

void CBaseRenderer::StopStreaming()
{
    if (m_bStreaming) {
        m_bStreaming = FALSE;
        OnStopStreaming();
    }
}

void CBaseRenderer::UpdatePauseComplete()
{
    if (m_State != State_Paused || IsPauseComplete()) {
        m_evComplete.Set();
    } else {
        m_evComplete.Reset();
    }
}

BOOL CBaseRenderer::IsPauseComplete()
{
    return !m_pInputPin || !m_pInputPin->IsConnected() || m_pMediaSample || m_bEOS;
}

void CBaseRenderer::ScheduleEndOfStream()
{
    if (m_hEOSWait) {
        return;
    }
    if (!m_pClock || !m_bHaveLastStop) {
        SendEndOfStream();
        return;
    }
    REFERENCE_TIME now = 0;
    if (SUCCEEDED(m_pClock->GetTime(&now)) && now >= m_tStart + m_tLastStop) {
        SendEndOfStream();
        return;
    }
    m_EOSEvent.Reset();
    DWORD_PTR dwAdvise = 0;
    if (FAILED(m_pClock->AdviseTime(m_tStart, m_tLastStop, AdviseTarget(m_EOSEvent), &dwAdvise))) {
        SendEndOfStream();
        return;
    }
    m_bEOSAdvised = TRUE;
    m_dwEOSAdvise = dwAdvise;
    // The platform's thread pool waits for the advise: the filter starts
    // no thread of its own.
    if (!RegisterWaitForSingleObject(&m_hEOSWait, m_EOSEvent, EndOfStreamDue, this, INFINITE,
                                     WT_EXECUTEONLYONCE)) {
        m_hEOSWait = nullptr;
        m_pClock->Unadvise(dwAdvise);
        m_bEOSAdvised = FALSE;
        SendEndOfStream();
    }
}

void CBaseRenderer::SendEndOfStream()
{
    m_bEOSDelivered = TRUE;
    NotifyEvent(EC_COMPLETE, S_OK, 0);
}

void CBaseRenderer::ResetEndOfStream()
{
    m_bEOS = FALSE;
    m_bEOSDelivered = FALSE;
    m_bHaveLastStop = FALSE;
    UpdatePauseComplete();
}

void CBaseRenderer::CancelEndOfStream()
{
    HANDLE hWait = nullptr;
    {
        CAutoLock lockRenderer(&m_RendererLock);
        if (m_bEOSAdvised) {
            m_pClock->Unadvise(m_dwEOSAdvise);
            m_bEOSAdvised = FALSE;
        }
        hWait = m_hEOSWait;
        m_hEOSWait = nullptr;
    }
    if (!hWait) {
        return;
    }
    // Returns once a callback in progress is over; the callback takes only
    // m_RendererLock, which this thread has let go.
    UnregisterWaitEx(hWait, INVALID_HANDLE_VALUE);
}

void CALLBACK CBaseRenderer::EndOfStreamDue(PVOID pParameter, BOOLEAN)
{
    CBaseRenderer* pRenderer = static_cast<CBaseRenderer*>(pParameter);
    CAutoLock lockRenderer(&pRenderer->m_RendererLock);
    // Called off, or the stream reset, while the pool was calling.
    if (!pRenderer->m_bEOSAdvised || !pRenderer->m_bEOS || pRenderer->m_bEOSDelivered ||
        pRenderer->m_State != State_Running) {
        return;
    }
    pRenderer->m_bEOSAdvised = FALSE;
    pRenderer->SendEndOfStream();
}
