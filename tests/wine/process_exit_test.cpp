// A process that ends while a capture is open exits at once with its own
// exit code, and no callback runs while it shuts down. Each case runs
// exit_probe.exe as a child process (see that file for the modes).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>

#include "ChildProcess.h"

namespace {

struct ProbeOutcome {
    bool bReady;        // the probe got as far as its exit
    bool bExited;       // and its process ended in time
    DWORD dwExitCode;
    DWORD dwExitMilliseconds; // from "about to exit" to the end of the process
    bool bCallbackDuringExit;
};

ProbeOutcome RunProbe(const char* pszMode)
{
    ProbeOutcome outcome = {};
    char szName[64];
    std::snprintf(szName, sizeof(szName), "dscapture-exit-probe-%lu-%s", GetCurrentProcessId(),
                  pszMode);
    char szTemp[MAX_PATH];
    GetTempPathA(MAX_PATH, szTemp);
    const std::string marker = std::string(szTemp) + szName + ".marker";
    DeleteFileA(marker.c_str());
    HANDLE hReady = CreateEventA(nullptr, TRUE, FALSE, szName);

    std::string commandLine = "\"" + BesideThisExecutable("exit_probe.exe") + "\" " + pszMode +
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
    outcome.bReady = WaitForMultipleObjects(2, ahWait, FALSE, 20000) == WAIT_OBJECT_0;
    const DWORD dwReadyAt = GetTickCount();
    // The exit itself; a hang shows as a timeout.
    outcome.bExited = WaitForSingleObject(process.hProcess, 10000) == WAIT_OBJECT_0;
    outcome.dwExitMilliseconds = GetTickCount() - dwReadyAt;
    if (!outcome.bExited) {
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

struct ExitCase {
    const char* pszMode;
    DWORD dwExitCode;
};

void PrintTo(const ExitCase& exitCase, std::ostream* pStream)
{
    *pStream << exitCase.pszMode << " (exit code " << exitCase.dwExitCode << ")";
}

class ProcessExit : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ProcessExit, EndsAtOnceWithItsOwnCodeAndNoCallback)
{
    const ExitCase& exitCase = GetParam();
    const ProbeOutcome outcome = RunProbe(exitCase.pszMode);
    ASSERT_TRUE(outcome.bReady) << "the probe ended early with " << outcome.dwExitCode;
    ASSERT_TRUE(outcome.bExited) << "the process did not end within 10 s";
    EXPECT_EQ(outcome.dwExitCode, exitCase.dwExitCode);
    EXPECT_LT(outcome.dwExitMilliseconds, 3000u);
    EXPECT_FALSE(outcome.bCallbackDuringExit) << "a callback ran while the process shut down";
}

INSTANTIATE_TEST_SUITE_P(Modes, ProcessExit,
                         ::testing::Values(ExitCase{"return", 3}, ExitCase{"exitprocess", 4},
                                           ExitCase{"stopped", 5}, ExitCase{"busy", 6}),
                         [](const ::testing::TestParamInfo<ExitCase>& info) {
                             return std::string(info.param.pszMode);
                         });

} // namespace
