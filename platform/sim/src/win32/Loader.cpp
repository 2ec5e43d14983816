// Module entry points inside the loader lock. The platform calls a DLL's
// DllMain for its attach and detach with the process's loader lock held,
// and a detach that waits for another thread to leave, or releases an
// object whose release does, hangs there: the leaving thread needs the same
// lock ("Dynamic-Link Library Best Practices", Win32 documentation; the
// release of a graph manager inside a FreeLibrary detach, measured under
// Wine 8.0).
#include "win32/Loader.h"

#include <condition_variable>
#include <mutex>

#include "runtime/Record.h"
#include "simctl.h"

namespace sim {
namespace {

std::recursive_mutex& LoaderLock()
{
    static std::recursive_mutex* s_pLock = new std::recursive_mutex; // outlives static destructors
    return *s_pLock;
}

thread_local int t_nLoaderDepth = 0;
LONG g_lFaults = 0;

// Threads inside an entry point, for the threads that end meanwhile.
struct LoaderWaiters {
    std::mutex mutex;
    std::condition_variable changed;
    int nInside = 0;
    int nWaitingForThreads = 0; // of those, blocked waiting for a thread to end
};

LoaderWaiters& Waiters()
{
    static LoaderWaiters* s_pWaiters = new LoaderWaiters; // outlives static destructors
    return *s_pWaiters;
}

} // namespace

bool HoldsLoaderLock()
{
    return t_nLoaderDepth > 0;
}

void ReportLoaderLockFault(const char* pWhat)
{
    __atomic_add_fetch(&g_lFaults, 1, __ATOMIC_ACQ_REL);
    Record("loader lock fault: %s", pWhat);
}

void BeginLoaderLockThreadWait()
{
    std::lock_guard<std::mutex> lock(Waiters().mutex);
    ++Waiters().nWaitingForThreads;
    Waiters().changed.notify_all();
}

void EndLoaderLockThreadWait()
{
    std::lock_guard<std::mutex> lock(Waiters().mutex);
    --Waiters().nWaitingForThreads;
}

// A thread's exit runs the modules' thread detach notifications, inside the
// loader lock ("Dynamic-Link Library Best Practices", Win32 documentation).
void PassLoaderAtThreadEnd()
{
    if (HoldsLoaderLock()) {
        return;
    }
    LoaderWaiters& waiters = Waiters();
    std::unique_lock<std::mutex> lock(waiters.mutex);
    waiters.changed.wait(lock,
                         [&] { return waiters.nInside == 0 || waiters.nWaitingForThreads > 0; });
}

} // namespace sim

SIMAPI BOOL SimCallEntryPoint(BOOL(WINAPI* entry)(HINSTANCE, DWORD, LPVOID), DWORD reason)
{
    if (!entry) {
        return FALSE;
    }
    std::lock_guard<std::recursive_mutex> lock(sim::LoaderLock());
    if (++sim::t_nLoaderDepth == 1) {
        std::lock_guard<std::mutex> inside(sim::Waiters().mutex);
        ++sim::Waiters().nInside;
    }
    const BOOL bResult = entry(nullptr, reason, nullptr);
    if (--sim::t_nLoaderDepth == 0) {
        std::lock_guard<std::mutex> inside(sim::Waiters().mutex);
        --sim::Waiters().nInside;
        sim::Waiters().changed.notify_all();
    }
    return bResult;
}

SIMAPI LONG SimLoaderLockFaults(void)
{
    return __atomic_load_n(&sim::g_lFaults, __ATOMIC_ACQUIRE);
}
