// Sleeping and the millisecond tick count.
#include <cerrno>
#include <ctime>
#include <sched.h>

#include "simwin.h"

SIMAPI void Sleep(DWORD milliseconds)
{
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    // INFINITE is taken at its word, as the platform does.
    do {
        timespec duration{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000};
        while (nanosleep(&duration, &duration) != 0 && errno == EINTR) {
        }
    } while (milliseconds == INFINITE);
}

SIMAPI DWORD timeGetTime(void)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<DWORD>(static_cast<uint64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000);
}
