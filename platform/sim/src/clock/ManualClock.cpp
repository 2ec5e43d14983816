// A reference clock that tests move by hand, so that sample scheduling can
// be checked without real time passing.
#include "clock/ReferenceClockBase.h"
#include "simctl.h"

namespace sim {
namespace {

class CManualClock : public CReferenceClockBase {
public:
    explicit CManualClock(REFERENCE_TIME rtStart) : m_rtNow(rtStart) {}

    void Set(REFERENCE_TIME rtNow)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (rtNow > m_rtNow) {
            m_rtNow = rtNow;
        }
        FireDue(m_rtNow);
    }

protected:
    REFERENCE_TIME Now() override { return m_rtNow; }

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
