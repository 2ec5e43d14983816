// Apartment membership of the calling thread.
#pragma once

namespace sim {

// True while the calling thread has initialised COM more often than it has
// uninitialised it.
bool HasApartment();

} // namespace sim
