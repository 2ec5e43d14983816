// Captures that describe their frames: each frame numbered and timed, and
// handed to the extended callback.
#include "channel/CaptureChannel.h"

HRESULT CaptureChannel::DescribeFrames(FrameCallbackEx callback, void* pUser)
{
    CAutoLock lock(&m_csFrame);
    m_pfnFrameCallbackEx = callback;
    m_pFrameUser = pUser;
    return S_OK;
}

HRESULT CaptureChannel::OnStartStreaming()
{
    CAutoLock lock(&m_csFrame);
    m_FrameCounter.ForgetLastSample();
    return S_OK;
}

void CaptureChannel::RestartFrameCount()
{
    // m_State is written under the filter lock, which comes before
    // m_csFrame in the library's order.
    CAutoLock lockFilter(&m_InterfaceLock);
    if (m_State != State_Stopped) {
        return;
    }
    CAutoLock lock(&m_csFrame);
    m_FrameCounter.Restart();
}

void CaptureChannel::DeliverDescribed(IMediaSample* pSample, BYTE* pBuffer, LONG stride,
                                      LONG image)
{
    DSCAPTURE_FRAME frame{};
    m_FrameCounter.Count(pSample, m_tStart, m_tFrameInterval, &frame);
    frame.pixels = pBuffer;
    frame.size = image;
    frame.stride = stride;
    frame.width = m_lFrameWidth;
    frame.height = m_lFrameHeight;
    frame.deviceNumber = m_nDeviceNumber;
    if (m_bTopDown) {
        frame.flags |= DSCAPTURE_FRAME_TOP_DOWN;
    }
    if (m_pfnFrameCallbackEx) {
        m_pfnFrameCallbackEx(&frame, m_pFrameUser);
    }
}
