// Format control of CaptureChannel: the device's capture pin is told one of
// the two kept 24-bit formats, or a new average frame time, through its
// stream configuration. The graph is never stopped for it.
#include <cmath>
#include <initializer_list>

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

// COM identity: the same object whatever interface each pointer is.
bool IsSameObject(IUnknown* pFirst, IUnknown* pSecond)
{
    IUnknown* pFirstIdentity = nullptr;
    IUnknown* pSecondIdentity = nullptr;
    pFirst->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pFirstIdentity));
    pSecond->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pSecondIdentity));
    const bool bSame = pFirstIdentity && pFirstIdentity == pSecondIdentity;
    if (pFirstIdentity) {
        pFirstIdentity->Release();
    }
    if (pSecondIdentity) {
        pSecondIdentity->Release();
    }
    return bSame;
}

} // namespace

// Only S_OK counts as found; an interface that comes with another success
// code is let go.
IAMStreamConfig* CaptureChannel::FindStreamConfig()
{
    for (const GUID* pType : {&MEDIATYPE_Interleaved, &MEDIATYPE_Video}) {
        IAMStreamConfig* pConfig = nullptr;
        const HRESULT hr =
            m_pCaptureBuilder->FindInterface(&PIN_CATEGORY_CAPTURE, pType, m_pCaptureFilter,
                                             IID_IAMStreamConfig, reinterpret_cast<void**>(&pConfig));
        if (hr == S_OK && pConfig) {
            return pConfig;
        }
        if (SUCCEEDED(hr) && pConfig) {
            pConfig->Release();
        }
    }
    return nullptr;
}

// A device that takes a format while stopped reconnects its own pin. When
// the sink hangs off another filter's pin instead (the Smart Tee that the
// builder puts behind a device without a preview pin), the platform leaves
// the sink's connection on the old type, and the tee's preview output on an
// allocator that nobody commits any more: no frame would reach the sink.
// Connecting the sink again through the graph agrees the new type with it.
// A running graph cannot be reconnected; there the change, if the device
// takes it at all, rides on the samples.
void CaptureChannel::ReconnectSinkAfterChange()
{
    OAFilterState state = State_Running;
    if (!m_pMediaControl || FAILED(m_pMediaControl->GetState(0, &state)) || state != State_Stopped) {
        return;
    }
    IPin* pInput = GetPin(0);
    IPin* pPeer = nullptr;
    if (!pInput || FAILED(pInput->ConnectedTo(&pPeer)) || !pPeer) {
        return;
    }
    PIN_INFO info = {};
    const bool bKnown = SUCCEEDED(pPeer->QueryPinInfo(&info));
    pPeer->Release();
    if (!bKnown) {
        return;
    }
    const bool bFromDevice = info.pFilter && IsSameObject(info.pFilter, m_pCaptureFilter);
    if (info.pFilter) {
        info.pFilter->Release();
    }
    if (!bFromDevice) {
        m_pGraph->Reconnect(pInput);
    }
}

void CaptureChannel::SetResolution(LONG bits, LONG width, LONG height)
{
    {
        CAutoLock lockRequest(&m_csRequest);
        m_lRequestedWidth = width;
        m_lRequestedHeight = height;
    }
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
    // Whatever the device answers, the sink learns the new geometry only
    // when the platform agrees the type with it.
    if (pConfig->SetFormat(pmt) == S_OK) {
        ReconnectSinkAfterChange();
    }
    pConfig->Release();
}

void CaptureChannel::GetRequestedSize(LONG* pWidth, LONG* pHeight)
{
    CAutoLock lockRequest(&m_csRequest);
    *pWidth = m_lRequestedWidth;
    *pHeight = m_lRequestedHeight;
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
                if (hr == S_OK) {
                    ReconnectSinkAfterChange();
                }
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
