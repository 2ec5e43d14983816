// Sleeping, the millisecond tick count and the performance counter.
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
        // The nanosecond part must stay below one second: 1500 milliseconds become 1 second and
        // 500,000,000 nanoseconds.
        timespec duration{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000};
        // A signal can end the sleep early; nanosleep then writes back the time left, so the retry
        // sleeps just the rest.
        while (nanosleep(&duration, &duration) != 0 && errno == EINTR) {
        }
    } while (milliseconds == INFINITE);
}

SIMAPI DWORD timeGetTime(void)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The cast wraps to 0 after about 49.7 days, so intervals need unsigned subtraction.
    return static_cast<DWORD>(static_cast<uint64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000);
}

SIMAPI BOOL QueryPerformanceCounter(LARGE_INTEGER* count)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    count->QuadPart = static_cast<LONGLONG>(now.tv_sec) * 10000000 + now.tv_nsec / 100;
    return TRUE;
}

SIMAPI BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency)
{
    frequency->QuadPart = 10000000;
    return TRUE;
}
