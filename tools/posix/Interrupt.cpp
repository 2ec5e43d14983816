#include "../Interrupt.h"

#include <signal.h>

#include <atomic>

namespace {

// Lock-free, so the signal handler may set it.
std::atomic<bool> g_interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

void OnInterrupt(int)
{
    g_interrupted = true;
}

} // namespace

// SA_RESETHAND puts the default action back for the second SIGINT; no
// SA_RESTART, so that a sleep the signal cuts short ends early.
void CatchInterrupt()
{
    struct sigaction action = {};
    action.sa_handler = OnInterrupt;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
}

bool Interrupted()
{
    return g_interrupted;
}
