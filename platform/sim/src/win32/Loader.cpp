// Module entry points inside the loader lock. The platform calls a DLL's
// DllMain for its attach and detach with the process's loader lock held,
// and a detach that waits for another thread to leave, or releases an
// object whose release does, hangs there: the leaving thread needs the same
// lock ("Dynamic-Link Library Best Practices", Win32 documentation; the
// release of a graph manager inside a FreeLibrary detach, measured under
// Wine 8.0).
#include "win32/Loader.h"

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

} // namespace sim

SIMAPI BOOL SimCallEntryPoint(BOOL(WINAPI* entry)(HINSTANCE, DWORD, LPVOID), DWORD reason)
{
    if (!entry) {
        return FALSE;
    }
    std::lock_guard<std::recursive_mutex> lock(sim::LoaderLock());
    ++sim::t_nLoaderDepth;
    const BOOL bResult = entry(nullptr, reason, nullptr);
    --sim::t_nLoaderDepth;
    return bResult;
}

SIMAPI LONG SimLoaderLockFaults(void)
{
    return __atomic_load_n(&sim::g_lFaults, __ATOMIC_ACQUIRE);
}
