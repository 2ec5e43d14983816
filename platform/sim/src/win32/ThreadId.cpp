// Per-thread ids: assigned on a thread's first call, stable afterwards.
#include "win32/ThreadId.h"

namespace sim {
namespace {

DWORD g_dwLastThreadId = 0;
thread_local DWORD t_dwThreadId = 0;

} // namespace

DWORD NewThreadId()
{
    // Multiples of 4, as the platform's ids are; 0 is never one.
    return __atomic_add_fetch(&g_dwLastThreadId, 1, __ATOMIC_RELAXED) * 4;
}

void AdoptThreadId(DWORD dwId)
{
    t_dwThreadId = dwId;
}

} // namespace sim

SIMAPI DWORD GetCurrentThreadId(void)
{
    if (sim::t_dwThreadId == 0) {
        sim::t_dwThreadId = sim::NewThreadId();
    }
    return sim::t_dwThreadId;
}
