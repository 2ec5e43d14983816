// The state of a capture, and the last platform call that failed on it:
// worked out when asked, from what the channel recorded as it went and from
// the events its graph has queued, read without waiting. The library starts
// no thread for it.
#include "channel/CaptureChannel.h"

void CaptureChannel::KeepDeviceIdentity(BSTR identity)
{
    SysFreeString(m_bstrDeviceIdentity);
    m_bstrDeviceIdentity = identity;
}

HRESULT CaptureChannel::NoteFailure(HRESULT hr)
{
    if (FAILED(hr)) {
        m_hrLastFailure = hr;
    }
    return hr;
}

// A removed device's filter sends EC_DEVICE_LOST with 0, and with 1 once it
// is back, after which the filter's earlier state is no longer valid and the
// graph must be built again ("EC_DEVICE_LOST"): lost either way, until the
// client opens the capture anew. Nobody else reads the queue, so every other
// event is let go as it is read.
void CaptureChannel::ReadGraphEvents()
{
    IMediaEvent* pEvents = nullptr;
    if (!m_pGraph ||
        FAILED(m_pGraph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&pEvents))) ||
        !pEvents) {
        return;
    }
    LONG lCode = 0;
    LONG_PTR lParam1 = 0;
    LONG_PTR lParam2 = 0;
    while (pEvents->GetEvent(&lCode, &lParam1, &lParam2, 0) == S_OK) {
        if (lCode == EC_DEVICE_LOST) {
            m_bDeviceLost = true;
        }
        pEvents->FreeEventParams(lCode, lParam1, lParam2);
    }
    pEvents->Release();
}

int32_t CaptureChannel::GetCaptureState(int32_t* pState, HRESULT* phrLastFailure)
{
    ReadGraphEvents();
    *phrLastFailure = m_hrLastFailure;
    if (!m_bDeviceGiven) {
        *pState = DSCAPTURE_STATE_NO_DEVICE;
        return DSCAPTURE_OK;
    }
    if (m_bDeviceLost) {
        *pState = DSCAPTURE_STATE_DEVICE_LOST;
        return DSCAPTURE_OK;
    }
    // Bound but never rendered, or left unrendered by a change whose every
    // render failed: no frame can reach the sink.
    IPin* pStream = m_pCaptureFilter ? DeviceStreamPin() : nullptr;
    if (!pStream) {
        *pState = DSCAPTURE_STATE_UNCONNECTED;
        return DSCAPTURE_OK;
    }
    pStream->Release();
    if (m_bRunFailed) {
        *pState = DSCAPTURE_STATE_RUN_FAILED;
        return DSCAPTURE_OK;
    }
    OAFilterState state = State_Stopped;
    if (IMediaControl* pControl = GraphControl()) {
        if (FAILED(pControl->GetState(0, &state))) {
            state = State_Stopped;
        }
        pControl->Release();
    }
    // Wine's graph answers a start that a filter refused with success, and
    // stays stopped (measured under Wine 8.0): a failed start all the same,
    // whose code never reached the library.
    if (state == State_Stopped && m_bRunAsked) {
        *pState = DSCAPTURE_STATE_RUN_FAILED;
        return DSCAPTURE_OK;
    }
    *pState = state == State_Running ? DSCAPTURE_STATE_RUNNING : DSCAPTURE_STATE_STOPPED;
    return DSCAPTURE_OK;
}
