// The benchmark of the library on the simulated platform: every figure with
// its target, each a ratio or a distribution measured within this one run.
// Exit status 0 when every figure meets its target.
#include <cstdio>

#include "Benchmarks.h"
#include "simctl.h"

int main()
{
    if (FAILED(CoInitialize(nullptr))) {
        std::fprintf(stderr, "no apartment\n");
        return 2;
    }
    BenchReport report;
    MeasureDeliveryCost(report);
    MeasureLatestFrameCopy(report);
    MeasureFirstFrame(report);
    MeasureFormatGap(report);
    MeasureCostGrowth(report);
    MeasureStreaming(report);
    CoUninitialize();
    return report.Summarize() ? 0 : 1;
}
