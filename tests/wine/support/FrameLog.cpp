/*
 * Keeps what one capture delivers in a form a second thread can wait on. OnFrame turns its integer
 * context back into a log and passes a record to Record, which judges the pixels, updates the
 * counters under m_cs and then sets m_hFrame. The getters copy single values under the same lock.
 * The waits treat the event only as a wake-up and decide by the locked state, since one auto-reset
 * signal may stand for several frames.
 */
#include "FrameLog.h"

#include "ContextTable.h"
#include "TestPatternCheck.h"
#include "tests/support/FrameNumberReader.h"

namespace {

double Milliseconds(LARGE_INTEGER from, LARGE_INTEGER to)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return double(to.QuadPart - from.QuadPart) * 1000.0 / double(frequency.QuadPart);
}

// Time left of a budget that began at `start`, for the next wait.
DWORD Remaining(DWORD start, DWORD milliseconds)
{
    // Unsigned subtraction stays right across the tick counter's wrap: from 0xFFFFFFF0 to 0x10 is
    // 32 ms. Without the clamp below, an overspent budget would wrap into a very long wait.
    const DWORD elapsed = GetTickCount() - start;
    return elapsed >= milliseconds ? 0 : milliseconds - elapsed;
}

} // namespace

FrameLog::FrameLog(int nTolerance) : FrameLog(nTolerance, nullptr) {}

// The tolerance of 0 has no effect here, because a non-null picture makes Record bypass
// LooksLikeTestPattern.
FrameLog::FrameLog(FramePicture& picture) : FrameLog(0, &picture) {}

