// Thread-pool waits: each registered wait has a worker of the platform's
// own, which is not one of the process's counted threads, as the real
// pool's threads are not the client's.
#include <thread>

#include "simwin.h"

namespace {

struct RegisteredWait {
    HANDLE hObject;
    HANDLE hCancel; // set by UnregisterWaitEx
    WAITORTIMERCALLBACK pfnCallback;
    PVOID pContext;
    ULONG dwMilliseconds;
    ULONG dwFlags;
    std::thread worker;
};

void RunWait(RegisteredWait* pWait)
{
    const HANDLE ahWait[2] = {pWait->hObject, pWait->hCancel};
    for (;;) {
        const DWORD dwResult = WaitForMultipleObjects(2, ahWait, FALSE, pWait->dwMilliseconds);
        if (dwResult != WAIT_OBJECT_0 && dwResult != WAIT_TIMEOUT) {
            return;
        }
        pWait->pfnCallback(pWait->pContext, dwResult == WAIT_TIMEOUT);
        if (pWait->dwFlags & WT_EXECUTEONLYONCE) {
            return;
        }
    }
}

} // namespace

SIMAPI BOOL RegisterWaitForSingleObject(HANDLE* newWaitObject, HANDLE object,
                                        WAITORTIMERCALLBACK callback, PVOID context,
                                        ULONG milliseconds, ULONG flags)
{
    if (!newWaitObject || !callback) {
        return FALSE;
    }
    *newWaitObject = nullptr;
    HANDLE hCancel = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!hCancel) {
        return FALSE;
    }
    RegisteredWait* pWait =
        new RegisteredWait{object, hCancel, callback, context, milliseconds, flags, {}};
    pWait->worker = std::thread(RunWait, pWait);
    *newWaitObject = pWait;
    return TRUE;
}

SIMAPI BOOL UnregisterWaitEx(HANDLE waitHandle, HANDLE completionEvent)
{
    RegisteredWait* pWait = static_cast<RegisteredWait*>(waitHandle);
    if (!pWait) {
        return FALSE;
    }
    SetEvent(pWait->hCancel);
    const bool bFromCallback = pWait->worker.get_id() == std::this_thread::get_id();
    if (completionEvent != INVALID_HANDLE_VALUE || bFromCallback) {
        // The worker may still be in its callback: the wait is left to the
        // end of the process rather than freed under it.
        pWait->worker.detach();
        return TRUE;
    }
    // Until a callback in progress has returned.
    pWait->worker.join();
    CloseHandle(pWait->hCancel);
    delete pWait;
    return TRUE;
}
