// What every fuzz target checks, outside any test framework: a failure
// aborts with a message, which libFuzzer reports with the input.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "PlatformCounters.h"

[[noreturn]] inline void FuzzFail(const char* pTarget, const char* pWhat)
{
    std::fprintf(stderr, "%s: %s\n", pTarget, pWhat);
    std::abort();
}

// Every input ends with the platform where it was before it; threads end
// shortly after the objects that use them.
inline void FuzzExpectPlatformBackTo(const char* pTarget, const PlatformCounters& before)
{
    PlatformCounters now{};
    if (!WaitForPlatformBackTo(before, &now)) {
        std::fprintf(stderr, "left behind: %s\n  expected: %s\n", now.Describe().c_str(),
                     before.Describe().c_str());
        FuzzFail(pTarget, "the input left platform objects behind");
    }
}
