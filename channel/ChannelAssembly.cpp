// Assembly and run control of CaptureChannel: the channel's own graph, the
// device's capture filter feeding the sink, the device's formats of the two
// sizes kept for later, and the teardown that breaks the channel-graph cycle.
#include "channel/CaptureChannel.h"
#include "channel/FilterNames.h"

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

void DeleteAndClear(AM_MEDIA_TYPE*& pmt)
{
    if (pmt) {
        DeleteMediaType(pmt);
        pmt = nullptr;
    }
}

// How well a type of a wanted size serves the sink, best first: a 24-bit
// type, as the sink takes it; the uncompressed formats of webcams, which a
// converter of the platform turns into RGB24; motion JPEG, which needs a
// decoder (its header says 24 bits too, but it is no 24-bit image).
enum FormatRank { kNotKept = 0, kCompressed = 1, kUncompressed = 2, kTwentyFourBit = 3 };

FormatRank RankOf(const AM_MEDIA_TYPE& mt, const BITMAPINFOHEADER& header)
{
    if (mt.subtype == MEDIASUBTYPE_MJPG) {
        return kCompressed;
    }
    if (header.biBitCount == 24) {
        return kTwentyFourBit;
    }
    if (mt.subtype == MEDIASUBTYPE_YUY2 || mt.subtype == MEDIASUBTYPE_NV12) {
        return kUncompressed;
    }
    return kNotKept;
}

const BITMAPINFOHEADER& HeaderOf(const AM_MEDIA_TYPE& mt)
{
    return reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader;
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
      m_pFormat320x240(nullptr),
      m_pFormat640x480(nullptr)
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
}

void CaptureChannel::AttachDevice(IMoniker* pMoniker, FrameCallback callback, LONG context,
                                  LONG deviceNumber, LONG tag)
{
    m_pfnFrameCallback = callback;
    m_lCallbackContext = context;
    m_nDeviceNumber = deviceNumber;
    m_lUserTag = tag;

    if (FAILED(m_pGraph->AddFilter(Filter(), kSinkFilterName))) {
        return;
    }
    HRESULT hr = CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, kInprocContext,
                                  IID_ICaptureGraphBuilder2,
                                  reinterpret_cast<void**>(&m_pCaptureBuilder));
    if (FAILED(hr)) {
        m_pCaptureBuilder = nullptr;
        return;
    }
    if (FAILED(m_pCaptureBuilder->SetFiltergraph(m_pGraph))) {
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
    if (FAILED(hr)) {
        m_pCaptureFilter = nullptr;
        return;
    }
    if (FAILED(m_pGraph->AddFilter(m_pCaptureFilter, kDeviceFilterName))) {
        ReleaseAndClear(m_pCaptureFilter);
        return;
    }
    // The device filter stays in the graph, which holds it, even when its
    // preview stream cannot reach the sink.
    if (FAILED(RenderDeviceStream())) {
        ReleaseAndClear(m_pCaptureFilter);
        return;
    }
    ScanFormats();
}

HRESULT CaptureChannel::RenderDeviceStream()
{
    return m_pCaptureBuilder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, m_pCaptureFilter,
                                           nullptr, Filter());
}

// Keeps a 320x240 and a 640x480 type offered on the device filter's first
// pin: the last 24-bit one of each size; for a size without one, the first
// YUY2 or NV12 type, else the first motion JPEG type, so that a webcam,
// which offers no RGB, still gets the size and a converter the RGB.
void CaptureChannel::ScanFormats()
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
                KeepFormat(pmt);
                pmt = nullptr;
            }
        }
    }
    ReleaseAndClear(m_pMediaTypeEnum);
    pPin->Release();
    pPins->Release();
}

void CaptureChannel::KeepFormat(AM_MEDIA_TYPE* pmt)
{
    if (pmt->formattype != FORMAT_VideoInfo || !pmt->pbFormat ||
        pmt->cbFormat < sizeof(VIDEOINFOHEADER)) {
        DeleteMediaType(pmt);
        return;
    }
    const BITMAPINFOHEADER& header = HeaderOf(*pmt);
    AM_MEDIA_TYPE** ppKept = nullptr;
    if (header.biWidth == 320 && header.biHeight == 240) {
        ppKept = &m_pFormat320x240;
    } else if (header.biWidth == 640 && header.biHeight == 480) {
        ppKept = &m_pFormat640x480;
    }
    const FormatRank rank = RankOf(*pmt, header);
    if (!ppKept || rank == kNotKept) {
        DeleteMediaType(pmt);
        return;
    }
    // Among 24-bit types the last one wins; among the others the first,
    // the one the device lists as it prefers.
    const FormatRank keptRank = *ppKept ? RankOf(**ppKept, HeaderOf(**ppKept)) : kNotKept;
    if (rank < keptRank || (rank == keptRank && rank != kTwentyFourBit)) {
        DeleteMediaType(pmt);
        return;
    }
    DeleteAndClear(*ppKept);
    *ppKept = pmt;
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

void CaptureChannel::RunGraph()
{
    if (IMediaControl* pControl = GraphControl()) {
        pControl->Run();
        pControl->Release();
    }
}

void CaptureChannel::StopGraph()
{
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
    DeleteAndClear(m_pFormat320x240);
    DeleteAndClear(m_pFormat640x480);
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
