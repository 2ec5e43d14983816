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
        const int32_t answer = pChannel->GetCaptureState(pState, &hrLastFailure);
        // A device gone from the machine's list is lost, whether or not its
        // filter told its graph (a stopped one streams nothing to notice).
        if (answer == DSCAPTURE_OK && *pState != DSCAPTURE_STATE_NO_DEVICE &&
            *pState != DSCAPTURE_STATE_DEVICE_LOST && !IsDeviceListed(pChannel->DeviceIdentity())) {
            *pState = DSCAPTURE_STATE_DEVICE_LOST;
        }
        return answer;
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
