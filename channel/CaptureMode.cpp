// The mode of a capture: any size its device lists, at any rate, in any run
// state, through the same change as the two sizes of SetResolution; and
// the mode the capture is in.
#include "channel/CaptureChannel.h"
#include "channel/SubtypeCode.h"

int32_t CaptureChannel::SetCaptureMode(LONG width, LONG height, double fps, uint32_t subtype)
{
    if (width <= 0 || height <= 0 || (fps != 0.0 && !KeptFormats::IsUsableFrameRate(fps))) {
        return DSCAPTURE_BAD_ARGUMENT;
    }
    if (!m_pCaptureFilter) {
        return DSCAPTURE_NO_DEVICE;
    }
    if (subtype == DSCAPTURE_SUBTYPE_OTHER) {
        return ApplyKeptFormat(width, height, fps, nullptr);
    }
    const GUID asked = SubtypeOfCode(subtype);
    return ApplyKeptFormat(width, height, fps, &asked);
}

// The device's side is read from the connection its stream reaches the
// sink with; without one nothing is delivered, and there is no mode.
int32_t CaptureChannel::GetCaptureMode(DSCAPTURE_CAPTURE_MODE* pMode)
{
    if (!pMode) {
        return DSCAPTURE_BAD_ARGUMENT;
    }
    *pMode = DSCAPTURE_CAPTURE_MODE{};
    IPin* pPin = m_pCaptureFilter ? DeviceStreamPin() : nullptr;
    if (!pPin) {
        return DSCAPTURE_NO_DEVICE;
    }
    AM_MEDIA_TYPE mt = {};
    const HRESULT hr = pPin->ConnectionMediaType(&mt);
    pPin->Release();
    if (FAILED(hr)) {
        return DSCAPTURE_NO_DEVICE;
    }
    pMode->subtype = SubtypeCode(mt.subtype);
    if (mt.formattype == FORMAT_VideoInfo && mt.pbFormat &&
        mt.cbFormat >= sizeof(VIDEOINFOHEADER)) {
        pMode->bitCount = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader.biBitCount;
    }
    FreeMediaType(mt);
    {
        CAutoLock lockFrame(&m_csFrame);
        pMode->width = m_lFrameWidth;
        pMode->height = m_lFrameHeight;
    }
    // Read back after every change the device took.
    pMode->fps = m_dFrameRate;
    return DSCAPTURE_OK;
}
