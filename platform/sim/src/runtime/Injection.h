// Failures that tests inject into named platform operations.
#pragma once

#include "simwin.h"

namespace sim {

// The answer an injection gives to the next call of `pOperation`, which then
// counts as consumed; S_OK when nothing is injected for it. Every platform
// operation that can be made to fail asks this before doing its work, and
// answers anything but S_OK instead of doing it.
HRESULT InjectedFailure(const char* pOperation);

// Counts a call of `pOperation` for SimOperationCalls, with no injection.
void CountOperation(const char* pOperation);

} // namespace sim
