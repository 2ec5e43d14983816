// Assembly and run control of CaptureChannel: the channel's own graph, the
// device's capture filter feeding the sink, the device's formats kept for
// later, and the teardown that breaks the channel-graph cycle.
#include "channel/CaptureChannel.h"
#include "channel/FilterNames.h"
#include "channel/LatestFrame.h"

namespace {

// The sink's class identifier.
const GUID CLSID_CaptureChannel = {
    0x6f1c2a4e, 0x93d1, 0x4b7a, {0x8e, 0x35, 0x2c, 0x61, 0xd7, 0x0b, 0x94, 0x5f}};

const DWORD kInprocContext = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;

template <class T>
void ReleaseAndClear(T*& pInterface)
{
    if (pInterface) {
        pInterface->Release();
        pInterface = nullptr;
    }
}

} // namespace

CaptureChannel::CaptureChannel(HRESULT* phr)
    : CBaseRenderer(CLSID_CaptureChannel, nullptr, nullptr, phr),
      m_pfnFrameCallback(nullptr),
      m_lCallbackContext(0),
      m_lFrameWidth(0),
      m_lFrameHeight(0),
      m_lRequestedWidth(0),
      m_lRequestedHeight(0),
      m_dFrameRate(30.0),
      m_nDeviceNumber(0),
      m_lUserTag(0),
      m_pGraph(nullptr),
      m_pMediaControl(nullptr),
      m_pCaptureFilter(nullptr),
      m_pCaptureBuilder(nullptr),
      m_pMediaTypeEnum(nullptr),
      m_pfnFrameCallbackEx(nullptr),
      m_pFrameUser(nullptr),
      m_pLatestFrame(nullptr),
      m_bTopDown(false),
      m_tFrameInterval(0),
      m_bDeviceGiven(false),
      m_bDeviceLost(false),
      m_bRunFailed(false),
      m_bRunAsked(false),
      m_hrLastFailure(S_OK),
      m_bstrDeviceIdentity(nullptr)
{
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, kInprocContext, IID_IGraphBuilder,
                                  reinterpret_cast<void**>(&m_pGraph));
    if (FAILED(hr)) {
        m_pGraph = nullptr;
        *phr = hr;
        return;
    }
    hr = m_pGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&m_pMediaControl));
    if (FAILED(hr)) {
        m_pMediaControl = nullptr;
        *phr = hr;
    }
}

CaptureChannel::~CaptureChannel()
{
    // Still held only by a channel discarded after a failed construction,
    // whose sink never joined the graph.
    ReleaseAndClear(m_pMediaControl);
    ReleaseAndClear(m_pGraph);
    delete m_pLatestFrame;
    SysFreeString(m_bstrDeviceIdentity);
}

void CaptureChannel::AttachDevice(IMoniker* pMoniker, FrameCallback callback, LONG context,
                                  LONG deviceNumber, LONG tag)
{
    m_pfnFrameCallback = callback;
    m_lCallbackContext = context;
    m_nDeviceNumber = deviceNumber;
    m_lUserTag = tag;
    m_bDeviceGiven = pMoniker != nullptr;

    if (FAILED(NoteFailure(m_pGraph->AddFilter(Filter(), kSinkFilterName)))) {
        return;
    }
    HRESULT hr = CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, kInprocContext,
                                  IID_ICaptureGraphBuilder2,
                                  reinterpret_cast<void**>(&m_pCaptureBuilder));
    if (FAILED(NoteFailure(hr))) {
        m_pCaptureBuilder = nullptr;
        return;
    }
    if (FAILED(NoteFailure(m_pCaptureBuilder->SetFiltergraph(m_pGraph)))) {
        return;
    }
    if (pMoniker) {
        ConnectDevice(pMoniker);
    }
}

void CaptureChannel::ConnectDevice(IMoniker* pMoniker)
{
    HRESULT hr = pMoniker->BindToObject(nullptr, nullptr, IID_IBaseFilter,
                                        reinterpret_cast<void**>(&m_pCaptureFilter));
    if (FAILED(NoteFailure(hr))) {
        m_pCaptureFilter = nullptr;
        return;
    }
    if (FAILED(NoteFailure(m_pGraph->AddFilter(m_pCaptureFilter, kDeviceFilterName)))) {
        ReleaseAndClear(m_pCaptureFilter);
        return;
    }
    // The device filter stays in the graph, which holds it, even when its
    // preview stream cannot reach the sink.
    if (FAILED(NoteFailure(RenderDeviceStream()))) {
        ReleaseAndClear(m_pCaptureFilter);
        return;
    }
    ScanFormats();
    // A device comes up at a rate of its own, not always 30 fps.
    RecordDeviceRate(m_dFrameRate);
}

