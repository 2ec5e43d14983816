// The converters the platform registers, by profile.
#pragma once

#include <vector>

#include "mapper/FilterMapper.h"

namespace sim {

// What a profile (SimConverterProfile) registers, in order of registration.
std::vector<RegisteredFilter> PlatformConverters(int nProfile);

} // namespace sim
