#include "VirtualCameraStream.h"

#include "VirtualCamera.h"

namespace {

// A frame time in whole milliseconds for the timer, never zero so that the
// thread always sleeps between frames.
DWORD IntervalMilliseconds(REFERENCE_TIME interval)
{
    const REFERENCE_TIME ms = interval / 10000;
    if (ms < 1) {
        return 1;
    }
    return ms > 100000 ? 100000 : static_cast<DWORD>(ms);
}

} // namespace

CVirtualCameraStream::CVirtualCameraStream(CVirtualCamera* pFilter)
    : m_pFilter(pFilter), m_hrEvents(S_OK), m_evStop(TRUE, &m_hrEvents), m_evRun(TRUE, &m_hrEvents),
      m_evEntered(TRUE, &m_hrEvents), m_evLeft(TRUE, &m_hrEvents), m_evAdvise(FALSE, &m_hrEvents),
      m_bStarted(false), m_hThread(nullptr), m_tStart(0), m_pClock(nullptr)
{
}

CVirtualCameraStream::~CVirtualCameraStream()
{
    Stop();
}

bool CVirtualCameraStream::IsUsable() const
{
    return SUCCEEDED(m_hrEvents);
}

HRESULT CVirtualCameraStream::Start()
{
    CAutoLock lock(&m_csControl);
    if (m_bStarted) {
        return S_OK;
    }
    if (!IsUsable()) {
        return E_OUTOFMEMORY;
    }
    m_evStop.Reset();
    m_evRun.Reset();
    m_evEntered.Reset();
    m_evLeft.Reset();
    DWORD threadId = 0;
    HANDLE hThread = CreateThread(nullptr, 0, ThreadProc, this, 0, &threadId);
    if (!hThread) {
        return E_OUTOFMEMORY;
    }
    if (m_pFilter->Config().nStreamThread == VCAM_THREAD_JOINED) {
        m_hThread = hThread;
    } else {
        // The thread returns by itself; nothing ever waits for its exit.
        CloseHandle(hThread);
    }
    // Until the thread has passed the platform's loader and its start hook,
    // so that a Stop inside the loader lock never waits on a thread that
    // cannot begin.
    m_evEntered.Wait(INFINITE);
    m_bStarted = true;
    return S_OK;
}

void CVirtualCameraStream::Run(REFERENCE_TIME tStart, IReferenceClock* pClock)
{
    {
        CAutoLock lock(&m_csStream);
        m_tStart = tStart;
        if (pClock) {
            pClock->AddRef();
        }
        if (m_pClock) {
            m_pClock->Release();
        }
        m_pClock = pClock;
    }
    m_evRun.Set();
}

void CVirtualCameraStream::Pause()
{
    m_evRun.Reset();
}

void CVirtualCameraStream::Stop()
{
    CAutoLock lock(&m_csControl);
    if (!m_bStarted) {
        return;
    }
    m_evStop.Set();
    // The loop ends at its next wait; a delivery in progress finishes first,
    // which the graph guarantees by stopping the filters downstream first.
    if (m_hThread) {
        // As the SDK's source base does when its pin goes inactive: the
        // worker is told to exit and waited for on its handle
        // (CAMThread::Close). Inside the loader lock this never returns on
        // the platform, since a thread's exit needs that lock.
        WaitForSingleObject(m_hThread, INFINITE);
        CloseHandle(m_hThread);
        m_hThread = nullptr;
    } else {
        m_evLeft.Wait(INFINITE);
    }
    m_bStarted = false;
    m_evRun.Reset();
    CAutoLock streamLock(&m_csStream);
    if (m_pClock) {
        m_pClock->Release();
        m_pClock = nullptr;
    }
}

DWORD WINAPI CVirtualCameraStream::ThreadProc(LPVOID pParameter)
{
    CVirtualCameraStream* pStream = static_cast<CVirtualCameraStream*>(pParameter);
    // A copy: the end hook runs when the filter may be gone.
    const VirtualCameraHooks hooks = pStream->m_pFilter->Config().hooks;
    if (hooks.pfnThreadStart) {
        hooks.pfnThreadStart(hooks.pContext);
    }
    pStream->m_evEntered.Set();
    pStream->Loop();
    if (hooks.pfnThreadEnd) {
        hooks.pfnThreadEnd(hooks.pContext);
    }
    return 0;
}

bool CVirtualCameraStream::IsStopping()
{
    return m_evStop.Check() != FALSE;
}

bool CVirtualCameraStream::IsRunning()
{
    return m_evRun.Check() != FALSE && !IsStopping();
}

REFERENCE_TIME CVirtualCameraStream::StartTime()
{
    CAutoLock lock(&m_csStream);
    return m_tStart;
}

