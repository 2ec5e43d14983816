// Captures that describe their frames: each frame numbered and timed, kept
// as the newest for polling, and handed to the extended callback.
#include <new>

#include "channel/CaptureChannel.h"
#include "channel/LatestFrame.h"

HRESULT CaptureChannel::DescribeFrames(FrameCallbackEx callback, void* pUser, bool bKeepLatest)
{
    CAutoLock lock(&m_csFrame);
    if (bKeepLatest && !m_pLatestFrame) {
        m_pLatestFrame = new (std::nothrow) LatestFrame();
        if (!m_pLatestFrame) {
            return E_OUTOFMEMORY;
        }
    }
    m_pfnFrameCallbackEx = callback;
    m_pFrameUser = pUser;
    return S_OK;
}

int32_t CaptureChannel::CopyLatestFrame(LONG layout, void* pBuffer, LONG stride, LONG bufferSize,
                                        DSCAPTURE_FRAME* pFrame)
{
    // The mailbox is made before the device is attached and lives as long
    // as the channel: no lock of the channel is needed to reach it.
    if (!m_pLatestFrame) {
        return DSCAPTURE_NOT_SUPPORTED;
    }
    return m_pLatestFrame->Copy(layout, pBuffer, stride, bufferSize, pFrame);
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
    if (m_pLatestFrame) {
        m_pLatestFrame->Store(frame);
    }
    if (m_pfnFrameCallbackEx) {
        m_pfnFrameCallbackEx(&frame, m_pFrameUser);
    }
}
