// Releases of a semaphore that stop at its maximum count.
#pragma once

#include "simwin.h"

namespace sim {

// Raises the semaphore's count by up to `llCount`, as far as its maximum
// allows; answers false for a handle that is not a semaphore.
bool ReleaseSemaphoreUpTo(HANDLE semaphore, LONGLONG llCount);

} // namespace sim
