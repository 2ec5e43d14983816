// What every platform reference clock shares: GetTime that never goes back,
// and the advises that fire as the clock reaches them.
#pragma once

#include <mutex>
#include <vector>

#include "com/LiveObject.h"
#include "simdshow.h"

namespace sim {

class CReferenceClockBase : public IReferenceClock, public CComObjectBase {
public:
    CReferenceClockBase() : CComObjectBase("ReferenceClock") {}

    SIM_IUNKNOWN_REFCOUNT

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP GetTime(REFERENCE_TIME* time) override;
    STDMETHODIMP AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT event,
                            DWORD_PTR* cookie) override;
    STDMETHODIMP AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME periodTime,
                                HSEMAPHORE semaphore, DWORD_PTR* cookie) override;
    STDMETHODIMP Unadvise(DWORD_PTR cookie) override;

protected:
    // The clock's own reading, in 100 ns units.
    virtual REFERENCE_TIME Now() = 0;

    // Told, with m_mutex held, that the earliest advise may have changed.
    virtual void OnAdvisesChanged() {}

    // With m_mutex held: signals every advise due at `rtNow`. One-shot
    // advises end; periodic ones release their semaphore once per period
    // passed and move on.
    void FireDue(REFERENCE_TIME rtNow);

    // With m_mutex held: the earliest time an advise waits for.
    bool NextDue(REFERENCE_TIME* pTime) const;

    std::mutex m_mutex; // guards the advises and the last time read

private:
    struct Advise {
        DWORD_PTR dwCookie;
        REFERENCE_TIME rtDue;
        REFERENCE_TIME rtPeriod; // 0 for a one-shot advise
        HANDLE hSignal;          // an event, or a semaphore for a periodic advise
    };

    HRESULT AddAdvise(REFERENCE_TIME rtDue, REFERENCE_TIME rtPeriod, HANDLE hSignal, DWORD_PTR* pCookie);

    std::vector<Advise> m_advises;
    DWORD_PTR m_dwNextCookie = 1;
    REFERENCE_TIME m_rtLastTime = 0;
};

} // namespace sim
