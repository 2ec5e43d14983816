// A client that ends its process while a capture runs, for the ProcessExit
// suite, or that unloads the library first, for the SdkCameraUnload suite:
// it loads the library, opens camera 0 (and a slot without a device),
// starts it, waits for frames, tells its parent it is about to exit, and
// ends as its mode says. A callback that runs while the process is already
// shutting down leaves a marker file behind. The unload modes leave camera
// 0 running, stop it or clear it, then call FreeLibrary and exit with 0
// once it has returned and the library has left the process.
//
//   exit_probe.exe <return|exitprocess|stopped|busy|
//                   unload-running|unload-stopped|unload-cleared> <marker file> <event name>
#include <windows.h>

#include <cstring>

#include "include/dscapture.h"

namespace {

// Exit codes of a probe that could not get as far as its exit.
const int kNoShutdownQuery = 51;
const int kNoLibrary = 52;
const int kNoCapture = 53;
const int kNoFrames = 54;
const int kNoParent = 55;
// FreeLibrary returned and the library stayed in the process.
const int kStillLoaded = 56;

typedef BOOLEAN(WINAPI* PFN_RtlDllShutdownInProgress)();

PFN_RtlDllShutdownInProgress g_pfnShutdownInProgress = nullptr;
const char* g_pszMarker = nullptr;
HANDLE g_hFrame = nullptr;
DWORD g_dwCallbackMilliseconds = 0;

// Plain system calls only: the C runtime may already be gone.
void DSCAPTURE_CALL OnFrame(unsigned char*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t)
{
    if (g_pfnShutdownInProgress()) {
        HANDLE hFile = CreateFileA(g_pszMarker, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
        if (hFile != INVALID_HANDLE_VALUE) {
            CloseHandle(hFile);
        }
        return;
    }
    SetEvent(g_hFrame);
    if (g_dwCallbackMilliseconds) {
        // A slow client, so that the exit comes in the middle of a callback.
        Sleep(g_dwCallbackMilliseconds);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        return 2;
    }
    const char* pszMode = argv[1];
    g_pszMarker = argv[2];
    g_pfnShutdownInProgress = reinterpret_cast<PFN_RtlDllShutdownInProgress>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"),
                                               "RtlDllShutdownInProgress")));
    if (!g_pfnShutdownInProgress) {
        return kNoShutdownQuery;
    }
    g_hFrame = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (std::strcmp(pszMode, "busy") == 0) {
        g_dwCallbackMilliseconds = 200;
    }

    HMODULE hLibrary = LoadLibraryW(L"dscapture.dll");
    if (!hLibrary) {
        return kNoLibrary;
    }
    auto pfnCreate = reinterpret_cast<PFN_CreateCapture>(
        reinterpret_cast<void*>(GetProcAddress(hLibrary, "_CreateCapture")));
    auto pfnStart = reinterpret_cast<PFN_StartCapture>(
        reinterpret_cast<void*>(GetProcAddress(hLibrary, "_StartCapture")));
    auto pfnStop = reinterpret_cast<PFN_StopCapture>(
        reinterpret_cast<void*>(GetProcAddress(hLibrary, "_StopCapture")));
    auto pfnClear = reinterpret_cast<PFN_ClearCapture>(
        reinterpret_cast<void*>(GetProcAddress(hLibrary, "_ClearCapture")));
    if (!pfnCreate || !pfnStart || !pfnStop || !pfnClear || !pfnCreate(OnFrame, 0, 0, 0) ||
        !pfnCreate(OnFrame, 0, 5, 0)) {
        return kNoCapture;
    }
    pfnStart(5);
    if (std::strcmp(pszMode, "stopped") != 0) {
        pfnStart(0);
        for (int frame = 0; frame < 3; frame++) {
            // Each frame sets the event; a camera that stays silent fails.
            if (WaitForSingleObject(g_hFrame, 5000) != WAIT_OBJECT_0) {
                return kNoFrames;
            }
        }
    }

    if (std::strcmp(pszMode, "unload-stopped") == 0) {
        pfnStop(0);
    } else if (std::strcmp(pszMode, "unload-cleared") == 0) {
        pfnClear(0);
    }

    HANDLE hReady = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[3]);
    if (!hReady) {
        return kNoParent;
    }
    SetEvent(hReady);
    CloseHandle(hReady);

    if (std::strncmp(pszMode, "unload-", 7) == 0) {
        FreeLibrary(hLibrary);
        return GetModuleHandleW(L"dscapture.dll") ? kStillLoaded : 0;
    }
    if (std::strcmp(pszMode, "exitprocess") == 0) {
        ExitProcess(4);
    }
    if (std::strcmp(pszMode, "stopped") == 0) {
        return 5;
    }
    if (std::strcmp(pszMode, "busy") == 0) {
        return 6;
    }
    return 3;
}
