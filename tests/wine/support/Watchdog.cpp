#include "Watchdog.h"

#include <cstdio>

// Exit code of a process ended by its watchdog.
const UINT kWatchdogExitCode = 99;

Watchdog::Watchdog(const char* pszStep, DWORD milliseconds)
    : m_pszStep(pszStep),
      m_dwMilliseconds(milliseconds),
      m_dwStart(GetTickCount()),
      m_hDone(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      m_hStarted(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      m_hThread(nullptr)
{
    m_hThread = CreateThread(nullptr, 0, ThreadProc, this, 0, nullptr);
    // A thread starts only once it has passed the loader; one that has not
    // yet started when a FreeLibrary takes the loader lock would watch
    // nothing.
    if (m_hThread) {
        WaitForSingleObject(m_hStarted, INFINITE);
    }
}

Watchdog::~Watchdog()
{
    SetEvent(m_hDone);
    if (m_hThread) {
        // The watchdog thread returns as soon as it sees the step is done.
        WaitForSingleObject(m_hThread, INFINITE);
        CloseHandle(m_hThread);
    }
    CloseHandle(m_hStarted);
    CloseHandle(m_hDone);
}

DWORD WINAPI Watchdog::ThreadProc(LPVOID pParameter)
{
    Watchdog* pWatchdog = static_cast<Watchdog*>(pParameter);
    SetEvent(pWatchdog->m_hStarted);
    // Either the step finishes or its time runs out.
    if (WaitForSingleObject(pWatchdog->m_hDone, pWatchdog->m_dwMilliseconds) == WAIT_TIMEOUT) {
        std::fprintf(stderr, "watchdog: \"%s\" did not return within %lu ms\n",
                     pWatchdog->m_pszStep, pWatchdog->m_dwMilliseconds);
        std::fflush(stderr);
        TerminateProcess(GetCurrentProcess(), kWatchdogExitCode);
    }
    return 0;
}
