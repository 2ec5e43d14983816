// Format control of CaptureChannel: the device's capture pin is told one of
// the two kept 24-bit formats, or a new average frame time, through its
// stream configuration. The graph is never stopped for it.
#include <cmath>

#include "channel/CaptureChannel.h"

namespace {

const double kUnitsPerSecond = 10000000.0;

// 10,000,000 / fps must be a number that a REFERENCE_TIME can hold.
bool IsUsableFrameRate(double fps)
{
    if (!std::isfinite(fps) || fps == 0.0) {
        return false;
    }
    const double units = kUnitsPerSecond / fps;
    const double limit = 9223372036854775808.0; // 2^63
    return units < limit && units >= -limit;
}

} // namespace

IAMStreamConfig* CaptureChannel::FindStreamConfig()
{
    IAMStreamConfig* pConfig = nullptr;
    if (m_pCaptureBuilder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Interleaved,
                                         m_pCaptureFilter, IID_IAMStreamConfig,
                                         reinterpret_cast<void**>(&pConfig)) == S_OK &&
        pConfig) {
        return pConfig;
    }
    pConfig = nullptr;
    if (m_pCaptureBuilder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video,
                                         m_pCaptureFilter, IID_IAMStreamConfig,
                                         reinterpret_cast<void**>(&pConfig)) == S_OK &&
        pConfig) {
        return pConfig;
    }
    return nullptr;
}

void CaptureChannel::SetResolution(LONG bits, LONG width, LONG height)
{
    m_lRequestedWidth = width;
    m_lRequestedHeight = height;
    if (!m_pCaptureFilter || bits != 24) {
        return;
    }
    AM_MEDIA_TYPE* pmt = nullptr;
    if (width == 320) {
        if (height != 240) {
            return;
        }
        pmt = m_pFormat320x240;
    } else if (width == 640 && height == 480) {
        pmt = m_pFormat640x480;
    }
    if (!pmt) {
        return;
    }
    IAMStreamConfig* pConfig = FindStreamConfig();
    if (!pConfig) {
        return;
    }
    // The device's answer changes nothing here: the sink learns the new
    // geometry when the platform agrees the type with it.
    pConfig->SetFormat(pmt);
    pConfig->Release();
}

bool CaptureChannel::SetFrameRate(double fps)
{
    if (!m_pCaptureBuilder || !IsUsableFrameRate(fps)) {
        return false;
    }
    IAMStreamConfig* pConfig = FindStreamConfig();
    if (!pConfig) {
        return false;
    }
    if (fps != m_dFrameRate) {
        AM_MEDIA_TYPE* pmt = nullptr;
        if (pConfig->GetFormat(&pmt) != S_OK || !pmt) {
            pConfig->Release();
            return false;
        }
        HRESULT hr = S_OK;
        // A format that is not a VIDEOINFOHEADER has no frame time to set;
        // the change counts as taken. One too short to hold the header is
        // not read.
        if (pmt->formattype == FORMAT_VideoInfo) {
            if (pmt->pbFormat && pmt->cbFormat >= sizeof(VIDEOINFOHEADER)) {
                VIDEOINFOHEADER* pHeader = reinterpret_cast<VIDEOINFOHEADER*>(pmt->pbFormat);
                pHeader->AvgTimePerFrame = static_cast<REFERENCE_TIME>(kUnitsPerSecond / fps);
                hr = pConfig->SetFormat(pmt);
            } else {
                hr = E_FAIL;
            }
        }
        DeleteMediaType(pmt);
        if (hr != S_OK) {
            pConfig->Release();
            return false;
        }
    }
    m_dFrameRate = fps;
    pConfig->Release();
    return true;
}
