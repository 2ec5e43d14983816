// Waitable kernel objects behind HANDLEs: events, semaphores and threads.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "simwin.h"

namespace sim {

// One lock guards the state of every waitable object, so that a wait on
// several objects can test and take them all at once.
std::mutex& WaitLock();

// One waiting thread: registered with each object it waits on, and woken
// only when one of those becomes signalled. The platform's waits behave so:
// SetEvent and its siblings release the threads waiting on that object and
// no others ("Synchronization Objects", Win32 documentation).
struct CWaitBlock {
    std::condition_variable cvWake;
};

class CWaitable {
public:
    virtual ~CWaitable() = default;
    // Both with WaitLock held.
    virtual bool IsSignalled() const = 0;
    // What a satisfied wait does to the object: an auto-reset event resets,
    // a semaphore counts down; the others stay as they are.
    virtual void Acquire() {}
    // A thread, whose end a wait inside the loader lock cannot see.
    virtual bool IsThread() const { return false; }

    // With WaitLock held.
    void AddWaiter(CWaitBlock* pBlock) { m_apWaiters.push_back(pBlock); }
    void RemoveWaiter(CWaitBlock* pBlock);

protected:
    // With WaitLock held, once the object has become signalled: its own
    // waiters test again. Every one of them is woken, since a waiter for
    // all of several objects may not be able to take it.
    void WakeWaiters();

private:
    std::vector<CWaitBlock*> m_apWaiters; // guarded by WaitLock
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
