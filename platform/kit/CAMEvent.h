// A platform event, manual or automatic reset, owned for the object's
// lifetime. Converts to its HANDLE for waits on several objects and for
// clock advises.
#pragma once

#include "KitPlatform.h"

class CAMEvent {
public:
    // `phr`, when given, receives E_OUTOFMEMORY if the event cannot be made;
    // it is left alone otherwise.
    explicit CAMEvent(BOOL fManualReset = FALSE, HRESULT* phr = nullptr);
    ~CAMEvent();
    CAMEvent(const CAMEvent&) = delete;
    CAMEvent& operator=(const CAMEvent&) = delete;

    operator HANDLE() const { return m_hEvent; }

    void Set();
    void Reset();
    // TRUE when the event is (or becomes) signalled within `dwTimeout` ms.
    BOOL Wait(DWORD dwTimeout = INFINITE);
    // TRUE when the event is signalled now; never waits.
    BOOL Check() { return Wait(0); }

private:
    HANDLE m_hEvent;
};
