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

// Called by a thread whose function has returned, before its handle is
// signalled: its detach notifications wait for the loader lock, so while
// another thread is inside an entry point the ending thread waits, unless
// a thread inside the loader lock waits for threads to end, a fault already
// reported: then the ending threads go on, so that the test fails rather
// than hangs.
void PassLoaderAtThreadEnd();
// Around such a reported wait.
void BeginLoaderLockThreadWait();
void EndLoaderLockThreadWait();

} // namespace sim
