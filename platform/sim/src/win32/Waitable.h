// Waitable kernel objects behind HANDLEs: events, semaphores and threads.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

#include "simwin.h"

namespace sim {

// One lock guards the state of every waitable object, so that a wait on
// several objects can test and take them all at once; every change of state
// wakes all waiters, who test again.
std::mutex& WaitLock();
std::condition_variable& WaitCondition();
void NotifyWaiters(); // with WaitLock held

class CWaitable {
public:
    virtual ~CWaitable() = default;
    // Both with WaitLock held.
    virtual bool IsSignalled() const = 0;
    // What a satisfied wait does to the object: an auto-reset event resets,
    // a semaphore counts down; the others stay as they are.
    virtual void Acquire() {}
};

// The handle table: handle values are never reused, so a stale handle is
// simply unknown rather than someone else's object.
HANDLE InsertHandle(std::shared_ptr<CWaitable> pObject);
std::shared_ptr<CWaitable> LookupHandle(HANDLE handle);
bool RemoveHandle(HANDLE handle);

// The object behind `handle` if it is of type T.
template <class T>
std::shared_ptr<T> LookupHandleOf(HANDLE handle)
{
    return std::dynamic_pointer_cast<T>(LookupHandle(handle));
}

} // namespace sim
