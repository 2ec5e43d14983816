// The filters registered on the simulated machine for the graph builder's
// intelligent connect: the platform's converters of the chosen profile,
// and filters tests register.
#pragma once

#include <string>
#include <vector>

#include "simctl.h"

namespace sim {

struct RegisteredFilter {
    std::wstring name; // the name the graph adds it under
    DWORD dwMerit;
    std::vector<SimMediaTypePair> inputs; // GUID_NULL matches any
    SimFilterFactory pfnCreate;
    void* pContext;
};

// The registered filters whose inputs take one of `types` (a pin's offered
// types, in its order) and whose merit is above MERIT_DO_NOT_USE: highest
// merit first; among equal merits the one taking an earlier type first,
// then in order of registration.
std::vector<RegisteredFilter> MatchingFilters(const std::vector<SimMediaTypePair>& types);

// The converter profile in force (SimConverterProfile).
int ConverterProfile();

// Every filter tests registered goes, and the profile is the default again.
void ResetFilterMapper();

// Windows' converters for a machine nobody configured, unless a profile was
// chosen already.
void OfferDemoConverters();

} // namespace sim
