// Events: manual-reset events stay signalled until reset; auto-reset events
// release one wait and reset themselves.
#include "win32/Waitable.h"

namespace sim {
namespace {

class CEvent : public CWaitable {
public:
    CEvent(bool bManualReset, bool bSignalled) : m_bManualReset(bManualReset), m_bSignalled(bSignalled) {}

    bool IsSignalled() const override { return m_bSignalled; }

    void Acquire() override
    {
        if (!m_bManualReset) {
            m_bSignalled = false;
        }
    }

    void Set(bool bSignalled)
    {
        // An event already signalled wakes nobody new: its waiters, if any,
        // were woken when it became so.
        if (bSignalled && !m_bSignalled) {
            m_bSignalled = true;
            WakeWaiters();
            return;
        }
        m_bSignalled = bSignalled;
    }

private:
    const bool m_bManualReset;
    bool m_bSignalled; // guarded by WaitLock
};

BOOL ChangeEvent(HANDLE event, bool bSignalled)
{
    std::shared_ptr<CEvent> pEvent = LookupHandleOf<CEvent>(event);
    if (!pEvent) {
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(WaitLock());
    pEvent->Set(bSignalled);
    return TRUE;
}

} // namespace
} // namespace sim

SIMAPI HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR)
{
    return sim::InsertHandle(std::make_shared<sim::CEvent>(manualReset != FALSE, initialState != FALSE));
}

SIMAPI BOOL SetEvent(HANDLE event)
{
    return sim::ChangeEvent(event, true);
}

SIMAPI BOOL ResetEvent(HANDLE event)
{
    return sim::ChangeEvent(event, false);
}
