// A process that ends while a capture is open exits at once with its own
// exit code, and no callback runs while it shuts down. Each case runs
// exit_probe.exe as a child process (see that file for the modes).
#include <windows.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "ExitProbe.h"

namespace {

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
    const ExitProbeOutcome outcome = RunExitProbe(exitCase.pszMode);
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
