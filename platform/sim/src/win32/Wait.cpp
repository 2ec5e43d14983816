// Waits on one or several handles, for any or all of them, with a timeout.
#include <chrono>
#include <vector>

#include "simctl.h"
#include "win32/Loader.h"
#include "win32/Waitable.h"

namespace {

LONGLONG g_llWakeups = 0;  // guarded by WaitLock
LONG g_lBlockedWaits = 0;  // guarded by WaitLock

// With WaitLock held: takes what the wait asks for if it can be had now, and
// answers the wait's result, or WAIT_TIMEOUT when it must go on waiting.
DWORD TryTake(const std::vector<std::shared_ptr<sim::CWaitable>>& objects, bool bAll)
{
    if (!bAll) {
        for (size_t i = 0; i < objects.size(); ++i) {
            if (objects[i]->IsSignalled()) {
                objects[i]->Acquire();
                return WAIT_OBJECT_0 + static_cast<DWORD>(i);
            }
        }
        return WAIT_TIMEOUT;
    }
    for (const auto& pObject : objects) {
        if (!pObject->IsSignalled()) {
            return WAIT_TIMEOUT;
        }
    }
    for (const auto& pObject : objects) {
        pObject->Acquire();
    }
    return WAIT_OBJECT_0;
}

} // namespace

SIMAPI DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll,
                                    DWORD milliseconds)
{
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
        return WAIT_FAILED;
    }
    // The wait keeps its objects alive even if their handles are closed meanwhile.
    std::vector<std::shared_ptr<sim::CWaitable>> objects;
    for (DWORD i = 0; i < count; ++i) {
        objects.push_back(sim::LookupHandle(handles[i]));
        if (!objects.back()) {
            return WAIT_FAILED;
        }
    }

    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    std::unique_lock<std::mutex> lock(sim::WaitLock());
    DWORD dwResult = TryTake(objects, waitAll != FALSE);
    if (dwResult != WAIT_TIMEOUT || milliseconds == 0) {
        return dwResult;
    }
    // A thread ends only after its detach notification, which waits for the
    // loader lock ("Dynamic-Link Library Best Practices", Win32
    // documentation).
    bool bThreadWaitInLoaderLock = false;
    if (sim::HoldsLoaderLock()) {
        for (const auto& pObject : objects) {
            if (pObject->IsThread() && !pObject->IsSignalled()) {
                sim::ReportLoaderLockFault("a wait for a thread to end");
                bThreadWaitInLoaderLock = true;
                sim::BeginLoaderLockThreadWait();
                break;
            }
        }
    }
    sim::CWaitBlock block;
    for (const auto& pObject : objects) {
        pObject->AddWaiter(&block);
    }
    ++g_lBlockedWaits;
    for (;;) {
        // Only a signal of one of our own objects wakes us to test again.
        if (milliseconds == INFINITE) {
            block.cvWake.wait(lock);
        } else if (block.cvWake.wait_until(lock, deadline) == std::cv_status::timeout) {
            dwResult = TryTake(objects, waitAll != FALSE);
            break;
        }
        ++g_llWakeups;
        dwResult = TryTake(objects, waitAll != FALSE);
        if (dwResult != WAIT_TIMEOUT) {
            break;
        }
    }
    --g_lBlockedWaits;
    for (const auto& pObject : objects) {
        pObject->RemoveWaiter(&block);
    }
    if (bThreadWaitInLoaderLock) {
        sim::EndLoaderLockThreadWait();
    }
    return dwResult;
}

SIMAPI DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    return WaitForMultipleObjects(1, &handle, FALSE, milliseconds);
}

SIMAPI LONGLONG SimWaitWakeups(void)
{
    std::lock_guard<std::mutex> lock(sim::WaitLock());
    return g_llWakeups;
}

SIMAPI LONG SimBlockedWaits(void)
{
    std::lock_guard<std::mutex> lock(sim::WaitLock());
    return g_lBlockedWaits;
}
