/*
 * Keeps one process-wide table of the filters callers add and the converter profile in force, and
 * works out from it which filters can take a pin's offered media types. The profile is stored only
 * as a number: its filters are built afresh for each query and placed ahead of the added ones. One
 * mutex guards the table and is not recursive. Each function that uses the table locks it itself,
 * so none may call another, and PlatformConverters may not call back, while it is held.
 */
#include "mapper/FilterMapper.h"

#include <algorithm>
#include <mutex>

#include "mapper/PlatformConverters.h"

namespace sim {
namespace {

struct Registration {
    int nCookie;
    RegisteredFilter filter;
};

struct MapperTable {
    std::mutex mutex;
    int nProfile = SIM_CONVERTERS_NONE;
    // Once true it stays true, so OfferDemoConverters no longer changes the profile, even when the
    // choice was SIM_CONVERTERS_NONE.
    bool bProfileChosen = false; // by a reset or SimSetConverterProfile
    // Raised before use, so the first cookie is 1 and 0 is left to mean failure. A reset does not
    // rewind it, so a cookie from before the reset cannot remove a later registration.
    int nLastCookie = 0;
    std::vector<Registration> registrations; // in order of registration
};

MapperTable& Table()
{
    static MapperTable* s_pTable = new MapperTable; // outlives static destructors
    return *s_pTable;
}

// The wildcard works on the registered side only: an offered GUID_NULL matches nothing but a
// registered GUID_NULL.
bool Matches(const GUID& registered, const GUID& offered)
{
    return registered == GUID_NULL || registered == offered;
}

} // namespace

std::vector<RegisteredFilter> MatchingFilters(const std::vector<SimMediaTypePair>& types)
{
    // Each filter with the position of the first offered type it takes.
    std::vector<std::pair<RegisteredFilter, size_t>> matching;
    {
        std::lock_guard<std::mutex> lock(Table().mutex);
        // The platform's own converters were registered before anything
        // a test adds.
        std::vector<RegisteredFilter> registered = PlatformConverters(Table().nProfile);
        for (const Registration& registration : Table().registrations) {
            registered.push_back(registration.filter);
        }
        for (const RegisteredFilter& filter : registered) {
            // Never tried at or below MERIT_DO_NOT_USE (the platform's
            // documentation of merits).
            if (filter.dwMerit <= MERIT_DO_NOT_USE) {
                continue;
            }
            for (size_t nType = 0; nType < types.size(); ++nType) {
                const SimMediaTypePair& type = types[nType];
                // Major type and subtype must both match within the same input pair.
                const bool bTakes = std::any_of(
                    filter.inputs.begin(), filter.inputs.end(), [&](const SimMediaTypePair& input) {
                        return Matches(input.majortype, type.majortype) &&
                               Matches(input.subtype, type.subtype);
                    });
                if (bTakes) {
                    matching.emplace_back(filter, nType);
                    // Stopping at the first hit lists a filter once, at its earliest position: one
                    // that takes offered types 1 and 2 is kept with 1.
                    break;
                }
            }
        }
    }
    // In order of merit (IGraphBuilder::Connect); among equal merits, which
    // the documentation leaves open, the one for the pin's earlier type
    // first, so that a source connects in the type it prefers.
    std::stable_sort(matching.begin(), matching.end(), [](const auto& a, const auto& b) {
        // Entries of (merit, position) (5, 1), (5, 0), (6, 2) come out as (6, 2), (5, 0), (5, 1).
        if (a.first.dwMerit != b.first.dwMerit) {
            return a.first.dwMerit > b.first.dwMerit;
        }
        return a.second < b.second;
    });
    std::vector<RegisteredFilter> filters;
    for (auto& entry : matching) {
        filters.push_back(entry.first);
    }
    return filters;
}

int ConverterProfile()
{
    std::lock_guard<std::mutex> lock(Table().mutex);
    return Table().nProfile;
}

void ResetFilterMapper()
{
    std::lock_guard<std::mutex> lock(Table().mutex);
    Table().registrations.clear();
    Table().nProfile = SIM_CONVERTERS_NONE;
    Table().bProfileChosen = true;
}

void OfferDemoConverters()
{
    std::lock_guard<std::mutex> lock(Table().mutex);
    if (!Table().bProfileChosen) {
        Table().nProfile = SIM_CONVERTERS_WINDOWS;
    }
}

} // namespace sim

SIMAPI int SimRegisterFilter(const wchar_t* name, DWORD merit, const struct SimMediaTypePair* inputs,
                             int inputCount, SimFilterFactory create, void* context)
{
    if (!name || !create || inputCount <= 0 || !inputs) {
        return 0;
    }
    sim::Registration registration;
    registration.filter.name = name;
    registration.filter.dwMerit = merit;
    // The types are copied, so the caller's array may go after the call; the context is kept as a
    // bare pointer.
    registration.filter.inputs.assign(inputs, inputs + inputCount);
    registration.filter.pfnCreate = create;
    registration.filter.pContext = context;
    std::lock_guard<std::mutex> lock(sim::Table().mutex);
    registration.nCookie = ++sim::Table().nLastCookie;
    sim::Table().registrations.push_back(registration);
    return registration.nCookie;
}

// An unknown cookie changes nothing. Lists MatchingFilters has already returned are copies and
// keep the filter's factory and context.
SIMAPI void SimUnregisterFilter(int cookie)
{
    std::lock_guard<std::mutex> lock(sim::Table().mutex);
    auto& registrations = sim::Table().registrations;
    registrations.erase(std::remove_if(registrations.begin(), registrations.end(),
                                       [cookie](const sim::Registration& registration) {
                                           return registration.nCookie == cookie;
                                       }),
                        registrations.end());
}

// An unknown profile is ignored and does not count as a choice.
SIMAPI void SimSetConverterProfile(int profile)
{
    if (profile != SIM_CONVERTERS_NONE && profile != SIM_CONVERTERS_WINDOWS) {
        return;
    }
    std::lock_guard<std::mutex> lock(sim::Table().mutex);
    sim::Table().nProfile = profile;
    sim::Table().bProfileChosen = true;
}
