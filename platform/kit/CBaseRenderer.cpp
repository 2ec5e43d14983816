#include "CBaseRenderer.h"

#include <cstdint>
#include <new>

namespace {

HEVENT AdviseTarget(const CAMEvent& event)
{
    return reinterpret_cast<HEVENT>(static_cast<HANDLE>(event));
}

// A time on the clock: the filter's start plus a stream time, held at the
// ends of the range instead of overflowing.
REFERENCE_TIME ClockTime(REFERENCE_TIME tStart, REFERENCE_TIME tStream)
{
    REFERENCE_TIME tClock = 0;
    if (__builtin_add_overflow(tStart, tStream, &tClock)) {
        return tStream > 0 ? INT64_MAX : INT64_MIN;
    }
    return tClock;
}

} // namespace

CBaseRenderer::CBaseRenderer(REFCLSID RenderClass, LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr)
    : CBaseFilter(pName, pUnk, &m_InterfaceLock, RenderClass), m_pInputPin(nullptr),
      m_lStateChanges(0), m_pMediaSample(nullptr), m_dwAdvise(0), m_bHaveLastStop(FALSE),
      m_tLastStop(0), m_bEOS(FALSE), m_bEOSDelivered(FALSE), m_bEOSAdvised(FALSE),
      m_dwEOSAdvise(0), m_bStreaming(FALSE), m_hEOSWait(nullptr), m_RenderEvent(TRUE, phr),
      m_ThreadSignal(FALSE, phr),
      m_evComplete(TRUE, phr), m_EOSEvent(TRUE, phr), m_evEOSIdle(TRUE, phr)
{
    // Stopped is a complete state.
    m_evComplete.Set();
    m_evEOSIdle.Set();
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
        CAutoLock lockRenderer(&m_RendererLock);
        CancelEndOfStream();
        ClearPendingSample();
    }
    EndWaitForEndOfStream();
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
    BeginStateChange();
    {
        // A rendering in progress holds this lock, callback and all: the
        // stop goes on once it has finished, and no rendering starts after.
        CAutoLock lockInterface(&m_InterfaceLock);
        if (m_State != State_Stopped) {
            {
                CAutoLock lockRenderer(&m_RendererLock);
                m_State = State_Stopped;
                StopStreaming();
                ClearPendingSample();
                CancelEndOfStream();
                ResetEndOfStream();
                m_evComplete.Set();
            }
            if (m_pInputPin && m_pInputPin->IsConnected()) {
                // Clears a stream error and a flush, and decommits the allocator.
                m_pInputPin->Inactive();
            }
        }
    }
    EndStateChange();
    return S_OK;
}

STDMETHODIMP CBaseRenderer::Pause()
{
    BeginStateChange();
    HRESULT hr = S_OK;
    {
        CAutoLock lockInterface(&m_InterfaceLock);
        const FILTER_STATE oldState = m_State;
        if (oldState == State_Stopped && m_pInputPin && m_pInputPin->IsConnected()) {
            hr = m_pInputPin->Active();
        }
        if (SUCCEEDED(hr)) {
            BOOL bComplete = FALSE;
            {
                CAutoLock lockRenderer(&m_RendererLock);
                m_State = State_Paused;
                if (oldState == State_Running) {
                    // A sample waiting for its time waits again, for the
                    // next Run; its thread sees no advise to render it by.
                    // The end of stream stays pending; Run signals it.
                    StopStreaming();
                    CancelSampleAdvise();
                    CancelEndOfStream();
                }
                UpdatePauseComplete();
                bComplete = IsPauseComplete();
            }
            hr = bComplete ? S_OK : S_FALSE;
        }
    }
    EndStateChange();
    return hr;
}