HRESULT CaptureChannel::RenderDeviceStream()
{
    return m_pCaptureBuilder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, m_pCaptureFilter,
                                           nullptr, Filter());
}

// Keeps the types the device's capture pin lists in its stream
// capabilities, which hold every mode it has: a pin's enumerator may offer
// fewer (after SetFormat the type set alone, as the platform documents;
// Wine's own capture filter the current format alone, measured under Wine
// 8.0). Only a device whose capture pin tells none is read through the
// enumerator of its first pin.
void CaptureChannel::ScanFormats()
{
    IAMStreamConfig* pConfig = FindStreamConfig(&PIN_CATEGORY_CAPTURE);
    const bool bKept = pConfig && m_keptFormats.KeepCapabilities(pConfig);
    if (pConfig) {
        pConfig->Release();
    }
    if (!bKept) {
        ScanEnumeratedFormats();
    }
}

void CaptureChannel::ScanEnumeratedFormats()
{
    IEnumPins* pPins = nullptr;
    if (m_pCaptureFilter->EnumPins(&pPins) != S_OK || !pPins) {
        return;
    }
    pPins->Reset();
    IPin* pPin = nullptr;
    if (pPins->Next(1, &pPin, nullptr) != S_OK || !pPin) {
        pPins->Release();
        return;
    }
    if (SUCCEEDED(pPin->EnumMediaTypes(&m_pMediaTypeEnum)) && m_pMediaTypeEnum) {
        AM_MEDIA_TYPE* pmt = nullptr;
        while (m_pMediaTypeEnum->Next(1, &pmt, nullptr) == S_OK) {
            if (pmt) {
                m_keptFormats.KeepEnumerated(pmt);
                pmt = nullptr;
            }
        }
    }
    ReleaseAndClear(m_pMediaTypeEnum);
    pPin->Release();
    pPins->Release();
}

// Each run-control request asks the graph for a fresh media control.
IMediaControl* CaptureChannel::GraphControl()
{
    IMediaControl* pControl = nullptr;
    if (!m_pGraph ||
        FAILED(m_pGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&pControl)))) {
        return nullptr;
    }
    return pControl;
}

// A stream left reaching no sink, by a change whose every render failed,
// is rendered again first: a stop and a start recover what can be.
void CaptureChannel::RunGraph()
{
    RenderIfUnconnected();
    if (IMediaControl* pControl = GraphControl()) {
        RestartFrameCount();
        // A device held by another program, or refused by the system's
        // camera privacy setting, fails here.
        m_bRunFailed = FAILED(NoteFailure(pControl->Run()));
        m_bRunAsked = !m_bRunFailed;
        pControl->Release();
    }
}

void CaptureChannel::StopGraph()
{
    m_bRunFailed = false;
    m_bRunAsked = false;
    if (IMediaControl* pControl = GraphControl()) {
        pControl->Stop();
        pControl->Release();
    }
}

void CaptureChannel::StopAndRelease()
{
    if (m_pMediaControl) {
        m_pMediaControl->Stop();
    }
    ReleaseAndClear(m_pMediaControl);
    ReleaseAndClear(m_pCaptureFilter);
    ReleaseAndClear(m_pCaptureBuilder);
    m_keptFormats.Clear();
}

IBaseFilter* CaptureChannel::DeviceFilter()
{
    if (m_pCaptureFilter) {
        m_pCaptureFilter->AddRef();
    }
    return m_pCaptureFilter;
}

void CaptureChannel::TearDown()
{
    StopAndRelease();
    // The graph's last reference goes here; it lets go of the device filter
    // and the sink, while the caller's reference keeps this object alive.
    ReleaseAndClear(m_pGraph);
}

// A graph manager cannot be released inside the platform's loader lock: it
// waits for a worker thread of its own, which needs that lock to exit. So
// the graph is stopped and emptied of the sink, whose code is about to be
// unloaded, and of the device filter, so that the device is let go; the
// graph manager is left behind, never released, with whatever else the
// builder put in it (a Smart Tee, a converter), none of it ours.
void CaptureChannel::Abandon()
{
    StopAndRelease();
    if (!m_pGraph) {
        return;
    }
    // Found by name: the device filter stays in the graph even when its
    // stream never reached the sink.
    IBaseFilter* pDevice = nullptr;
    if (SUCCEEDED(m_pGraph->FindFilterByName(kDeviceFilterName, &pDevice)) && pDevice) {
        m_pGraph->RemoveFilter(pDevice);
        pDevice->Release();
    }
    m_pGraph->RemoveFilter(Filter());
    m_pGraph = nullptr;
}
