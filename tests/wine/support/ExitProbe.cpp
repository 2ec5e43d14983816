/*
 * Runs a probe program as a child process and records how it ends. The process id and the mode
 * name an event, by which the child reports that it is ready, and a marker file, whose presence
 * after the exit counts as a callback during it. A marker left from before is deleted and the
 * event created before the child starts.
 */
#include "ExitProbe.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "ChildProcess.h"

ExitProbeOutcome RunExitProbe(const char* pszMode, const char* pszProgram)
{
    ExitProbeOutcome outcome = {};
    char szName[64];
    std::snprintf(szName, sizeof(szName), "dscapture-exit-probe-%lu-%s", GetCurrentProcessId(),
                  pszMode);
    char szTemp[MAX_PATH];
    GetTempPathA(MAX_PATH, szTemp);
    const std::string marker = std::string(szTemp) + szName + ".marker";
    DeleteFileA(marker.c_str());
    HANDLE hReady = CreateEventA(nullptr, TRUE, FALSE, szName);

    std::string commandLine = "\"" + BesideThisExecutable(pszProgram) + "\" " + pszMode +
                              " \"" + marker + "\" " + szName;
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        ADD_FAILURE() << "CreateProcess failed: " << GetLastError();
        CloseHandle(hReady);
        return outcome;
    }
    CloseHandle(process.hThread);

    // Loading, opening the camera and three frames; or the probe ends early.
    const HANDLE ahWait[2] = {hReady, process.hProcess};
    // With both handles signalled the lower index wins, so a child that reports ready and ends at
    // once still counts as ready. One that ends without reporting gives WAIT_OBJECT_0 + 1, and
    // bReady is false, as after 20 seconds of silence.
    outcome.bReady = WaitForMultipleObjects(2, ahWait, FALSE, 20000) == WAIT_OBJECT_0;
    const DWORD dwReadyAt = GetTickCount();
    // The exit itself; a hang shows as a timeout.
    outcome.bExited = WaitForSingleObject(process.hProcess, 10000) == WAIT_OBJECT_0;
    outcome.dwExitMilliseconds = GetTickCount() - dwReadyAt;
    if (!outcome.bExited) {
        // dwExitCode then reads 98 for a child ended here.
        TerminateProcess(process.hProcess, 98);
        // Termination is asynchronous; wait for it before looking at files.
        WaitForSingleObject(process.hProcess, 5000);
    }
    GetExitCodeProcess(process.hProcess, &outcome.dwExitCode);
    CloseHandle(process.hProcess);
    CloseHandle(hReady);
    outcome.bCallbackDuringExit = GetFileAttributesA(marker.c_str()) != INVALID_FILE_ATTRIBUTES;
    DeleteFileA(marker.c_str());
    return outcome;
}
