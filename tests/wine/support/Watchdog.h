// Ends the test process with a message when a step does not return in its
// time: a hung FreeLibrary or exit then fails the suite at once instead of
// waiting for the test runner's timeout.
#pragma once

#include <windows.h>

class Watchdog {
public:
    Watchdog(const char* pszStep, DWORD milliseconds);
    // Disarms the watchdog; the step finished in time.
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // Time since the watchdog was armed.
    DWORD Elapsed() const { return GetTickCount() - m_dwStart; }

private:
    static DWORD WINAPI ThreadProc(LPVOID pParameter);

    const char* const m_pszStep;
    const DWORD m_dwMilliseconds;
    const DWORD m_dwStart;
    HANDLE m_hDone;
    HANDLE m_hStarted;
    HANDLE m_hThread;
};
