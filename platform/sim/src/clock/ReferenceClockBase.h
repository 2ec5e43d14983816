// What every platform reference clock shares: GetTime that never goes back,
// and the advises that the clock's own thread fires as the clock reaches
// them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "com/LiveObject.h"
#include "simdshow.h"

namespace sim {

class CReferenceClockBase : public IReferenceClock, public CComObjectBase {
public:
    // Cookies as SimSetClockCookies chose them when the clock was made.
    CReferenceClockBase();
    ~CReferenceClockBase() override;

    SIM_IUNKNOWN_REFCOUNT

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP GetTime(REFERENCE_TIME* time) override;
    STDMETHODIMP AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT event,
                            DWORD_PTR* cookie) override;
    STDMETHODIMP AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME periodTime,
                                HSEMAPHORE semaphore, DWORD_PTR* cookie) override;
    STDMETHODIMP Unadvise(DWORD_PTR cookie) override;

protected:
    // The clock's own reading, in 100 ns units; with m_mutex held.
    virtual REFERENCE_TIME Now() = 0;

    // With m_mutex held: how long the clock's thread may sleep while the
    // earliest advise waits for `rtNext`.
    virtual std::chrono::steady_clock::duration SleepBefore(REFERENCE_TIME rtNext) = 0;

    // Ends the clock's thread. Each derived clock calls it first in its
    // destructor, since the thread reads Now.
    void StopWorker();

    // With `lock` held on m_mutex: has the clock's thread fire whatever is
    // due now, and returns once it has.
    void FireDueOnWorker(std::unique_lock<std::mutex>& lock);

    std::mutex m_mutex; // guards the advises, the last time read and the thread's state

private:
    struct Advise {
        DWORD_PTR dwCookie;
        REFERENCE_TIME rtDue;
        REFERENCE_TIME rtPeriod; // 0 for a one-shot advise
        HANDLE hSignal;          // an event, or a semaphore for a periodic advise
    };

    HRESULT AddAdvise(REFERENCE_TIME rtDue, REFERENCE_TIME rtPeriod, HANDLE hSignal, DWORD_PTR* pCookie);

    // With m_mutex held: the cookie of a new advise, and the cookie of one
    // that has ended (fired once, or cancelled).
    DWORD_PTR NewCookie();
    void EndCookie(DWORD_PTR dwCookie);

    // With m_mutex held: wakes the clock's thread, starting it the first time.
    void WakeWorker();
    void RunWorker();

    // With m_mutex held: signals every advise due at `rtNow`. One-shot
    // advises end; periodic ones release their semaphore once per period
    // passed and move on.
    void FireDue(REFERENCE_TIME rtNow);

    // With m_mutex held: the earliest time an advise waits for.
    bool NextDue(REFERENCE_TIME* pTime) const;

    std::vector<Advise> m_advises;
    const bool m_bReuseCookies;
    DWORD_PTR m_dwNextCookie = 1;
    std::vector<DWORD_PTR> m_freeCookies; // ended cookies, the latest last
    REFERENCE_TIME m_rtLastTime = 0;

    std::thread m_worker;
    std::condition_variable m_cvWorker; // wakes the clock's thread
    std::condition_variable m_cvFired;  // tells FireDueOnWorker the thread has fired
    bool m_bStopping = false;
    unsigned long long m_nWakes = 0;       // wakes asked of the thread
    unsigned long long m_nWakesServed = 0; // wakes after which it has fired what was due
};

} // namespace sim
