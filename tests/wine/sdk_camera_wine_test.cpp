// FreeLibrary with a capture open on a camera built as the SDK's sources
// are, whose stop ends its streaming thread and waits on the thread's
// handle: the library stops each capture still running inside its detach,
// where the loader lock keeps that thread from exiting. Each case runs
// unload_probe.exe as a child process (see that file for the modes) and
// waits, bounded, for its FreeLibrary to return; a probe that does not is
// terminated.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>

#include "ChildProcess.h"

namespace {

struct UnloadOutcome {
    bool bReady;    // the probe got as far as FreeLibrary
    bool bUnloaded; // FreeLibrary returned in time
    bool bEnded;    // the probe ended by itself
    DWORD dwExitCode;
};

// Generous for a loaded machine: a FreeLibrary that has not returned by
// then waits for what never comes.
const DWORD kUnloadWithin = 10000;

UnloadOutcome RunProbe(const char* pszMode)
{
    UnloadOutcome outcome = {};
    char szReady[64];
    char szUnloaded[64];
    std::snprintf(szReady, sizeof(szReady), "dscapture-unload-%lu-%s-ready", GetCurrentProcessId(),
                  pszMode);
    std::snprintf(szUnloaded, sizeof(szUnloaded), "dscapture-unload-%lu-%s-unloaded",
                  GetCurrentProcessId(), pszMode);
    HANDLE hReady = CreateEventA(nullptr, TRUE, FALSE, szReady);
    HANDLE hUnloaded = CreateEventA(nullptr, TRUE, FALSE, szUnloaded);

    std::string commandLine = "\"" + BesideThisExecutable("unload_probe.exe") + "\" " + pszMode +
                              " " + szReady + " " + szUnloaded;
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        ADD_FAILURE() << "CreateProcess failed: " << GetLastError();
        CloseHandle(hReady);
        CloseHandle(hUnloaded);
        return outcome;
    }
    CloseHandle(process.hThread);

    // Loading, opening the camera and three frames; or the probe ends early.
    const HANDLE ahReady[2] = {hReady, process.hProcess};
    outcome.bReady = WaitForMultipleObjects(2, ahReady, FALSE, 20000) == WAIT_OBJECT_0;
    if (outcome.bReady) {
        outcome.bUnloaded = WaitForSingleObject(hUnloaded, kUnloadWithin) == WAIT_OBJECT_0;
    }
    outcome.bEnded = WaitForSingleObject(process.hProcess, outcome.bUnloaded ? 5000 : 0) ==
                     WAIT_OBJECT_0;
    if (!outcome.bEnded) {
        TerminateProcess(process.hProcess, 98);
        // Termination is asynchronous.
        WaitForSingleObject(process.hProcess, 5000);
    }
    GetExitCodeProcess(process.hProcess, &outcome.dwExitCode);
    CloseHandle(process.hProcess);
    CloseHandle(hReady);
    CloseHandle(hUnloaded);
    return outcome;
}

struct UnloadCase {
    const char* pszMode;
    bool bReturns;
};

void PrintTo(const UnloadCase& unloadCase, std::ostream* pStream)
{
    *pStream << unloadCase.pszMode;
}

class SdkCameraUnload : public ::testing::TestWithParam<UnloadCase> {};

// A capture stopped or cleared first leaves no thread for the detach to
// wait for: FreeLibrary returns and the library leaves the process. A
// capture still running is stopped inside the detach, and the camera's
// stop waits for a thread whose exit needs the loader lock that the
// detach holds: FreeLibrary never returns (Wine 8.0 as Windows).
TEST_P(SdkCameraUnload, FreeLibraryReturnsOnlyWithoutARunningCapture)
{
    const UnloadCase& unloadCase = GetParam();
    const UnloadOutcome outcome = RunProbe(unloadCase.pszMode);
    ASSERT_TRUE(outcome.bReady) << "the probe ended early with " << outcome.dwExitCode;
    EXPECT_EQ(unloadCase.bReturns, outcome.bUnloaded)
        << (unloadCase.bReturns ? "FreeLibrary did not return" : "FreeLibrary returned");
    if (unloadCase.bReturns) {
        EXPECT_TRUE(outcome.bEnded);
        EXPECT_EQ(0u, outcome.dwExitCode) << "the library stayed loaded (56) or the probe failed";
    }
}

INSTANTIATE_TEST_SUITE_P(Captures, SdkCameraUnload,
                         ::testing::Values(UnloadCase{"cleared", true}, UnloadCase{"stopped", true},
                                           UnloadCase{"running", false}),
                         [](const ::testing::TestParamInfo<UnloadCase>& info) {
                             return std::string(info.param.pszMode);
                         });

} // namespace
