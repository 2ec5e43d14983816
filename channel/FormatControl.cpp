// Format control of CaptureChannel: the device's capture pin is told one of
// the kept formats at the rate asked, or a new average frame time, through
// its stream configuration, on an unconnected pin; the builder then renders
// the stream again. A running capture is stopped for it and run again, unless the
// change can ride on the stream.
#include <initializer_list>

#include "channel/CaptureChannel.h"

namespace {

const double kUnitsPerSecond = 10000000.0;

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

// What a request asks for: the same size, subtype and frame time. A
// device that reports no frame time (Wine's own capture filter puts 0 in
// its types, measured under Wine 8.0) runs at the one it has.
bool IsSameVideoFormat(const AM_MEDIA_TYPE& current, const AM_MEDIA_TYPE& asked)
{
    for (const AM_MEDIA_TYPE* pmt : {&current, &asked}) {
        if (pmt->formattype != FORMAT_VideoInfo || !pmt->pbFormat ||
            pmt->cbFormat < sizeof(VIDEOINFOHEADER)) {
            return false;
        }
    }
    const VIDEOINFOHEADER& a = *reinterpret_cast<const VIDEOINFOHEADER*>(current.pbFormat);
    const VIDEOINFOHEADER& b = *reinterpret_cast<const VIDEOINFOHEADER*>(asked.pbFormat);
    return current.majortype == asked.majortype && current.subtype == asked.subtype &&
           (a.AvgTimePerFrame == b.AvgTimePerFrame || a.AvgTimePerFrame == 0) &&
           a.bmiHeader.biWidth == b.bmiHeader.biWidth &&
           a.bmiHeader.biHeight == b.bmiHeader.biHeight;
}

// Gives a VIDEOINFOHEADER format the frame time of `fps`; false for a
// block too short to hold the header, which is not read.
bool SetFrameTime(AM_MEDIA_TYPE* pmt, double fps)
{
    if (!pmt->pbFormat || pmt->cbFormat < sizeof(VIDEOINFOHEADER)) {
        return false;
    }
    VIDEOINFOHEADER* pHeader = reinterpret_cast<VIDEOINFOHEADER*>(pmt->pbFormat);
    pHeader->AvgTimePerFrame = KeptFormats::FrameTime(fps);
    return true;
}

} // namespace

// The stream the sink gets is the one to configure: a device with a
// preview pin of its own feeds the sink from it (the builder renders the
// preview category), and its format may be its own.
IAMStreamConfig* CaptureChannel::FindStreamConfig()
{
    return FindStreamConfig(StreamCategory());
}

const GUID* CaptureChannel::StreamCategory()
{
    bool bPreview = false;
    if (IPin* pPin = DeviceStreamPin()) {
        IKsPropertySet* pProperties = nullptr;
        if (SUCCEEDED(pPin->QueryInterface(IID_IKsPropertySet,
                                           reinterpret_cast<void**>(&pProperties))) &&
            pProperties) {
            GUID category = GUID_NULL;
            DWORD cbReturned = 0;
            bPreview = pProperties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0,
                                        &category, sizeof(category), &cbReturned) == S_OK &&
                       cbReturned == sizeof(category) && category == PIN_CATEGORY_PREVIEW;
            pProperties->Release();
        }
        pPin->Release();
    }
    return bPreview ? &PIN_CATEGORY_PREVIEW : &PIN_CATEGORY_CAPTURE;
}