void CVirtualCameraStream::Loop()
{
    ULONG frame = 0;
    for (;;) {
        const HANDLE ahWake[2] = {m_evStop, m_evRun};
        // Idle while paused: only a run or a stop moves the thread on.
        if (WaitForMultipleObjects(2, ahWake, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) {
            break;
        }
        IReferenceClock* pClock = nullptr;
        {
            CAutoLock lock(&m_csStream);
            pClock = m_pClock;
            if (pClock) {
                pClock->AddRef();
            }
        }
        bool bGone = false;
        if (pClock) {
            bGone = RunWithClock(pClock, &frame);
            pClock->Release();
        } else {
            bGone = RunWithTimer(&frame);
        }
        m_pFilter->DropPreparedFrames();
        // An unplugged camera's stream has ended: nothing more until the
        // filter stops.
        if (bGone) {
            WaitForSingleObject(m_evStop, INFINITE);
            break;
        }
    }
    // The last use of the filter's objects: once this is set the filter may
    // be destroyed, and the thread only returns.
    m_evLeft.Set();
}

bool CVirtualCameraStream::IsGone()
{
    if (!m_pFilter->IsUnplugged()) {
        return false;
    }
    m_pFilter->ReportDeviceLost();
    return true;
}

bool CVirtualCameraStream::RunWithClock(IReferenceClock* pClock, ULONG* pFrame)
{
    REFERENCE_TIME now = 0;
    if (FAILED(pClock->GetTime(&now))) {
        return RunWithTimer(pFrame);
    }
    // The first frame is captured when the stream starts, or at once when
    // it started already.
    const REFERENCE_TIME tStart = StartTime();
    REFERENCE_TIME due = now > tStart ? now : tStart;
    m_pFilter->RecordSchedule(due, *pFrame);
    while (IsRunning()) {
        // Only the first frame of a period can be due already: every later
        // one is set a frame time after the clock's present.
        if (due > now && !WaitForClock(pClock, due)) {
            return false;
        }
        if (!IsRunning()) {
            return false;
        }
        if (IsGone()) {
            return true;
        }
        pClock->GetTime(&now);
        // The sensor keeps its own pace: frames whose time passed while the
        // thread was held up (or the clock jumped ahead) are lost, not
        // delivered in a burst, and their numbers with them, as a device's
        // picture number counts every frame it captured, the dropped ones
        // too (the platform's KS_FRAME_INFO: PictureNumber, DropCount).
        const REFERENCE_TIME interval = m_pFilter->FrameInterval();
        if (interval > 0 && now - due >= interval) {
            const REFERENCE_TIME missed = (now - due) / interval;
            *pFrame += static_cast<ULONG>(missed);
            due += missed * interval;
            m_pFilter->RecordSchedule(due, *pFrame);
        }
        // Stamped with the time the frame was captured, its place in the
        // sensor's pace.
        const REFERENCE_TIME start = due - StartTime();
        // The frame's own format sets the time to the next one.
        due += m_pFilter->DeliverFrame((*pFrame)++, &start);
        m_pFilter->PrepareFrame(*pFrame);
    }
    return false;
}

bool CVirtualCameraStream::WaitForClock(IReferenceClock* pClock, REFERENCE_TIME due)
{
    m_evAdvise.Reset();
    DWORD_PTR cookie = 0;
    const HEVENT hEvent = reinterpret_cast<HEVENT>(static_cast<HANDLE>(m_evAdvise));
    if (FAILED(pClock->AdviseTime(due, 0, hEvent, &cookie))) {
        // Without an advise, still a frame time between frames: never a spin.
        const DWORD timeout = IntervalMilliseconds(m_pFilter->FrameInterval());
        return WaitForSingleObject(m_evStop, timeout) == WAIT_TIMEOUT;
    }
    const HANDLE ahWait[2] = {m_evStop, m_evAdvise};
    // Sleeps until the clock reaches the frame time or the filter stops.
    const DWORD wait = WaitForMultipleObjects(2, ahWait, FALSE, INFINITE);
    const bool bFired = wait == WAIT_OBJECT_0 + 1 || m_evAdvise.Check();
    // A fired advise is over, and the platform's clocks hand its cookie to
    // the next advise asked of them, perhaps another filter's: only one
    // still pending is cancelled.
    if (!bFired) {
        pClock->Unadvise(cookie);
    }
    return wait == WAIT_OBJECT_0 + 1;
}

bool CVirtualCameraStream::RunWithTimer(ULONG* pFrame)
{
    DWORD due = timeGetTime();
    while (IsRunning()) {
        DWORD now = timeGetTime();
        const DWORD remaining = static_cast<LONG>(due - now) > 0 ? due - now : 0;
        // Sleeps until the frame is due or the filter stops.
        if (WaitForSingleObject(m_evStop, remaining) != WAIT_TIMEOUT) {
            return false;
        }
        if (!IsRunning()) {
            return false;
        }
        if (IsGone()) {
            return true;
        }
        const DWORD delivered = IntervalMilliseconds(m_pFilter->DeliverFrame((*pFrame)++, nullptr));
        now = timeGetTime();
        due += delivered;
        if (static_cast<LONG>(due - now) <= 0) {
            due = now + delivered;
        }
        m_pFilter->PrepareFrame(*pFrame);
    }
    return false;
}
