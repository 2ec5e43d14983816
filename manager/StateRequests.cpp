// A capture's state: forwarded to the channel in the slot.
#include "channel/CaptureChannel.h"
#include "manager/CaptureManager.h"
#include "manager/SlotCalls.h"

// Under the slot's lock and refused inside callbacks: it asks the graph.
int32_t CaptureManager::GetCaptureState(LONG index, int32_t* pState, int32_t* pLastFailure)
{
    if (!pState) {
        return DSCAPTURE_BAD_ARGUMENT;
    }
    HRESULT hrLastFailure = S_OK;
    const int32_t result = WithSlot(index, [&](CaptureChannel* pChannel) -> int32_t {
        if (!pChannel) {
            *pState = DSCAPTURE_STATE_EMPTY;
            return DSCAPTURE_OK;
        }
        return pChannel->GetCaptureState(pState, &hrLastFailure);
    });
    if (result != DSCAPTURE_OK) {
        *pState = DSCAPTURE_STATE_EMPTY;
        hrLastFailure = S_OK;
    }
    if (pLastFailure) {
        *pLastFailure = static_cast<int32_t>(hrLastFailure);
    }
    return result;
}