// Only S_OK counts as found; an interface that comes with another success
// code is let go.
IAMStreamConfig* CaptureChannel::FindStreamConfig(const GUID* pCategory)
{
    for (const GUID* pType : {&MEDIATYPE_Interleaved, &MEDIATYPE_Video}) {
        IAMStreamConfig* pConfig = nullptr;
        const HRESULT hr =
            m_pCaptureBuilder->FindInterface(pCategory, pType, m_pCaptureFilter,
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

bool CaptureChannel::IsDevice(IBaseFilter* pFilter)
{
    return pFilter && IsSameObject(pFilter, m_pCaptureFilter);
}

bool CaptureChannel::IsSink(IBaseFilter* pFilter)
{
    return pFilter && IsSameObject(pFilter, Filter());
}

bool CaptureChannel::SinkFedByDevice()
{
    IPin* pPeer = nullptr;
    if (FAILED(GetPin(0)->ConnectedTo(&pPeer)) || !pPeer) {
        return false;
    }
    PIN_INFO info = {};
    const bool bKnown = SUCCEEDED(pPeer->QueryPinInfo(&info));
    pPeer->Release();
    const bool bFromDevice = bKnown && IsDevice(info.pFilter);
    if (bKnown && info.pFilter) {
        info.pFilter->Release();
    }
    return bFromDevice;
}

IPin* CaptureChannel::DeviceStreamPin()
{
    IPin* pPeer = nullptr;
    if (FAILED(GetPin(0)->ConnectedTo(&pPeer)) || !pPeer) {
        return nullptr;
    }
    return DevicePinAbove(pPeer, 0);
}

// `pOutput` is a device's pin, or one of a filter in between whose
// connected inputs lead further up: a tee has one, a converter one. Bound
// in depth as TakeApartBelow is.
IPin* CaptureChannel::DevicePinAbove(IPin* pOutput, int nDepth)
{
    PIN_INFO info = {};
    if (FAILED(pOutput->QueryPinInfo(&info)) || !info.pFilter) {
        pOutput->Release();
        return nullptr;
    }
    if (IsDevice(info.pFilter)) {
        info.pFilter->Release();
        return pOutput;
    }
    pOutput->Release();
    IEnumPins* pPins = nullptr;
    IPin* pFound = nullptr;
    if (nDepth < 16 && SUCCEEDED(info.pFilter->EnumPins(&pPins)) && pPins) {
        IPin* pPin = nullptr;
        while (!pFound && pPins->Next(1, &pPin, nullptr) == S_OK && pPin) {
            PIN_DIRECTION direction = PINDIR_OUTPUT;
            IPin* pPeer = nullptr;
            if (SUCCEEDED(pPin->QueryDirection(&direction)) && direction == PINDIR_INPUT &&
                SUCCEEDED(pPin->ConnectedTo(&pPeer)) && pPeer) {
                pFound = DevicePinAbove(pPeer, nDepth + 1);
            }
            pPin->Release();
            pPin = nullptr;
        }
        pPins->Release();
    }
    info.pFilter->Release();
    return pFound;
}

// Follows every connected output pin of `pFilter` downstream: a connection
// to the sink is taken apart, every filter met before it is emptied the
// same way and taken out of the graph, which disconnects its pins at both
// ends. The builder's chains are a few filters long; the depth bound only
// keeps a graph that loops from looping here.
void CaptureChannel::TakeApartBelow(IBaseFilter* pFilter, int nDepth)
{
    IEnumPins* pPins = nullptr;
    if (nDepth > 16 || FAILED(pFilter->EnumPins(&pPins)) || !pPins) {
        return;
    }
    IPin* pPin = nullptr;
    while (pPins->Next(1, &pPin, nullptr) == S_OK && pPin) {
        PIN_DIRECTION direction = PINDIR_INPUT;
        IPin* pPeer = nullptr;
        if (SUCCEEDED(pPin->QueryDirection(&direction)) && direction == PINDIR_OUTPUT &&
            SUCCEEDED(pPin->ConnectedTo(&pPeer)) && pPeer) {
            PIN_INFO info = {};
            if (SUCCEEDED(pPeer->QueryPinInfo(&info)) && info.pFilter) {
                if (IsSink(info.pFilter)) {
                    m_pGraph->Disconnect(pPin);
                    m_pGraph->Disconnect(pPeer);
                } else if (!IsDevice(info.pFilter)) {
                    TakeApartBelow(info.pFilter, nDepth + 1);
                    m_pGraph->RemoveFilter(info.pFilter);
                }
                info.pFilter->Release();
            }
            pPeer->Release();
        }
        pPin->Release();
        pPin = nullptr;
    }
    pPins->Release();
}

void CaptureChannel::TakeChainApart()
{
    TakeApartBelow(m_pCaptureFilter, 0);
}

// On a stopped graph the pins are taken apart first, so that the device's
// pin is unconnected when it is told the format and uses it for its next
// connection, as the platform documents; a connected pin would have to be
// reconnected by the graph, which does that on a thread of its own, after
// the call has returned. A pin that was connected through a tee or a
// converter also leaves them on the old type; rendering afresh builds the
// chain for the new one, and the sink records the geometry it agrees.
HRESULT CaptureChannel::ChangeStoppedFormat(IAMStreamConfig* pConfig, AM_MEDIA_TYPE* pmt,
                                            AM_MEDIA_TYPE* pOld)
{
    TakeChainApart();
    HRESULT hr = pConfig->SetFormat(pmt);
    if (hr == S_OK) {
        const HRESULT hrRender = RenderDeviceStream();
        if (SUCCEEDED(hrRender)) {
            return S_OK;
        }
        TakeChainApart();
        hr = hrRender;
        // Refused back, the device stays in the new format, and the
        // renders below try that.
        pConfig->SetFormat(pOld);
    }
    // Refused or not renderable: the old format connects again as before.
    RenderAgain();
    return hr;
}

// A render that fails (a converter out of memory, say) may leave part of a
// chain behind; taken apart again, the device's stream is rendered once
// more in whatever format the device has now. Should that fail too, the
// stream reaches no sink until RunGraph renders it again.
void CaptureChannel::RenderAgain()
{
    if (SUCCEEDED(RenderDeviceStream())) {
        return;
    }
    TakeChainApart();
    RenderDeviceStream();
}

void CaptureChannel::RenderIfUnconnected()
{
    if (!m_pCaptureFilter || GetPin(0)->IsConnected()) {
        return;
    }
    OAFilterState state = State_Running;
    if (m_pMediaControl && SUCCEEDED(m_pMediaControl->GetState(0, &state)) &&
        state == State_Stopped) {
        TakeChainApart();
        RenderDeviceStream();
    }
}

// Where the sink hangs straight off the device and would take the type as
// it is, a device that changes formats while running is asked to, and the
// change rides on its next sample. Everywhere else, and when the device
// answers that it must be stopped, the graph is stopped for the change and
// put back in its state afterwards, whether the change was taken or not:
// a tee or a converter in between would go on with the old type.
HRESULT CaptureChannel::ChangeRunningFormat(IAMStreamConfig* pConfig, AM_MEDIA_TYPE* pmt,
                                            AM_MEDIA_TYPE* pOld, OAFilterState state)
{
    if (SinkFedByDevice() && GetPin(0)->QueryAccept(pmt) == S_OK) {
        const HRESULT hr = pConfig->SetFormat(pmt);
        if (hr != VFW_E_NOT_STOPPED && hr != VFW_E_WRONG_STATE) {
            return hr;
        }
    }
    // Stop waits for a callback in progress; no frame of the old format
    // comes after it, and none of the new before the sink has its geometry.
    m_pMediaControl->Stop();
    const HRESULT hr = ChangeStoppedFormat(pConfig, pmt, pOld);
    // A graph whose chain is not whole delivers nothing: it stays stopped,
    // and the next start renders the stream again.
    if (!GetPin(0)->IsConnected()) {
        return FAILED(hr) ? hr : E_FAIL;
    }
    if (state == State_Running) {
        m_pMediaControl->Run();
    } else {
        m_pMediaControl->Pause();
    }
    return hr;
}

// The device's format is read once: a failed change goes back to it, and a
// capture already in the format asked for is left as it is, running or not.
HRESULT CaptureChannel::ChangeFormat(IAMStreamConfig* pConfig, AM_MEDIA_TYPE* pmt)
{
    OAFilterState state = State_Running;
    if (!m_pMediaControl || FAILED(m_pMediaControl->GetState(0, &state))) {
        return E_FAIL;
    }
    AM_MEDIA_TYPE* pCurrent = nullptr;
    HRESULT hr = pConfig->GetFormat(&pCurrent);
    if (hr != S_OK || !pCurrent) {
        return FAILED(hr) ? hr : E_FAIL;
    }
    if (IsSameVideoFormat(*pCurrent, *pmt)) {
        hr = S_OK;
    } else if (state == State_Stopped) {
        hr = ChangeStoppedFormat(pConfig, pmt, pCurrent);
    } else {
        hr = ChangeRunningFormat(pConfig, pmt, pCurrent, state);
    }
    DeleteMediaType(pCurrent);
    return hr;
}

bool CaptureChannel::SetResolution(LONG bits, LONG width, LONG height, LONG fps)
{
    {
        CAutoLock lockRequest(&m_csRequest);
        m_lRequestedWidth = width;
        m_lRequestedHeight = height;
    }
    if (!m_pCaptureFilter || bits != 24) {
        return false;
    }
    // A width of 320 demands a height of 240; else the pair is 640x480.
    if (width == 320 ? height != 240 : width != 640 || height != 480) {
        return false;
    }
    // Whatever comes of it, the request stays recorded.
    return ApplyKeptFormat(width, height, static_cast<double>(fps), nullptr) == DSCAPTURE_OK;
}

int32_t CaptureChannel::ApplyKeptFormat(LONG width, LONG height, double fps,
                                        const GUID* pSubtype)
{
    AM_MEDIA_TYPE* pmt = m_keptFormats.Choose(width, height, fps, pSubtype);
    if (!pmt) {
        return DSCAPTURE_NOT_SUPPORTED;
    }
    IAMStreamConfig* pConfig = FindStreamConfig();
    const HRESULT hr = pConfig ? ChangeFormat(pConfig, pmt) : E_NOINTERFACE;
    if (pConfig) {
        pConfig->Release();
    }
    DeleteMediaType(pmt);
    if (hr != S_OK) {
        return pConfig ? DSCAPTURE_REFUSED : DSCAPTURE_NOT_SUPPORTED;
    }
    RecordDeviceRate(KeptFormats::IsUsableFrameRate(fps) ? fps : m_dFrameRate);
    return DSCAPTURE_OK;
}

void CaptureChannel::GetRequestedSize(LONG* pWidth, LONG* pHeight)
{
    CAutoLock lockRequest(&m_csRequest);
    *pWidth = m_lRequestedWidth;
    *pHeight = m_lRequestedHeight;
}

// A format that is not a VIDEOINFOHEADER has no frame time to set; the
// change counts as taken, without the device asked.
HRESULT CaptureChannel::ChangeFrameRate(IAMStreamConfig* pConfig, double fps, bool* pbAsked)
{
    AM_MEDIA_TYPE* pmt = nullptr;
    if (pConfig->GetFormat(&pmt) != S_OK || !pmt) {
        return E_FAIL;
    }
    HRESULT hr = S_OK;
    *pbAsked = pmt->formattype == FORMAT_VideoInfo;
    if (*pbAsked) {
        hr = SetFrameTime(pmt, fps) ? ChangeFormat(pConfig, pmt) : E_FAIL;
    }
    DeleteMediaType(pmt);
    return hr;
}

// The rate already set is not asked for again. A device that took a rate
// is asked what it runs at.
bool CaptureChannel::SetFrameRate(double fps)
{
    if (!m_pCaptureBuilder || !KeptFormats::IsUsableFrameRate(fps)) {
        return false;
    }
    IAMStreamConfig* pConfig = FindStreamConfig();
    if (!pConfig) {
        return false;
    }
    if (fps == m_dFrameRate) {
        pConfig->Release();
        return true;
    }
    bool bAsked = false;
    const bool bTaken = ChangeFrameRate(pConfig, fps, &bAsked) == S_OK;
    pConfig->Release();
    if (bTaken && bAsked) {
        RecordDeviceRate(fps);
    } else if (bTaken) {
        m_dFrameRate = fps;
    }
    return bTaken;
}

// The frame time of the type the device's stream is connected with; the
// rate asked stands where the device runs at its frame time, and where
// nothing tells another. A type without a frame time (Wine's own capture
// filter puts 0 in its types, measured under Wine 8.0) runs at a rate its
// size and subtype's capabilities allow, the one nearest the rate asked.
void CaptureChannel::RecordDeviceRate(double fpsAsked)
{
    const REFERENCE_TIME tAsked = KeptFormats::FrameTime(fpsAsked);
    REFERENCE_TIME tFrame = 0;
    if (IPin* pPin = DeviceStreamPin()) {
        AM_MEDIA_TYPE mt = {};
        if (SUCCEEDED(pPin->ConnectionMediaType(&mt))) {
            if (mt.formattype == FORMAT_VideoInfo && mt.pbFormat &&
                mt.cbFormat >= sizeof(VIDEOINFOHEADER)) {
                tFrame = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->AvgTimePerFrame;
            }
            if (tFrame <= 0) {
                tFrame = m_keptFormats.ReachableFrameTime(mt, tAsked);
            }
            FreeMediaType(mt);
        }
        pPin->Release();
    }
    m_dFrameRate = tFrame <= 0 || tFrame == tAsked ? fpsAsked
                                                   : kUnitsPerSecond / static_cast<double>(tFrame);
}
