// Format requests of CaptureManager: forwarded to the channel in the slot.
#include "channel/CaptureChannel.h"
#include "manager/CaptureManager.h"
#include "manager/SlotCalls.h"

void CaptureManager::SetVideoResolution(LONG index, LONG bits, LONG width, LONG height, LONG fps)
{
    if (!IsSlot(index) || CaptureChannel::IsInCallback()) {
        return;
    }
    CAutoLock lockSlot(&m_acsSlots[index]);
    CaptureChannel* pChannel = Channel(index);
    if (!pChannel) {
        return;
    }
    // A size the device took came at the rate it could give: asking for
    // the rate again would only be refused.
    if (!pChannel->SetResolution(bits, width, height, fps)) {
        pChannel->SetFrameRate(static_cast<double>(fps));
    }
}

bool CaptureManager::SetFrameRate(LONG index, double fps)
{
    if (!IsSlot(index) || CaptureChannel::IsInCallback()) {
        return false;
    }
    CAutoLock lockSlot(&m_acsSlots[index]);
    CaptureChannel* pChannel = Channel(index);
    return pChannel && pChannel->SetFrameRate(fps);
}

// Works from anywhere, callbacks included: it waits for nothing but the
// table and the channel's record of the request.
void CaptureManager::GetResolution(LONG index, LONG* pWidth, LONG* pHeight)
{
    *pWidth = 0;
    *pHeight = 0;
    if (!IsSlot(index)) {
        return;
    }
    CAutoLock lockTable(&m_csTable);
    if (CaptureChannel* pChannel = m_apChannels[index]) {
        pChannel->GetRequestedSize(pWidth, pHeight);
    }
}

int32_t CaptureManager::SetCaptureMode(LONG index, LONG width, LONG height, double fps,
                                       uint32_t subtype)
{
    return WithCapture(index, [&](CaptureChannel* pChannel) {
        return pChannel->SetCaptureMode(width, height, fps, subtype);
    });
}

// Under the slot's lock, as it waits for a frame in delivery to end.
int32_t CaptureManager::GetCaptureMode(LONG index, DSCAPTURE_CAPTURE_MODE* pMode)
{
    return WithCapture(index,
                       [&](CaptureChannel* pChannel) { return pChannel->GetCaptureMode(pMode); });
}
