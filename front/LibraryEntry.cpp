// The library's entry point: the one CaptureManager is built when the
// library is attached to a process and destroyed when it is detached.
#include <new>

#include "front/LibraryEntry.h"

CaptureManager* g_pCaptureManager = nullptr;

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        // Without memory for the manager the library still loads, and every
        // export gives its answer for no manager.
        g_pCaptureManager = new (std::nothrow) CaptureManager();
        if (g_pCaptureManager) {
            g_pCaptureManager->OpenDirectory();
        }
        break;
    case DLL_PROCESS_DETACH:
        delete g_pCaptureManager;
        g_pCaptureManager = nullptr;
        break;
    default:
        break;
    }
    return TRUE;
}

#ifndef _WIN32
// The shared object's load and unload hooks stand in for the platform's
// attach and detach notifications.
__attribute__((constructor)) static void OnLoad()
{
    DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr);
}

__attribute__((destructor)) static void OnUnload()
{
    DllMain(nullptr, DLL_PROCESS_DETACH, nullptr);
}
#endif
