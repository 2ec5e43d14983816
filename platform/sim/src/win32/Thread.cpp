// Threads started through CreateThread: each thread's handle is a waitable
// object signalled once its thread function has returned.
#include <climits>

#include "simctl.h"
#include "win32/Loader.h"
#include "win32/ThreadId.h"
#include "win32/Waitable.h"

namespace sim {
namespace {

LONG g_lLiveThreads = 0;

class CThread : public CWaitable {
public:
    CThread(LPTHREAD_START_ROUTINE pfnStart, LPVOID pParameter, DWORD dwId)
        : m_pfnStart(pfnStart), m_pParameter(pParameter), m_dwId(dwId)
    {
    }

    bool IsSignalled() const override { return m_bFinished; }
    bool IsThread() const override { return true; }

    void Run()
    {
        AdoptThreadId(m_dwId);
        m_pfnStart(m_pParameter);
        PassLoaderAtThreadEnd();
        // Counted out before the handle is signalled, so that whoever waits
        // on the handle sees the thread gone.
        __atomic_sub_fetch(&g_lLiveThreads, 1, __ATOMIC_ACQ_REL);
        std::lock_guard<std::mutex> lock(WaitLock());
        m_bFinished = true;
        WakeWaiters();
    }

private:
    const LPTHREAD_START_ROUTINE m_pfnStart;
    const LPVOID m_pParameter;
    const DWORD m_dwId;
    bool m_bFinished = false; // guarded by WaitLock
};

// The thread holds its own object until it has signalled it, whether or
// not its handle is still open.
void* ThreadMain(void* pArgument)
{
    auto* ppThread = static_cast<std::shared_ptr<CThread>*>(pArgument);
    std::shared_ptr<CThread> pThread = std::move(*ppThread);
    delete ppThread;
    pThread->Run();
    return nullptr;
}

} // namespace
} // namespace sim

SIMAPI HANDLE CreateThread(LPSECURITY_ATTRIBUTES, size_t stackSize, LPTHREAD_START_ROUTINE start,
                           LPVOID parameter, DWORD, LPDWORD threadId)
{
    if (!start) {
        return nullptr;
    }
    DWORD dwId = sim::NewThreadId();
    auto pThread = std::make_shared<sim::CThread>(start, parameter, dwId);
    HANDLE handle = sim::InsertHandle(pThread);

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    if (stackSize) {
        size_t nMinimum = static_cast<size_t>(PTHREAD_STACK_MIN);
        pthread_attr_setstacksize(&attributes, stackSize < nMinimum ? nMinimum : stackSize);
    }
    __atomic_add_fetch(&sim::g_lLiveThreads, 1, __ATOMIC_ACQ_REL);
    auto* ppArgument = new std::shared_ptr<sim::CThread>(std::move(pThread));
    pthread_t thread;
    int nError = pthread_create(&thread, &attributes, sim::ThreadMain, ppArgument);
    pthread_attr_destroy(&attributes);
    if (nError != 0) {
        __atomic_sub_fetch(&sim::g_lLiveThreads, 1, __ATOMIC_ACQ_REL);
        delete ppArgument;
        CloseHandle(handle);
        return nullptr;
    }
    if (threadId) {
        *threadId = dwId;
    }
    return handle;
}

SIMAPI LONG SimLiveThreads(void)
{
    return __atomic_load_n(&sim::g_lLiveThreads, __ATOMIC_ACQUIRE);
}
