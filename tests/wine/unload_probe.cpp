// A client that unloads the library with a capture open on camera 0, for
// the SdkCameraUnload suite: it loads the library, opens and starts the
// capture, waits for frames, leaves the capture running, stopped or
// cleared as its mode says, tells its parent it is about to call
// FreeLibrary, and tells it again once FreeLibrary has returned.
//
//   unload_probe.exe <running|stopped|cleared> <ready event> <unloaded event>
#include <windows.h>

#include <cstring>

#include "include/dscapture.h"

namespace {

// Exit codes of a probe that could not get as far as FreeLibrary.
const int kNoLibrary = 52;
const int kNoCapture = 53;
const int kNoFrames = 54;
const int kNoParent = 55;
// FreeLibrary returned and the library stayed in the process.
const int kStillLoaded = 56;

HANDLE g_hFrame = nullptr;

void DSCAPTURE_CALL OnFrame(unsigned char*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t)
{
    SetEvent(g_hFrame);
}

bool Signal(const char* pszEvent)
{
    HANDLE hEvent = OpenEventA(EVENT_MODIFY_STATE, FALSE, pszEvent);
    if (!hEvent) {
        return false;
    }
    SetEvent(hEvent);
    CloseHandle(hEvent);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        return 2;
    }
    const char* pszMode = argv[1];
    g_hFrame = CreateEventW(nullptr, FALSE, FALSE, nullptr);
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
    if (!pfnCreate || !pfnStart || !pfnStop || !pfnClear || !pfnCreate(OnFrame, 0, 0, 0)) {
        return kNoCapture;
    }
    pfnStart(0);
    for (int frame = 0; frame < 3; frame++) {
        if (WaitForSingleObject(g_hFrame, 5000) != WAIT_OBJECT_0) {
            return kNoFrames;
        }
    }
    if (std::strcmp(pszMode, "stopped") == 0) {
        pfnStop(0);
    } else if (std::strcmp(pszMode, "cleared") == 0) {
        pfnClear(0);
    }
    if (!Signal(argv[2])) {
        return kNoParent;
    }
    FreeLibrary(hLibrary);
    Signal(argv[3]);
    return GetModuleHandleW(L"dscapture.dll") ? kStillLoaded : 0;
}
