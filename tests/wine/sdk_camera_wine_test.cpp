// FreeLibrary with a capture open on a camera built as the SDK's sources
// are, whose stop ends its streaming thread and waits on the thread's
// handle: the library stops each capture still running inside its detach,
// where the loader lock keeps that thread from exiting. Each case runs
// exit_probe.exe in an unload mode as a child process and waits, bounded,
// for its FreeLibrary and its exit; a probe that does not end is
// terminated.
#include <windows.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "ExitProbe.h"

namespace {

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
    const ExitProbeOutcome outcome = RunExitProbe(unloadCase.pszMode);
    ASSERT_TRUE(outcome.bReady) << "the probe ended early with " << outcome.dwExitCode;
    EXPECT_EQ(unloadCase.bReturns, outcome.bExited)
        << (unloadCase.bReturns ? "FreeLibrary did not return" : "FreeLibrary returned");
    if (unloadCase.bReturns) {
        EXPECT_EQ(0u, outcome.dwExitCode) << "the library stayed loaded (56) or the probe failed";
    }
    EXPECT_FALSE(outcome.bCallbackDuringExit);
}

INSTANTIATE_TEST_SUITE_P(Captures, SdkCameraUnload,
                         ::testing::Values(UnloadCase{"unload-cleared", true},
                                           UnloadCase{"unload-stopped", true},
                                           UnloadCase{"unload-running", false}),
                         [](const ::testing::TestParamInfo<UnloadCase>& info) {
                             std::string name = info.param.pszMode + 7;
                             return name;
                         });

} // namespace
