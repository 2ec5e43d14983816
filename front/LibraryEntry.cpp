// The library's entry point: the one CaptureManager is built when the
// library is attached to a process and destroyed when it is detached.
#include <new>

#include "front/LibraryEntry.h"

CaptureManager* g_pCaptureManager = nullptr;

namespace {

// The platform's detach runs inside its loader lock, where a filter graph
// manager cannot be released; the simulated platform's unload hook holds no
// such lock and takes every capture down in full.
#ifdef _WIN32
const bool kDetachHoldsLoaderLock = true;
#else
const bool kDetachHoldsLoaderLock = false;
#endif

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved)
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
        if (reserved) {
            // The process is ending and the platform has already ended its
            // other threads, the devices' streaming threads among them:
            // stopping a graph would wait for them. Nothing is stopped or
            // released; the process takes it all with it.
            g_pCaptureManager = nullptr;
            break;
        }
        if (g_pCaptureManager && kDetachHoldsLoaderLock) {
            g_pCaptureManager->AbandonCaptures();
        }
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
