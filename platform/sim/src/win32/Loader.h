// The loader lock: held while a module's entry point runs, as the
// platform's loader holds it around DllMain.
#pragma once

namespace sim {

// Whether the calling thread is inside a module's entry point.
bool HoldsLoaderLock();

// What would hang on the platform when done inside the loader lock: told to
// the record and counted for SimLoaderLockFaults, and then done anyway, so
// that a test fails rather than hangs.
void ReportLoaderLockFault(const char* pWhat);

} // namespace sim
