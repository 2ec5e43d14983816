// The virtual camera's streaming thread: started when the filter leaves the
// stopped state, producing frames only while the filter runs, paced by the
// filter's reference clock (or by its own timer without one).
//
// By default stopping waits for the thread to leave its delivery loop,
// signalled by an event that is the thread's last use of anything the
// filter owns; the thread then returns by itself and is never waited for.
// A source may be stopped in a context where waiting for a thread's exit
// would deadlock (a module detach on Windows). A camera configured as the
// SDK's source base builds them (VCAM_THREAD_JOINED) waits on the thread's
// handle instead, until the thread has exited.
#pragma once

#include "platform.h"

class CVirtualCamera;

class CVirtualCameraStream {
public:
    explicit CVirtualCameraStream(CVirtualCamera* pFilter);
    ~CVirtualCameraStream();

    CVirtualCameraStream(const CVirtualCameraStream&) = delete;
    CVirtualCameraStream& operator=(const CVirtualCameraStream&) = delete;

    // Whether the events could be made; the filter refuses to exist without.
    bool IsUsable() const;

    // Starts the thread, idle until Run; does nothing when it already runs.
    // Returns once the thread has begun: a thread's start goes through the
    // platform's loader, which a Stop inside the loader lock (a module
    // detach on Windows) must never wait for.
    HRESULT Start();
    // Frames from now on, with time stamps relative to `tStart` on `pClock`
    // (none without a clock).
    void Run(REFERENCE_TIME tStart, IReferenceClock* pClock);
    // No frames until the next Run; returns at once.
    void Pause();
    // Ends the delivery loop and waits until the thread has left it, or
    // until it has exited when joined.
    void Stop();

private:
    static DWORD WINAPI ThreadProc(LPVOID pParameter);
    // The delivery loop; once it returns the filter may be gone.
    void Loop();
    // One period of running; returns when paused or stopped, or true when
    // the camera has been unplugged, after reporting it.
    bool RunWithClock(IReferenceClock* pClock, ULONG* pFrame);
    bool RunWithTimer(ULONG* pFrame);
    // True once the camera has been unplugged; tells the graph then.
    bool IsGone();
    // Sleeps until `pClock` reaches `due`; false when the filter stops first.
    bool WaitForClock(IReferenceClock* pClock, REFERENCE_TIME due);
    bool IsStopping();
    bool IsRunning();
    REFERENCE_TIME StartTime();

    CVirtualCamera* const m_pFilter;
    HRESULT m_hrEvents;   // whether every event below could be made
    CAMEvent m_evStop;    // manual reset: set to end the delivery loop
    CAMEvent m_evRun;     // manual reset: set while the filter runs
    CAMEvent m_evEntered; // manual reset: set by the thread once its start is done
    CAMEvent m_evLeft;    // manual reset: set by the thread as it leaves the loop
    CAMEvent m_evAdvise;  // auto reset: the clock's advise for the next frame

    CCritSec m_csControl; // serialises Start and Stop; the thread never takes it
    bool m_bStarted;      // a thread is in (or entering) the delivery loop
    HANDLE m_hThread;     // joined: the thread's handle while started, else null

    CCritSec m_csStream; // guards the fields below, taken by the thread too
    REFERENCE_TIME m_tStart;
    IReferenceClock* m_pClock; // owns one reference while set
};
