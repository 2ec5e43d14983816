// The moniker of the simulated device at a position, found the way the
// library finds it: through the system device enumerator.
#pragma once

#include "platform.h"

// A reference owned by the caller, or null. Needs an apartment.
IMoniker* DeviceMoniker(int position);
