/*
 * Keeps one set of counters per camera class in a fixed table and copies a class's set out to
 * callers that name it by key.
 */
#include "CameraProbe.h"

#include "VirtualCameraProbe.h"

namespace {

// Zero-initialised, and written by the filters only with Interlocked calls.
VirtualCameraStats g_aStats[kMaxCameraClasses];

} // namespace

VirtualCameraStats* CameraStatsOf(const CameraClass* pClass)
{
    const int index = CameraClassIndex(pClass);
    return index >= 0 ? &g_aStats[index] : nullptr;
}

extern "C" BOOL STDAPICALLTYPE VirtualCameraProbe(LPCWSTR pszKey, VirtualCameraState* pState)
{
    if (!pszKey || !pState) {
        return FALSE;
    }
    VirtualCameraStats* pStats = CameraStatsOf(FindCameraClassByKey(pszKey, wcslen(pszKey)));
    if (!pStats) {
        return FALSE;
    }
    // Exchanging 0 for 0 changes nothing and returns the current value, an atomic read. Each field
    // is read by itself, so width and height may straddle a format change.
    pState->lCaptureWidth = InterlockedCompareExchange(&pStats->currentWidth, 0, 0);
    pState->lCaptureHeight = InterlockedCompareExchange(&pStats->currentHeight, 0, 0);
    pState->llCaptureAvgTimePerFrame =
        InterlockedCompareExchange64(&pStats->currentAvgTimePerFrame, 0, 0);
    pState->lFiltersAlive = InterlockedCompareExchange(&pStats->filtersAlive, 0, 0);
    pState->lRunning = InterlockedCompareExchange(&pStats->running, 0, 0);
    return TRUE;
}
