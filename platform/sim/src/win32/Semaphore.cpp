// Semaphores: a count between zero and a maximum; each satisfied wait takes
// one.
#include "win32/Semaphore.h"

#include "win32/Waitable.h"

namespace sim {
namespace {

// Keeps a semaphore's count and wakes waits when it rises from zero. A wait tests IsSignalled and
// calls Acquire under one hold of WaitLock, so it takes only from a positive count. Both release
// functions look the handle up first, then call Room and Add under that lock: ReleaseSemaphore
// refuses a count that doesn't fit, ReleaseSemaphoreUpTo adds what does.
class CSemaphore : public CWaitable {
public:
    CSemaphore(LONG lInitial, LONG lMaximum) : m_lCount(lInitial), m_lMaximum(lMaximum) {}

    bool IsSignalled() const override { return m_lCount > 0; }
    void Acquire() override { --m_lCount; }

    LONG Count() const { return m_lCount; }
    LONG Room() const { return m_lMaximum - m_lCount; }
    // Doesn't check the maximum: callers bound lCount by Room under the same hold of WaitLock.
    void Add(LONG lCount)
    {
        const bool bWasSignalled = m_lCount > 0;
        m_lCount += lCount;
        // Waiters were already woken while the count stayed above zero.
        if (!bWasSignalled && m_lCount > 0) {
            WakeWaiters();
        }
    }

private:
    LONG m_lCount; // guarded by WaitLock
    const LONG m_lMaximum;
};

} // namespace

bool ReleaseSemaphoreUpTo(HANDLE semaphore, LONGLONG llCount)
{
    std::shared_ptr<CSemaphore> pSemaphore = LookupHandleOf<CSemaphore>(semaphore);
    if (!pSemaphore) {
        return false;
    }
    std::lock_guard<std::mutex> lock(WaitLock());
    LONG lRoom = pSemaphore->Room();
    // Compared as LONGLONG before narrowing, so a huge request isn't truncated. With maximum 5 and
    // count 3, a request for 4 adds 2.
    pSemaphore->Add(llCount < lRoom ? static_cast<LONG>(llCount) : lRoom);
    return true;
}

} // namespace sim

SIMAPI HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES, LONG initialCount, LONG maximumCount, LPCWSTR)
{
    if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
        return nullptr;
    }
    return sim::InsertHandle(std::make_shared<sim::CSemaphore>(initialCount, maximumCount));
}

SIMAPI BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LPLONG previousCount)
{
    std::shared_ptr<sim::CSemaphore> pSemaphore = sim::LookupHandleOf<sim::CSemaphore>(semaphore);
    if (!pSemaphore || releaseCount <= 0) {
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(sim::WaitLock());
    // A release past the maximum changes nothing and fails.
    if (releaseCount > pSemaphore->Room()) {
        return FALSE;
    }
    if (previousCount) {
        *previousCount = pSemaphore->Count();
    }
    // Comes after the count is reported, which must be the one before the release.
    pSemaphore->Add(releaseCount);
    return TRUE;
}