STDMETHODIMP CBaseRenderer::Run(REFERENCE_TIME tStart)
{
    BeginStateChange();
    HRESULT hr = S_OK;
    {
        CAutoLock lockInterface(&m_InterfaceLock);
        if (m_State == State_Stopped) {
            hr = Pause();
        }
        const BOOL bConnected = m_pInputPin && m_pInputPin->IsConnected();
        if (SUCCEEDED(hr) && m_State != State_Running) {
            m_tStart = tStart;
            hr = bConnected ? m_pInputPin->Run(tStart) : S_OK;
        }
        if (SUCCEEDED(hr) && m_State != State_Running) {
            CAutoLock lockRenderer(&m_RendererLock);
            m_State = State_Running;
            m_evComplete.Set();
            if (!bConnected) {
                // Nothing will ever come: this renderer is complete at once.
                NotifyEvent(EC_COMPLETE, S_OK, 0);
            } else {
                m_bStreaming = TRUE;
                OnStartStreaming();
                ScheduleQueued();
            }
        }
        hr = SUCCEEDED(hr) ? S_OK : hr;
    }
    EndStateChange();
    return hr;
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
    CAutoLock lockRenderer(&m_RendererLock);
    // Advises belong to the clock that took them.
    CancelSampleAdvise();
    CancelEndOfStream();
    const HRESULT hr = CBaseFilter::SetSyncSource(pClock);
    if (m_State == State_Running) {
        ScheduleQueued();
    }
    return hr;
}

