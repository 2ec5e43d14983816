// How the calls beyond the nine reach one slot's capture: the slot checked,
// the lock the call needs held, and the result code for a slot that cannot
// answer.
#pragma once

#include "channel/CaptureChannel.h"
#include "manager/CaptureManager.h"

template <class Action>
int32_t CaptureManager::WithSlot(LONG index, Action action)
{
    if (!IsSlot(index)) {
        return DSCAPTURE_BAD_INDEX;
    }
    if (CaptureChannel::IsInCallback()) {
        return DSCAPTURE_IN_CALLBACK;
    }
    CAutoLock lockSlot(&m_acsSlots[index]);
    return action(Channel(index));
}

template <class Action>
int32_t CaptureManager::WithCapture(LONG index, Action action)
{
    return WithSlot(index, [&action](CaptureChannel* pChannel) -> int32_t {
        return pChannel ? action(pChannel) : DSCAPTURE_EMPTY_SLOT;
    });
}

template <class Action>
int32_t CaptureManager::ReadCapture(LONG index, Action action)
{
    if (!IsSlot(index)) {
        return DSCAPTURE_BAD_INDEX;
    }
    CAutoLock lockTable(&m_csTable);
    CaptureChannel* pChannel = m_apChannels[index];
    if (!pChannel) {
        return DSCAPTURE_EMPTY_SLOT;
    }
    return action(pChannel);
}
