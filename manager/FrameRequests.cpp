// Frames with their descriptions: captures opened to describe each frame,
// and copies of a capture's newest frame, forwarded to the channel.
#include "channel/CaptureChannel.h"
#include "manager/CaptureManager.h"
#include "manager/SlotCalls.h"

int32_t CaptureManager::CreateCaptureEx(LONG index, FrameCallbackEx callback, void* pUser,
                                        LONG flags)
{
    if (!IsSlot(index)) {
        return DSCAPTURE_BAD_INDEX;
    }
    if (CaptureChannel::IsInCallback()) {
        return DSCAPTURE_IN_CALLBACK;
    }
    if (flags & ~LONG(DSCAPTURE_KEEP_LATEST)) {
        return DSCAPTURE_BAD_ARGUMENT;
    }
    CAutoLock lockSlot(&m_acsSlots[index]);
    // The device is found first, so that a position without one leaves the
    // slot as it was.
    IMoniker* pMoniker = GetDeviceMoniker(index);
    if (!pMoniker) {
        return DSCAPTURE_NO_DEVICE;
    }
    CaptureChannel* pChannel = NewChannel();
    if (!pChannel || FAILED(pChannel->DescribeFrames(callback, pUser,
                                                     (flags & DSCAPTURE_KEEP_LATEST) != 0))) {
        if (pChannel) {
            pChannel->Release();
        }
        pMoniker->Release();
        return DSCAPTURE_REFUSED;
    }
    PlaceChannel(index, pChannel);
    pChannel->KeepDeviceIdentity(IdentityOf(pMoniker));
    pChannel->AttachDevice(pMoniker, nullptr, 0, index + 1, 0);
    pMoniker->Release();
    return DSCAPTURE_OK;
}

int32_t CaptureManager::CopyLatestFrame(LONG index, LONG layout, void* pBuffer, LONG stride,
                                        LONG bufferSize, DSCAPTURE_FRAME* pFrame)
{
    return ReadCapture(index, [&](CaptureChannel* pChannel) {
        return pChannel->CopyLatestFrame(layout, pBuffer, stride, bufferSize, pFrame);
    });
}
