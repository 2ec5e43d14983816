// The library's entry point: the one CaptureManager is built when the
// library is attached to a process and destroyed when it is detached.
#include <new>

#include "channel/CaptureChannel.h"
#include "front/LibraryEntry.h"

CaptureManager* g_pCaptureManager = nullptr;

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved)
{
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        // Without a thread local storage index for the callback flag, or
        // memory for the manager, the library still loads, and every export
        // gives its answer for no manager: a library that could not tell a
        // callback's calls from a client's could deadlock on them.
        if (!CaptureChannel::OpenCallbackFlag()) {
            break;
        }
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
        // Inside the loader lock, where a filter graph manager cannot be
        // released: the captures are abandoned, not taken down. Each running
        // one is still stopped, and a camera that waits for its streaming
        // thread's exit when it stops (the SDK's source base) hangs here,
        // since that exit needs the loader lock. Nothing avoids it: only
        // the stop ends the thread's calls into this library's code, which
        // is unmapped once this returns, and the library learns of the
        // unload only here. Clients clear their captures first (header).
        if (g_pCaptureManager) {
            g_pCaptureManager->AbandonCaptures();
        }
        delete g_pCaptureManager;
        g_pCaptureManager = nullptr;
        CaptureChannel::CloseCallbackFlag();
        break;
    default:
        break;
    }
    return TRUE;
}
