// Apartments: CoInitialize and CoUninitialize counted per thread.
#include "com/Apartment.h"

#include <map>
#include <mutex>

#include "runtime/Record.h"
#include "simctl.h"

namespace sim {
namespace {

// Keeps, for each thread id, how many successful CoInitializeEx calls still await a CoUninitialize
// and which concurrency model the thread chose. The first call on a thread fixes its model, and
// both entries go away when the depth returns to zero, after which the thread may choose again.
// HasApartment answers from the same table for the calling thread. One mutex guards both maps, so
// depth and model change together.
struct ApartmentTable {
    std::mutex mutex;
    std::map<DWORD, LONG> depths; // by thread id; a thread that exits unbalanced stays
    std::map<DWORD, DWORD> models; // the concurrency model each joined thread chose
};

ApartmentTable& Apartments()
{
    static ApartmentTable* s_pTable = new ApartmentTable; // outlives static destructors
    return *s_pTable;
}

} // namespace

bool HasApartment()
{
    ApartmentTable& table = Apartments();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.depths.find(GetCurrentThreadId());
    return it != table.depths.end() && it->second > 0;
}

} // namespace sim

SIMAPI HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit)
{
    if (reserved) {
        return E_INVALIDARG;
    }
    // Only the apartment-threaded bit counts as the model, so calls that differ in other flags
    // still agree.
    const DWORD dwModel = coInit & COINIT_APARTMENTTHREADED;
    DWORD dwThread = GetCurrentThreadId();
    HRESULT hr;
    {
        sim::ApartmentTable& table = sim::Apartments();
        std::lock_guard<std::mutex> lock(table.mutex);
        LONG& lDepth = table.depths[dwThread];
        // A thread stays in the kind of apartment it joined first.
        if (lDepth > 0 && table.models[dwThread] != dwModel) {
            // The depth stays as it was, so this failed call must not be paired with a
            // CoUninitialize.
            hr = RPC_E_CHANGED_MODE;
        } else {
            // Two calls in a row give S_OK at depth 1, then S_FALSE at depth 2; both count, so the
            // thread needs two CoUninitialize calls to leave.
            hr = lDepth == 0 ? S_OK : S_FALSE;
            table.models[dwThread] = dwModel;
            ++lDepth;
        }
    }
    sim::Record("CoInitialize thread=%u hr=%s", dwThread,
                hr == S_OK ? "S_OK" : hr == S_FALSE ? "S_FALSE" : "RPC_E_CHANGED_MODE");
    return hr;
}

SIMAPI HRESULT CoInitialize(LPVOID reserved)
{
    return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED);
}

SIMAPI void CoUninitialize(void)
{
    DWORD dwThread = GetCurrentThreadId();
    bool bBalanced = false;
    {
        sim::ApartmentTable& table = sim::Apartments();
        std::lock_guard<std::mutex> lock(table.mutex);
        auto it = table.depths.find(dwThread);
        if (it != table.depths.end() && it->second > 0) {
            bBalanced = true;
            if (--it->second == 0) {
                table.depths.erase(it);
                table.models.erase(dwThread);
            }
        }
    }
    // Windows ignores an unmatched call; the record shows it.
    sim::Record(bBalanced ? "CoUninitialize thread=%u" : "CoUninitialize thread=%u unmatched",
                dwThread);
}

SIMAPI LONG SimApartmentDepth(DWORD threadId)
{
    sim::ApartmentTable& table = sim::Apartments();
    std::lock_guard<std::mutex> lock(table.mutex);
    // Looks up with find because operator[] would add an entry for a thread that never joined.
    auto it = table.depths.find(threadId);
    return it == table.depths.end() ? 0 : it->second;
}

SIMAPI LONG SimApartmentTotal(void)
{
    sim::ApartmentTable& table = sim::Apartments();
    std::lock_guard<std::mutex> lock(table.mutex);
    LONG lTotal = 0;
    for (const auto& entry : table.depths) {
        lTotal += entry.second;
    }
    return lTotal;
}
