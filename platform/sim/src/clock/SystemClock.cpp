// The system reference clock: real, monotonic time in 100 ns units.
#include <chrono>

#include "clock/ReferenceClockBase.h"
#include "com/ClassRegistry.h"

namespace sim {
namespace {

typedef std::chrono::duration<REFERENCE_TIME, std::ratio<1, 10000000>> ReferenceDuration;

// The longest the clock's thread sleeps at a stretch, so that far-off times
// never overflow the wait.
const std::chrono::seconds kLongestWait(1);

class CSystemClock : public CReferenceClockBase {
public:
    ~CSystemClock() override { StopWorker(); }

protected:
    REFERENCE_TIME Now() override
    {
        auto now = std::chrono::steady_clock::now().time_since_epoch();
        return std::chrono::duration_cast<ReferenceDuration>(now).count();
    }

    std::chrono::steady_clock::duration SleepBefore(REFERENCE_TIME rtNext) override
    {
        auto wait = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            ReferenceDuration(rtNext - Now()));
        return wait < kLongestWait ? wait : kLongestWait;
    }
};

HRESULT CreateSystemClock(IUnknown*, REFIID riid, void** ppv)
{
    return QueryNewObject(new (std::nothrow) CSystemClock, riid, ppv);
}

const ClassRegistrar s_registrar(CLSID_SystemClock, "SystemClock", CreateSystemClock);

} // namespace
} // namespace sim
