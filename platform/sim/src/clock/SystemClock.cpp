// The system reference clock: real, monotonic time in 100 ns units, with a
// worker thread that signals advises as they fall due. The worker starts with
// the first advise and ends when the clock is destroyed.
#include <chrono>
#include <condition_variable>
#include <thread>

#include "clock/ReferenceClockBase.h"
#include "com/ClassRegistry.h"

namespace sim {
namespace {

typedef std::chrono::duration<REFERENCE_TIME, std::ratio<1, 10000000>> ReferenceDuration;

// The longest the worker sleeps at a stretch, so that far-off times never
// overflow the wait.
const std::chrono::seconds kLongestWait(1);

class CSystemClock : public CReferenceClockBase {
public:
    ~CSystemClock() override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bStopping = true;
            m_workerWake.notify_one();
        }
        if (m_worker.joinable()) {
            m_worker.join();
        }
    }

protected:
    REFERENCE_TIME Now() override
    {
        auto now = std::chrono::steady_clock::now().time_since_epoch();
        return std::chrono::duration_cast<ReferenceDuration>(now).count();
    }

    void OnAdvisesChanged() override
    {
        if (!m_worker.joinable()) {
            m_worker = std::thread([this] { RunWorker(); });
        }
        m_workerWake.notify_one();
    }

private:
    void RunWorker()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_bStopping) {
            FireDue(Now());
            REFERENCE_TIME rtNext;
            if (!NextDue(&rtNext)) {
                // Nothing to signal until someone advises or the clock goes away.
                m_workerWake.wait(lock);
                continue;
            }
            auto wait = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                ReferenceDuration(rtNext - Now()));
            // Until the earliest advise falls due, or the advises change.
            m_workerWake.wait_for(lock, wait < kLongestWait ? wait : kLongestWait);
        }
    }

    std::condition_variable m_workerWake; // with m_mutex
    bool m_bStopping = false;            // guarded by m_mutex
    std::thread m_worker;
};

HRESULT CreateSystemClock(IUnknown*, REFIID riid, void** ppv)
{
    return QueryNewObject(new (std::nothrow) CSystemClock, riid, ppv);
}

const ClassRegistrar s_registrar(CLSID_SystemClock, "SystemClock", CreateSystemClock);

} // namespace
} // namespace sim
