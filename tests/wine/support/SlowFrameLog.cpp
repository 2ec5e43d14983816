/*
 * Holds every frame callback open with a sleep, so that a test can act while one is running. The
 * static callback finds its object through the ContextTable index, then publishes a flag, a count
 * and an event for the test's thread.
 */
#include "SlowFrameLog.h"

#include "ContextTable.h"

SlowFrameLog::SlowFrameLog(DWORD dwCallbackMilliseconds)
    : m_context(ContextTable::Add(this)),
      m_dwCallbackMilliseconds(dwCallbackMilliseconds),
      m_hEntered(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      m_lInCallback(0),
      m_lCallbacks(0)
{
}

SlowFrameLog::~SlowFrameLog()
{
    // A callback already past its lookup still uses this object, so frames must have stopped by
    // now.
    ContextTable::Remove(m_context);
    CloseHandle(m_hEntered);
}

void DSCAPTURE_CALL SlowFrameLog::OnFrame(unsigned char*, int32_t, int32_t, int32_t, int32_t,
                                          int32_t, int32_t context)
{
    SlowFrameLog* pLog = static_cast<SlowFrameLog*>(ContextTable::Find(context));
    if (!pLog) {
        return;
    }
    InterlockedExchange(&pLog->m_lInCallback, 1);
    InterlockedIncrement(&pLog->m_lCallbacks);
    SetEvent(pLog->m_hEntered);
    // The slow client's work on the frame.
    Sleep(pLog->m_dwCallbackMilliseconds);
    InterlockedExchange(&pLog->m_lInCallback, 0);
}

bool SlowFrameLog::WaitForEntry(DWORD milliseconds)
{
    // Set by the next callback to begin.
    return WaitForSingleObject(m_hEntered, milliseconds) == WAIT_OBJECT_0;
}

bool SlowFrameLog::StaysQuiet(DWORD milliseconds)
{
    // Read before the reset, so a callback that begins between the two still changes the count.
    const LONG before = InterlockedCompareExchange(&m_lCallbacks, 0, 0);
    ResetEvent(m_hEntered);
    // A callback in this time is the failure being looked for.
    WaitForSingleObject(m_hEntered, milliseconds);
    return InterlockedCompareExchange(&m_lCallbacks, 0, 0) == before;
}
