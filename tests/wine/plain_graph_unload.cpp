// A client of plain_graph.dll, for PlainGraphOnV4l2CameraUnload: it runs
// the DLL's graph on the first camera, waits until the camera streams,
// stops the graph itself or leaves it running, tells its parent it is
// about to unload, and calls FreeLibrary, under which the DLL stops a
// graph still running. It exits with 0 once FreeLibrary has returned and
// the DLL has left the process.
//
//   plain_graph_unload.exe <unload-running|unload-stopped> <marker file> <event name>
#include <windows.h>

#include <cstring>

#include "V4l2CameraLog.h"

namespace {

// Exit codes of a probe that could not get as far as its unload, as
// exit_probe.exe gives them.
const int kNoLibrary = 52;
const int kNoCapture = 53;
const int kNoFrames = 54;
const int kNoParent = 55;
const int kStillLoaded = 56;

typedef HRESULT (*PFN_RunPlainGraph)();
typedef void (*PFN_StopPlainGraph)();

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        return 2;
    }
    CoInitialize(nullptr);
    V4l2CameraLog camera;
    camera.Mark();
    HMODULE hLibrary = LoadLibraryW(L"plain_graph.dll");
    if (!hLibrary) {
        return kNoLibrary;
    }
    auto pfnRun = reinterpret_cast<PFN_RunPlainGraph>(
        reinterpret_cast<void*>(GetProcAddress(hLibrary, "RunPlainGraph")));
    auto pfnStop = reinterpret_cast<PFN_StopPlainGraph>(
        reinterpret_cast<void*>(GetProcAddress(hLibrary, "StopPlainGraph")));
    if (!pfnRun || !pfnStop || FAILED(pfnRun())) {
        return kNoCapture;
    }
    if (!camera.WaitFor("stream start", 5000)) {
        return kNoFrames;
    }
    if (std::strcmp(argv[1], "unload-stopped") == 0) {
        pfnStop();
    }

    HANDLE hReady = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[3]);
    if (!hReady) {
        return kNoParent;
    }
    SetEvent(hReady);
    CloseHandle(hReady);

    FreeLibrary(hLibrary);
    return GetModuleHandleW(L"plain_graph.dll") ? kStillLoaded : 0;
}
