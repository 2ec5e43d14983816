/*
 * Reaches the camera server's exports through its module handle and turns the probe's answers into
 * test assertions. VirtualCameraCapturePinIs builds on ReadVirtualCamera, which looks the probe up
 * afresh for each call, as the server may have left the process since the last one.
 * GetModuleHandleW adds no reference, so neither these lookups nor the polling in
 * ServerLeavesProcess keeps the server loaded.
 */
#include "ServerExport.h"

namespace {

const wchar_t kServerName[] = L"vcamserver.dll";

} // namespace

FARPROC FindServerExport(const char* pszName)
{
    HMODULE hServer = GetModuleHandleW(kServerName);
    return hServer ? GetProcAddress(hServer, pszName) : nullptr;
}

bool ServerLeavesProcess(DWORD dwMilliseconds)
{
    const DWORD dwStart = GetTickCount();
    // The last streaming thread may still be on its way out; polled, with
    // the budget as the deadline.
    while (GetModuleHandleW(kServerName)) {
        // The module is looked for before the deadline is, so a budget of 0 still succeeds when
        // the server is already gone.
        if (GetTickCount() - dwStart >= dwMilliseconds) {
            return false;
        }
        Sleep(10);
    }
    return true;
}

::testing::AssertionResult ReadVirtualCamera(LPCWSTR pszKey, VirtualCameraState* pState)
{
    const PFN_VirtualCameraProbe probe =
        FindServerFunction<PFN_VirtualCameraProbe>("VirtualCameraProbe");
    if (!probe) {
        return ::testing::AssertionFailure() << "the camera server is not loaded";
    }
    if (!probe(pszKey, pState)) {
        return ::testing::AssertionFailure() << "the server does not know the camera";
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult VirtualCameraCapturePinIs(LPCWSTR pszKey, LONG width, LONG height,
                                                     LONGLONG avgTimePerFrame)
{
    VirtualCameraState state = {};
    const ::testing::AssertionResult read = ReadVirtualCamera(pszKey, &state);
    // Passes on the probe's own failure message, so an unloaded server is not reported as a wrong
    // format.
    if (!read) {
        return read;
    }
    if (state.lCaptureWidth != width || state.lCaptureHeight != height ||
        state.llCaptureAvgTimePerFrame != avgTimePerFrame) {
        return ::testing::AssertionFailure()
               << "capture pin at " << state.lCaptureWidth << "x" << state.lCaptureHeight
               << ", " << state.llCaptureAvgTimePerFrame << " per frame";
    }
    return ::testing::AssertionSuccess();
}
