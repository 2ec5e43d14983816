// Thread local storage indexes: a process-wide set of indexes, each with a
// value per thread. The platform guarantees at least TLS_MINIMUM_AVAILABLE
// (64) of them and offers at most 1,088 per process ("Thread Local
// Storage", Win32 documentation); an index stays taken until TlsFree, so a
// module that allocates one per load and never frees it runs out.
#include <atomic>
#include <mutex>
#include <vector>

#include "simctl.h"

namespace sim {
namespace {

constexpr DWORD kTlsIndexes = 1088;

struct TlsIndexes {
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

struct TlsValue {
    ULONG ulGeneration;
    LPVOID pValue;
};

thread_local std::vector<TlsValue> t_aValues;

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
    if (index >= sim::kTlsIndexes || index >= sim::t_aValues.size()) {
        return nullptr;
    }
    const sim::TlsValue& value = sim::t_aValues[index];
    return value.ulGeneration == sim::Indexes().aulGeneration[index].load() ? value.pValue
                                                                           : nullptr;
}

SIMAPI BOOL TlsSetValue(DWORD index, LPVOID value)
{
    if (index >= sim::kTlsIndexes) {
        return FALSE;
    }
    if (index >= sim::t_aValues.size()) {
        sim::t_aValues.resize(index + 1, sim::TlsValue{0, nullptr});
    }
    sim::t_aValues[index] = sim::TlsValue{sim::Indexes().aulGeneration[index].load(), value};
    return TRUE;
}

SIMAPI LONG SimLiveTlsIndexes(void)
{
    sim::TlsIndexes& indexes = sim::Indexes();
    std::lock_guard<std::mutex> lock(indexes.mutex);
    return indexes.lTaken;
}
