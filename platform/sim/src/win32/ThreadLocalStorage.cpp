// Thread local storage indexes: a process-wide set of indexes, each with a
// value per thread. The platform guarantees at least TLS_MINIMUM_AVAILABLE
// (64) of them and offers at most 1,088 per process ("Thread Local
// Storage", Win32 documentation); an index stays taken until TlsFree, so a
// module that allocates one per load and never frees it runs out.
#include <pthread.h>

#include <atomic>
#include <mutex>
#include <new>

#include "simctl.h"

namespace sim {
namespace {

constexpr DWORD kTlsIndexes = 1088;

struct TlsValue {
    ULONG ulGeneration;
    LPVOID pValue;
};

void FreeThreadValues(void* pValues)
{
    delete[] static_cast<TlsValue*>(pValues);
}

struct TlsIndexes {
    TlsIndexes() { pthread_key_create(&threadValues, FreeThreadValues); }

    // Each thread's values, a block of kTlsIndexes allocated at its first
    // TlsSetValue and freed when it ends. Held through a thread key rather
    // than a C++ thread_local: a thread_local that needs a destructor
    // registers it at the thread's first use, under the C library's loader
    // lock, and the platform's TlsGetValue and TlsSetValue take no loader
    // lock: a module may "set up thread local storage" inside DllMain
    // ("Dynamic-Link Library Best Practices", Win32 documentation), and a
    // streaming thread's first frame must not wait for an unload to end.
    pthread_key_t threadValues;
    std::mutex mutex;
    bool abTaken[kTlsIndexes] = {};
    LONG lTaken = 0;
    // Bumped at every TlsAlloc, so that a value a thread stored under an
    // earlier owner of the index reads as zero.
    std::atomic<ULONG> aulGeneration[kTlsIndexes] = {};
};

TlsIndexes& Indexes()
{
    static TlsIndexes* s_pIndexes = new TlsIndexes; // outlives static destructors
    return *s_pIndexes;
}

} // namespace
} // namespace sim

// The lowest free index, as Wine hands them out (measured under Wine 8.0);
// its value is zero in every thread ("TlsAlloc", Win32 documentation).
SIMAPI DWORD TlsAlloc(void)
{
    sim::TlsIndexes& indexes = sim::Indexes();
    std::lock_guard<std::mutex> lock(indexes.mutex);
    for (DWORD index = 0; index < sim::kTlsIndexes; index++) {
        if (!indexes.abTaken[index]) {
            indexes.abTaken[index] = true;
            indexes.lTaken++;
            indexes.aulGeneration[index]++;
            return index;
        }
    }
    return TLS_OUT_OF_INDEXES;
}

SIMAPI BOOL TlsFree(DWORD index)
{
    sim::TlsIndexes& indexes = sim::Indexes();
    std::lock_guard<std::mutex> lock(indexes.mutex);
    if (index >= sim::kTlsIndexes || !indexes.abTaken[index]) {
        return FALSE;
    }
    indexes.abTaken[index] = false;
    indexes.lTaken--;
    return TRUE;
}

// Neither call checks that the index is taken, only that it is one of the
// process's indexes: the platform's do "minimal parameter validation"
// ("TlsGetValue", Win32 documentation).
SIMAPI LPVOID TlsGetValue(DWORD index)
{
    if (index >= sim::kTlsIndexes) {
        return nullptr;
    }
    sim::TlsIndexes& indexes = sim::Indexes();
    auto* pValues = static_cast<const sim::TlsValue*>(pthread_getspecific(indexes.threadValues));
    if (!pValues) {
        return nullptr;
    }
    const sim::TlsValue& value = pValues[index];
    return value.ulGeneration == indexes.aulGeneration[index].load() ? value.pValue : nullptr;
}

SIMAPI BOOL TlsSetValue(DWORD index, LPVOID value)
{
    if (index >= sim::kTlsIndexes) {
        return FALSE;
    }
    sim::TlsIndexes& indexes = sim::Indexes();
    auto* pValues = static_cast<sim::TlsValue*>(pthread_getspecific(indexes.threadValues));
    if (!pValues) {
        if (!value) {
            return TRUE; // reads as zero already
        }
        pValues = new (std::nothrow) sim::TlsValue[sim::kTlsIndexes]();
        if (!pValues || pthread_setspecific(indexes.threadValues, pValues) != 0) {
            delete[] pValues;
            return FALSE;
        }
    }
    pValues[index] = sim::TlsValue{indexes.aulGeneration[index].load(), value};
    return TRUE;
}

SIMAPI LONG SimLiveTlsIndexes(void)
{
    sim::TlsIndexes& indexes = sim::Indexes();
    std::lock_guard<std::mutex> lock(indexes.mutex);
    return indexes.lTaken;
}
