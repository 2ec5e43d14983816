// Injected failures: per operation name, how many calls to let through and
// how many to fail.
#include "runtime/Injection.h"

#include <map>
#include <mutex>
#include <string>

#include "simctl.h"

namespace sim {
namespace {

// Keeps a table of failures by operation name, which InjectedFailure consults and uses up as calls
// come in, and counts calls by name. The exported functions arm, clear and read the same table
// under the same mutex, so they may run while other threads make calls.
struct Injection {
    HRESULT hr;
    int nSkip;
    int nCount; // negative: never runs out
};

struct InjectionTable {
    std::mutex mutex;
    std::map<std::string, Injection> entries;
    std::map<std::string, LONG> calls; // every call asked about, injected or not
};

InjectionTable& Table()
{
    static InjectionTable* s_pTable = new InjectionTable; // outlives static destructors
    return *s_pTable;
}

} // namespace

HRESULT InjectedFailure(const char* pOperation)
{
    if (!pOperation) {
        return S_OK;
    }
    InjectionTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    ++table.calls[pOperation];
    auto it = table.entries.find(pOperation);
    if (it == table.entries.end()) {
        return S_OK;
    }
    Injection& injection = it->second;
    if (injection.nSkip > 0) {
        --injection.nSkip;
        return S_OK;
    }
    // Copied first, because injection refers into the entry that may be erased next.
    HRESULT hr = injection.hr;
    // With nSkip 2 and nCount 1, calls one and two pass, the third fails and removes the entry,
    // and the fourth passes. A negative nCount skips the decrement, so its entry stays.
    if (injection.nCount > 0 && --injection.nCount == 0) {
        table.entries.erase(it);
    }
    return hr;
}

void CountOperation(const char* pOperation)
{
    InjectionTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    ++table.calls[pOperation];
}

} // namespace sim

SIMAPI void SimInjectFailure(const char* operation, HRESULT hr, int skip, int count)
{
    if (!operation) {
        return;
    }
    sim::InjectionTable& table = sim::Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    if (count == 0) {
        table.entries.erase(operation);
        return;
    }
    table.entries[operation] = sim::Injection{hr, skip < 0 ? 0 : skip, count};
}

SIMAPI void SimClearFailures(void)
{
    sim::InjectionTable& table = sim::Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    // The call counts are left alone and go on from where they were.
    table.entries.clear();
}

SIMAPI LONG SimOperationCalls(const char* operation)
{
    if (!operation) {
        return 0;
    }
    sim::InjectionTable& table = sim::Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    // find, unlike operator[], adds no entry for a name never called.
    auto it = table.calls.find(operation);
    return it == table.calls.end() ? 0 : it->second;
}
