// The measurements of the benchmark, each adding its figures to the report.
// They run one after another in one process on the simulated platform.
#pragma once

#include "BenchReport.h"

void MeasureDeliveryCost(BenchReport& report);
void MeasureStreaming(BenchReport& report);
void MeasureFirstFrame(BenchReport& report);
void MeasureCostGrowth(BenchReport& report);
void MeasureFormatGap(BenchReport& report);
void MeasureLatestFrameCopy(BenchReport& report);
