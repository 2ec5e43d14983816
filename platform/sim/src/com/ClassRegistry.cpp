// The class registry and CoCreateInstance over it.
#include "com/ClassRegistry.h"

#include <mutex>
#include <string>
#include <vector>

#include "com/Apartment.h"
#include "runtime/Injection.h"

namespace sim {
namespace {

// Maps class ids to creator functions and builds objects from them. ClassRegistrar objects fill
// the table through RegisterClass while the library loads; CoCreateInstance looks a class up and
// leaves the rest to its creator. One mutex guards the table and is held only while entries are
// read or changed.
struct ClassEntry {
    CLSID clsid;
    const char* pName;
    ClassCreator pfnCreate;
    bool bAggregatable;
};

struct ClassTable {
    std::mutex mutex;
    std::vector<ClassEntry> entries;
};

// Built on first use, since registrars run during static initialisation in
// whatever order the linker chose.
ClassTable& Classes()
{
    static ClassTable* s_pTable = new ClassTable;
    return *s_pTable;
}

// Copies the entry out so that the creator runs after the lock is released; a creator that itself
// called CoCreateInstance would otherwise block on this mutex.
bool FindClass(REFCLSID clsid, ClassEntry* pEntry)
{
    ClassTable& table = Classes();
    std::lock_guard<std::mutex> lock(table.mutex);
    for (const ClassEntry& entry : table.entries) {
        if (entry.clsid == clsid) {
            *pEntry = entry;
            return true;
        }
    }
    return false;
}

} // namespace

void RegisterClass(REFCLSID clsid, const char* pName, ClassCreator pfnCreate, bool bAggregatable)
{
    ClassTable& table = Classes();
    std::lock_guard<std::mutex> lock(table.mutex);
    for (ClassEntry& entry : table.entries) {
        if (entry.clsid == clsid) {
            entry = ClassEntry{clsid, pName, pfnCreate, bAggregatable};
            return;
        }
    }
    table.entries.push_back(ClassEntry{clsid, pName, pfnCreate, bAggregatable});
}

} // namespace sim

SIMAPI HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid,
                                LPVOID* ppv)
{
    if (!ppv) {
        return E_POINTER;
    }
    *ppv = nullptr;
    if (!sim::HasApartment()) {
        return CO_E_NOTINITIALIZED;
    }
    sim::ClassEntry entry;
    // A context without an in-process bit gets the same answer as an unknown class.
    if (!(context & CLSCTX_INPROC) || !sim::FindClass(clsid, &entry)) {
        return REGDB_E_CLASSNOTREG;
    }
    // The operation name is built per class, such as CoCreateInstance(SystemClock). A failure
    // injected for it comes back before the aggregation check and before the creator runs.
    HRESULT hr = sim::InjectedFailure((std::string("CoCreateInstance(") + entry.pName + ")").c_str());
    if (hr != S_OK) {
        return hr;
    }
    // An aggregated object hands out its inner IUnknown only.
    if (outer && (!entry.bAggregatable || riid != IID_IUnknown)) {
        return CLASS_E_NOAGGREGATION;
    }
    return entry.pfnCreate(outer, riid, ppv);
}
