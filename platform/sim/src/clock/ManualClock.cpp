// A reference clock that tests move by hand, so that sample scheduling can
// be checked without real time passing.
#include "clock/ReferenceClockBase.h"
#include "simctl.h"

namespace sim {
namespace {

// Its time moves only when set, so its thread sleeps until woken.
const std::chrono::hours kUntilWoken(1);

class CManualClock : public CReferenceClockBase {
public:
    explicit CManualClock(REFERENCE_TIME rtStart) : m_rtNow(rtStart) {}
    ~CManualClock() override { StopWorker(); }

    // Returns once the clock's thread has signalled what the new time makes
    // due, so that a test knows what has fired.
    void Set(REFERENCE_TIME rtNow)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (rtNow > m_rtNow) {
            m_rtNow = rtNow;
        }
        FireDueOnWorker(lock);
    }

protected:
    REFERENCE_TIME Now() override { return m_rtNow; }

    std::chrono::steady_clock::duration SleepBefore(REFERENCE_TIME) override { return kUntilWoken; }

private:
    REFERENCE_TIME m_rtNow; // guarded by m_mutex
};

} // namespace
} // namespace sim

SIMAPI IReferenceClock* SimCreateManualClock(REFERENCE_TIME start)
{
    return new (std::nothrow) sim::CManualClock(start);
}

SIMAPI void SimManualClockSet(IReferenceClock* clock, REFERENCE_TIME now)
{
    if (auto* pClock = dynamic_cast<sim::CManualClock*>(clock)) {
        pClock->Set(now);
    }
}
