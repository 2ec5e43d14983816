// Critical sections: re-entrant locks over recursive pthread mutexes.
#include <atomic>

#include "simctl.h"

namespace {

// Threads inside EnterCriticalSection waiting for another thread to leave.
std::atomic<LONG> g_lBlockedEntries{0};

} // namespace

SIMAPI void InitializeCriticalSection(LPCRITICAL_SECTION cs)
{
    if (!cs) {
        return;
    }
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    // Lets the owning thread enter again without blocking itself; each entry then needs its own
    // leave.
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&cs->mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

SIMAPI void DeleteCriticalSection(LPCRITICAL_SECTION cs)
{
    if (cs) {
        pthread_mutex_destroy(&cs->mutex);
    }
}

SIMAPI void EnterCriticalSection(LPCRITICAL_SECTION cs)
{
    // Trying first keeps free and re-entrant entries out of the count, since the try succeeds for
    // the owner too.
    if (!cs || pthread_mutex_trylock(&cs->mutex) == 0) {
        return;
    }
    // Raised before blocking, so that another thread can see this one waiting.
    ++g_lBlockedEntries;
    pthread_mutex_lock(&cs->mutex);
    --g_lBlockedEntries;
}

SIMAPI void LeaveCriticalSection(LPCRITICAL_SECTION cs)
{
    if (cs) {
        pthread_mutex_unlock(&cs->mutex);
    }
}

SIMAPI BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs)
{
    return cs && pthread_mutex_trylock(&cs->mutex) == 0 ? TRUE : FALSE;
}

// A momentary total over all critical sections, not one of them.
SIMAPI LONG SimBlockedLockEntries(void)
{
    return g_lBlockedEntries.load();
}
