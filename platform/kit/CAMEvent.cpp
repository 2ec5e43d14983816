#include "CAMEvent.h"

CAMEvent::CAMEvent(BOOL fManualReset, HRESULT* phr)
    : m_hEvent(CreateEvent(nullptr, fManualReset, FALSE, nullptr))
{
    if (!m_hEvent && phr) {
        *phr = E_OUTOFMEMORY;
    }
}

CAMEvent::~CAMEvent()
{
    if (m_hEvent) {
        CloseHandle(m_hEvent);
    }
}

void CAMEvent::Set()
{
    if (m_hEvent) {
        SetEvent(m_hEvent);
    }
}

void CAMEvent::Reset()
{
    if (m_hEvent) {
        ResetEvent(m_hEvent);
    }
}

BOOL CAMEvent::Wait(DWORD dwTimeout)
{
    if (!m_hEvent) {
        return FALSE;
    }
    return WaitForSingleObject(m_hEvent, dwTimeout) == WAIT_OBJECT_0;
}