FrameLog::FrameLog(int nTolerance, FramePicture* pPicture)
    : m_context(ContextTable::Add(this)),
      m_nTolerance(nTolerance),
      m_pPicture(pPicture),
      m_hFrame(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      m_nFrames(0),
      m_nBadFrames(0),
      m_nGeometryChanges(0),
      m_nUnnumberedFrames(0),
      m_last(),
      m_liLastArrival()
{
    InitializeCriticalSection(&m_cs);
}

FrameLog::~FrameLog()
{
    ContextTable::Remove(m_context);
    CloseHandle(m_hFrame);
    DeleteCriticalSection(&m_cs);
}

void DSCAPTURE_CALL FrameLog::OnFrame(unsigned char* pixels, int32_t size, int32_t width,
                                      int32_t height, int32_t deviceNumber, int32_t tag,
                                      int32_t context)
{
    FrameLog* pLog = static_cast<FrameLog*>(ContextTable::Find(context));
    if (!pLog) {
        return;
    }
    // The false and -1 are placeholders that Record overwrites; the thread id has to be taken on
    // the thread that runs the callback.
    FrameRecord record = {size, width, height, deviceNumber, tag, context, false, -1,
                          GetCurrentThreadId()};
    pLog->Record(pixels, record);
}

void FrameLog::Record(const unsigned char* pixels, const FrameRecord& recordIn)
{
    FrameRecord record = recordIn;
    // The pixels are examined before the lock is taken, so the test's thread is not held up in a
    // getter meanwhile.
    record.bPattern = m_pPicture
                          ? m_pPicture->Recognise(pixels, record.width, record.height)
                          : LooksLikeTestPattern(pixels, record.width, record.height, m_nTolerance);
    record.frameNumber = ReadFrameNumber(pixels, record.size, record.width, record.height);
    // The size must be exactly three bytes per pixel with no row padding: 320x240 needs 230400.
    const bool bGood = record.bPattern && record.size == record.width * record.height * 3;
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    EnterCriticalSection(&m_cs);
    // Before the first frame m_last is all zeros, so without the count test that frame would pass
    // for a geometry change.
    if (m_nFrames > 0 && (record.width != m_last.width || record.height != m_last.height)) {
        m_nGeometryChanges++;
    }
    m_nFrames++;
    if (!bGood) {
        m_nBadFrames++;
    }
    if (record.frameNumber < 0) {
        m_nUnnumberedFrames++;
    }
    m_last = record;
    m_liLastArrival = now;
    LeaveCriticalSection(&m_cs);
    // Set only after the counters are updated, so a waiter woken by this frame also finds it
    // counted.
    SetEvent(m_hFrame);
}

LONG FrameLog::Count() const
{
    EnterCriticalSection(&m_cs);
    const LONG n = m_nFrames;
    LeaveCriticalSection(&m_cs);
    return n;
}

FrameRecord FrameLog::Last() const
{
    EnterCriticalSection(&m_cs);
    const FrameRecord record = m_last;
    LeaveCriticalSection(&m_cs);
    return record;
}

LONG FrameLog::BadFrames() const
{
    EnterCriticalSection(&m_cs);
    const LONG n = m_nBadFrames;
    LeaveCriticalSection(&m_cs);
    return n;
}

LONG FrameLog::GeometryChanges() const
{
    EnterCriticalSection(&m_cs);
    const LONG n = m_nGeometryChanges;
    LeaveCriticalSection(&m_cs);
    return n;
}

LONG FrameLog::UnnumberedFrames() const
{
    EnterCriticalSection(&m_cs);
    const LONG n = m_nUnnumberedFrames;
    LeaveCriticalSection(&m_cs);
    return n;
}

bool FrameLog::WaitForMore(LONG nFrames, DWORD milliseconds)
{
    // The target is fixed once. A signal left over from an earlier frame merely costs one extra
    // turn of the loop.
    const LONG target = Count() + nFrames;
    const DWORD start = GetTickCount();
    while (Count() < target) {
        // Woken by each frame; gives up when the budget is spent.
        if (WaitForSingleObject(m_hFrame, Remaining(start, milliseconds)) != WAIT_OBJECT_0) {
            return Count() >= target;
        }
    }
    return true;
}

bool FrameLog::WaitForGeometry(int32_t width, int32_t height, DWORD milliseconds)
{
    const DWORD start = GetTickCount();
    for (;;) {
        const FrameRecord last = Last();
        // A frame already recorded in this geometry satisfies the wait at once; the count test
        // keeps the zeroed initial record from matching.
        if (Count() > 0 && last.width == width && last.height == height) {
            return true;
        }
        // Woken by each frame; gives up when the budget is spent.
        if (WaitForSingleObject(m_hFrame, Remaining(start, milliseconds)) != WAIT_OBJECT_0) {
            return false;
        }
    }
}

bool FrameLog::StaysQuiet(DWORD milliseconds)
{
    // Drops the signal of a frame that came earlier, which would otherwise end the wait
    // immediately.
    ResetEvent(m_hFrame);
    const LONG before = Count();
    // A frame in this time is the failure being looked for.
    WaitForSingleObject(m_hFrame, milliseconds);
    return Count() == before;
}

double FrameLog::MeasureInterval(LONG nFrames, DWORD milliseconds)
{
    // Timing starts at a frame's arrival, not at some point between frames.
    if (!WaitForMore(1, milliseconds)) {
        return -1.0;
    }
    // Count and arrival time are read under one lock so that both belong to the same frame.
    EnterCriticalSection(&m_cs);
    const LONG firstCount = m_nFrames;
    const LARGE_INTEGER first = m_liLastArrival;
    LeaveCriticalSection(&m_cs);
    const DWORD start = GetTickCount();
    while (Count() < firstCount + nFrames) {
        // Woken by each frame; gives up when the budget is spent.
        if (WaitForSingleObject(m_hFrame, Remaining(start, milliseconds)) != WAIT_OBJECT_0) {
            return -1.0;
        }
    }
    EnterCriticalSection(&m_cs);
    const LONG lastCount = m_nFrames;
    const LARGE_INTEGER last = m_liLastArrival;
    LeaveCriticalSection(&m_cs);
    // Divides by the frames that really came, which may exceed nFrames: from count 5 to 16 over
    // 363 ms gives 33 ms. nFrames must be at least 1, or the divisor can be zero.
    return Milliseconds(first, last) / (lastCount - firstCount);
}
