// Format requests of CaptureManager: forwarded to the channel in the slot.
#include "channel/CaptureChannel.h"
#include "manager/CaptureManager.h"

void CaptureManager::SetVideoResolution(LONG index, LONG bits, LONG width, LONG height, LONG fps)
{
    CaptureChannel* pChannel = Channel(index);
    if (!pChannel) {
        return;
    }
    pChannel->SetResolution(bits, width, height);
    pChannel->SetFrameRate(static_cast<double>(fps));
}

bool CaptureManager::SetFrameRate(LONG index, double fps)
{
    CaptureChannel* pChannel = Channel(index);
    return pChannel && pChannel->SetFrameRate(fps);
}

void CaptureManager::GetResolution(LONG index, LONG* pWidth, LONG* pHeight)
{
    CaptureChannel* pChannel = Channel(index);
    *pWidth = pChannel ? pChannel->RequestedWidth() : 0;
    *pHeight = pChannel ? pChannel->RequestedHeight() : 0;
}
