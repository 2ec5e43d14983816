// Apartments: CoInitialize and CoUninitialize counted per thread.
#include "com/Apartment.h"

#include <map>
#include <mutex>

#include "runtime/Record.h"
#include "simctl.h"

namespace sim {
namespace {

struct ApartmentTable {
    std::mutex mutex;
    std::map<DWORD, LONG> depths; // by thread id; a thread that exits unbalanced stays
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

SIMAPI HRESULT CoInitialize(LPVOID reserved)
{
    if (reserved) {
        return E_INVALIDARG;
    }
    DWORD dwThread = GetCurrentThreadId();
    HRESULT hr;
    {
        sim::ApartmentTable& table = sim::Apartments();
        std::lock_guard<std::mutex> lock(table.mutex);
        LONG& lDepth = table.depths[dwThread];
        hr = lDepth == 0 ? S_OK : S_FALSE;
        ++lDepth;
    }
    sim::Record("CoInitialize thread=%u hr=%s", dwThread, hr == S_OK ? "S_OK" : "S_FALSE");
    return hr;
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