STDMETHODIMP CBaseRenderer::JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName)
{
    {
        CAutoLock lockRenderer(&m_RendererLock);
        CancelEndOfStream();
    }
    // The end of stream's callback may be telling the graph it is leaving;
    // nothing new is advised, so only that one call is waited for.
    m_evEOSIdle.Wait(INFINITE);
    return CBaseFilter::JoinFilterGraph(pGraph, pName);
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
    WaitForStateChange();
    BOOL bQueued = FALSE;
    const HRESULT hr = PrepareReceive(pMediaSample, &bQueued);
    if (!bQueued) {
        return hr;
    }
    for (;;) {
        if (WaitForRenderTime(pMediaSample) != S_OK) {
            return S_OK;
        }
        WaitForStateChange();
        PrepareRender();
        CAutoLock lockInterface(&m_InterfaceLock);
        CAutoLock lockRenderer(&m_RendererLock);
        // No lock was held since the sample fell due: Stop or a flush may
        // have released it, or a Pause put it back to waiting. A state
        // change asked for meanwhile goes first.
        if (m_pMediaSample != pMediaSample) {
            return S_OK;
        }
        if (m_lStateChanges == 0 && IsSampleDue()) {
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
    CAutoLock lockRenderer(&m_RendererLock);
    ClearPendingSample();
    CancelEndOfStream();
    ResetEndOfStream();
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

HRESULT CBaseRenderer::PrepareReceive(IMediaSample* pMediaSample, BOOL* pbQueued)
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
        tStop = tStart == INT64_MAX ? tStart : tStart + 1;
    }
    if (bTimed && tStop < tStart) {
        // A sample that ends before it starts has nothing to show.
        return S_OK;
    }
    m_pMediaSample = pMediaSample;
    m_pMediaSample->AddRef();
    m_bHaveLastStop = bTimed;
    m_tLastStop = tStop;
    if (m_State == State_Paused) {
        OnReceiveFirstSample(pMediaSample);
        UpdatePauseComplete();
    } else if (ScheduleSample() != S_OK) {
        // This thread is the one that would wait for it: nobody to wake.
        ReleaseSample();
        return S_OK;
    }
    *pbQueued = TRUE;
    return S_OK;
}

HRESULT CBaseRenderer::WaitForRenderTime(IMediaSample* pMediaSample)
{
    for (;;) {
        {
            CAutoLock lockRenderer(&m_RendererLock);
            if (m_pMediaSample != pMediaSample) {
                return S_FALSE;
            }
            if (IsSampleDue()) {
                return S_OK;
            }
        }
        OnWaitStart();
        // Until the clock reaches the sample's time, or Run, Stop, a flush
        // or a change of clock asks this thread to look again.
        const HANDLE ahWait[2] = {m_ThreadSignal, m_RenderEvent};
        const DWORD dwWait = WaitForMultipleObjects(2, ahWait, FALSE, INFINITE);
        OnWaitEnd();
        if (dwWait != WAIT_OBJECT_0 && dwWait != WAIT_OBJECT_0 + 1) {
            // The events are unusable: waiting again would spin.
            CAutoLock lockRenderer(&m_RendererLock);
            if (m_pMediaSample == pMediaSample) {
                ReleaseSample();
            }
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
    // The rendering thread lets go of its own sample: nobody waits for it.
    ReleaseSample();
    // An end of stream that came while the sample waited.
    if (m_bEOS && !m_bEOSDelivered) {
        ScheduleEndOfStream();
    }
}

void CBaseRenderer::BeginStateChange()
{
    m_StateChangeLock.Lock();
    m_lStateChanges++;
}

void CBaseRenderer::EndStateChange()
{
    m_lStateChanges--;
    m_StateChangeLock.Unlock();
}

void CBaseRenderer::WaitForStateChange()
{
    if (m_lStateChanges != 0) {
        CAutoLock lockStateChange(&m_StateChangeLock);
    }
}

HRESULT CBaseRenderer::ScheduleSample()
{
    REFERENCE_TIME tStart = 0;
    REFERENCE_TIME tStop = 0;
    const HRESULT hrTime = m_pMediaSample->GetTime(&tStart, &tStop);
    if (FAILED(hrTime) || !m_pClock) {
        return S_OK;
    }
    if (hrTime == VFW_S_NO_STOP_TIME) {
        tStop = tStart == INT64_MAX ? tStart : tStart + 1;
    }
    const HRESULT hrDraw = ShouldDrawSampleNow(m_pMediaSample, &tStart, &tStop);
    if (FAILED(hrDraw)) {
        return S_FALSE;
    }
    if (hrDraw == S_OK) {
        return S_OK;
    }
    // A sample whose time has come needs no advise. One the clock might
    // refuse (at or before its time 0, or past the end of time) is asked
    // all the same, so that the clock decides.
    const REFERENCE_TIME tDue = ClockTime(m_tStart, tStart);
    REFERENCE_TIME tNow = 0;
    if (tDue > 0 && SUCCEEDED(m_pClock->GetTime(&tNow)) && tNow >= tDue) {
        return S_OK;
    }
    DWORD_PTR dwAdvise = 0;
    if (FAILED(m_pClock->AdviseTime(m_tStart, tStart, AdviseTarget(m_RenderEvent), &dwAdvise))) {
        return S_FALSE;
    }
    m_dwAdvise = dwAdvise;
    return S_OK;
}

BOOL CBaseRenderer::IsSampleDue()
{
    return m_State == State_Running && m_pMediaSample && (!m_dwAdvise || m_RenderEvent.Check());
}

void CBaseRenderer::ScheduleQueued()
{
    if (m_pMediaSample) {
        if (ScheduleSample() != S_OK) {
            ClearPendingSample();
            return;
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
    if (!m_dwAdvise) {
        return;
    }
    // Only an advise still pending is cancelled. One that has fired is
    // over, and the platform's clocks hand its cookie to the next advise
    // asked of them, perhaps another filter's, which a late Unadvise would
    // cancel instead. (The clock may still fire between the test and the
    // call; the clock's interface leaves that window to every filter.) A
    // signal already given is taken back.
    if (!m_RenderEvent.Check()) {
        m_pClock->Unadvise(m_dwAdvise);
    }
    m_dwAdvise = 0;
    m_RenderEvent.Reset();
}

void CBaseRenderer::ClearPendingSample()
{
    if (!m_pMediaSample) {
        return;
    }
    ReleaseSample();
    // The thread waiting for the sample finds it gone.
    m_ThreadSignal.Set();
    UpdatePauseComplete();
}

void CBaseRenderer::ReleaseSample()
{
    CancelSampleAdvise();
    m_pMediaSample->Release();
    m_pMediaSample = nullptr;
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
    if (m_State != State_Paused) {
        return;
    }
    if (IsPauseComplete()) {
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
    if (m_bEOSAdvised) {
        return;
    }
    if (!m_pClock || !m_bHaveLastStop) {
        SendEndOfStream();
        return;
    }
    REFERENCE_TIME now = 0;
    if (SUCCEEDED(m_pClock->GetTime(&now)) && now >= ClockTime(m_tStart, m_tLastStop)) {
        SendEndOfStream();
        return;
    }
    // The platform's thread pool waits for the advise: the filter starts
    // no thread of its own. The wait is made once and kept until the
    // filter goes; its callback runs on the pool's wait thread itself, so
    // it never needs a thread to be started, and the wait thread looks at
    // the event again only after the callback has reset it.
    if (!m_hEOSWait &&
        !RegisterWaitForSingleObject(&m_hEOSWait, m_EOSEvent, EndOfStreamDue, this, INFINITE,
                                     WT_EXECUTEINWAITTHREAD)) {
        m_hEOSWait = nullptr;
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
    if (!m_bEOSAdvised) {
        return;
    }
    // As for a sample's advise, only a pending one is cancelled: a fired
    // one left its signal on the manual event, which the callback resets.
    if (!m_EOSEvent.Check()) {
        m_pClock->Unadvise(m_dwEOSAdvise);
    }
    m_bEOSAdvised = FALSE;
    m_EOSEvent.Reset();
}

void CBaseRenderer::EndWaitForEndOfStream()
{
    if (!m_hEOSWait) {
        return;
    }
    // Returns once a callback in progress is over; nothing is advised any
    // more, so it can only be on its way out.
    UnregisterWaitEx(m_hEOSWait, INVALID_HANDLE_VALUE);
    m_hEOSWait = nullptr;
}

// The clock reached the last stop time. The callback decides under
// m_RendererLock and tells the graph after letting it go, so it cannot
// deadlock with a thread that cancels the end of stream:
// - It runs on the pool's wait thread, which exists since the wait was
//   made: no thread has to start for it, which inside the loader lock (a
//   library's detach) could not.
// - It holds none of the filter's locks while it calls the graph, and a
//   cancel (Stop, Pause, a flush, a change of clock) only takes
//   m_RendererLock and never waits for it, whatever lock of the graph's
//   that thread holds. An EC_COMPLETE decided while running can therefore
//   reach the graph just after a Stop has returned.
// - Its one call into the graph is IMediaEventSink::Notify, which the
//   platform takes from streaming threads holding their filters' locks
//   while the graph changes state; only leaving the graph, and the
//   filter's end, wait for it (the graph's pointer is not the filter's).
void CALLBACK CBaseRenderer::EndOfStreamDue(PVOID pParameter, BOOLEAN)
{
    CBaseRenderer* pRenderer = static_cast<CBaseRenderer*>(pParameter);
    {
        CAutoLock lockRenderer(&pRenderer->m_RendererLock);
        // The wait stays: it must not see this signal again.
        pRenderer->m_EOSEvent.Reset();
        // Called off, or the stream reset, before the pool called.
        if (!pRenderer->m_bEOSAdvised) {
            return;
        }
        // The signal of an advise let go before this one was asked.
        REFERENCE_TIME now = 0;
        if (pRenderer->m_pClock && SUCCEEDED(pRenderer->m_pClock->GetTime(&now)) &&
            now < ClockTime(pRenderer->m_tStart, pRenderer->m_tLastStop)) {
            return;
        }
        pRenderer->m_bEOSAdvised = FALSE;
        if (!pRenderer->m_bEOS || pRenderer->m_bEOSDelivered ||
            pRenderer->m_State != State_Running) {
            return;
        }
        pRenderer->m_bEOSDelivered = TRUE;
        pRenderer->m_evEOSIdle.Reset();
    }
    pRenderer->NotifyEvent(EC_COMPLETE, S_OK, 0);
    pRenderer->m_evEOSIdle.Set();
}
