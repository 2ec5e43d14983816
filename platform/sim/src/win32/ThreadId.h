// Thread ids handed out by the platform.
#pragma once

#include "simwin.h"

namespace sim {

// A new id, never 0 and never handed out before.
DWORD NewThreadId();

// Makes `dwId` the calling thread's id; called first thing on threads that
// CreateThread starts, whose id the creator already knows.
void AdoptThreadId(DWORD dwId);

} // namespace sim
