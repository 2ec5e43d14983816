// The table of open handles and the lock shared by all waitable objects.
#include "win32/Waitable.h"

#include <map>

#include "simctl.h"

namespace sim {
namespace {

// Maps numeric handles to shared waitable objects. InsertHandle stores a reference under a fresh
// number, LookupHandle hands out another, and RemoveHandle drops the table's own, so an object
// outlives its closed handle while a caller still holds it. The table's mutex guards the map and
// the counter; the objects' signal state and waiter lists rely on the separate WaitLock.
struct HandleTable {
    std::mutex mutex;
    std::map<uintptr_t, std::shared_ptr<CWaitable>> objects;
    // Starts at 1 so that no handle is null: the first is 4, the next 8.
    uintptr_t nNext = 1;
};

HandleTable& Handles()
{
    static HandleTable* s_pTable = new HandleTable; // outlives static destructors
    return *s_pTable;
}

} // namespace

std::mutex& WaitLock()
{
    static std::mutex* s_pLock = new std::mutex;
    return *s_pLock;
}

void CWaitable::RemoveWaiter(CWaitBlock* pBlock)
{
    for (auto it = m_apWaiters.begin(); it != m_apWaiters.end(); ++it) {
        if (*it == pBlock) {
            m_apWaiters.erase(it);
            return;
        }
    }
}

// Call with WaitLock held, after the state change: a woken wait tests its objects again under that
// lock.
void CWaitable::WakeWaiters()
{
    for (CWaitBlock* pBlock : m_apWaiters) {
        pBlock->cvWake.notify_one();
    }
}

HANDLE InsertHandle(std::shared_ptr<CWaitable> pObject)
{
    HandleTable& table = Handles();
    std::lock_guard<std::mutex> lock(table.mutex);
    // Multiples of 4, as the platform's handles are.
    uintptr_t nValue = table.nNext++ * 4;
    table.objects[nValue] = std::move(pObject);
    return reinterpret_cast<HANDLE>(nValue);
}

std::shared_ptr<CWaitable> LookupHandle(HANDLE handle)
{
    HandleTable& table = Handles();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.objects.find(reinterpret_cast<uintptr_t>(handle));
    return it == table.objects.end() ? nullptr : it->second;
}

bool RemoveHandle(HANDLE handle)
{
    std::shared_ptr<CWaitable> pObject; // destroyed outside the table's lock
    HandleTable& table = Handles();
    // Must stay declared after pObject: locals are destroyed in reverse, so the mutex is released
    // before the reference is dropped.
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.objects.find(reinterpret_cast<uintptr_t>(handle));
    if (it == table.objects.end()) {
        return false;
    }
    pObject = std::move(it->second);
    table.objects.erase(it);
    return true;
}

} // namespace sim

SIMAPI BOOL CloseHandle(HANDLE handle)
{
    return sim::RemoveHandle(handle) ? TRUE : FALSE;
}

SIMAPI LONG SimLiveHandles(void)
{
    sim::HandleTable& table = sim::Handles();
    std::lock_guard<std::mutex> lock(table.mutex);
    return static_cast<LONG>(table.objects.size());
}
