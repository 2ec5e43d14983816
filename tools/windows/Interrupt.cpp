#include "../Interrupt.h"

#include <windows.h>

#include <atomic>

namespace {

std::atomic<bool> g_interrupted{false};

// On a thread of its own that the system starts for each event. FALSE
// hands the event on to the default handler, which ends the process: so
// does a second Ctrl-C, and closing the console.
BOOL WINAPI OnConsoleEvent(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
        return FALSE;
    }
    return !g_interrupted.exchange(true);
}

} // namespace

void CatchInterrupt()
{
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

bool Interrupted()
{
    return g_interrupted;
}
