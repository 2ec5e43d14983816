#include "VirtualCameraPin.h"

#include "TestPattern.h"
#include "VirtualCamera.h"
#include "VirtualCameraFormat.h"

namespace {

// PIN_CATEGORY_STILL: neither capture nor preview, so graph builders leave
// the pin alone.
const GUID kPinCategoryStill = {
    0xfb6c428a, 0x0353, 0x11d1, {0x90, 0x5f, 0x00, 0x00, 0xc0, 0xcc, 0x16, 0xba}};

// Samples in flight at once: one held downstream, one being filled, one spare.
const LONG kBufferCount = 3;

LPCWSTR PinName(CVirtualCameraPin::Role role)
{
    switch (role) {
    case CVirtualCameraPin::ROLE_CAPTURE:
        return L"Capture";
    case CVirtualCameraPin::ROLE_PREVIEW:
        return L"Preview";
    case CVirtualCameraPin::ROLE_STILL:
        break;
    }
    return L"Still";
}

// Capability rates are LONGs, which large formats exceed: 1920x1080 RGB24 at the shortest frame
// time needs about 5.97 billion bits per second and is reported as 2147483647.
LONG ClampToLong(LONGLONG value)
{
    return value > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<LONG>(value);
}

} // namespace

CVirtualCameraPin::CVirtualCameraPin(CVirtualCamera* pCamera, CCritSec* pLock, Role role,
                                     HRESULT* phr)
    : CBaseOutputPin(nullptr, pCamera, pLock, phr, PinName(role)), m_pCamera(pCamera),
      m_eRole(role), m_lDeliveredVersion(-1), m_pPrepared(nullptr), m_ulPreparedFrame(0),
      m_lPreparedVersion(-1)
{
    // A reconnection after SetFormat must pick the format just set, which
    // only this pin's own list holds first.
    m_bTryMyTypesFirst = TRUE;
}

STDMETHODIMP CVirtualCameraPin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) {
        return E_POINTER;
    }
    if (riid == IID_IAMStreamConfig && SharesFormat() && m_pCamera->Config().bStreamConfig) {
        return GetInterface(static_cast<IAMStreamConfig*>(this), ppv);
    }
    if (riid == IID_IKsPropertySet) {
        return GetInterface(static_cast<IKsPropertySet*>(this), ppv);
    }
    return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CVirtualCameraPin::EnumMediaTypes(IEnumMediaTypes** ppEnum)
{
    const HRESULT hr = m_pCamera->Fault("IPin::EnumMediaTypes");
    // Anything but S_OK stops the call, success codes included, and the caller's pointer is
    // cleared so that it never holds a stale enumerator.
    if (hr != S_OK) {
        if (ppEnum) {
            *ppEnum = nullptr;
        }
        return hr;
    }
    return CBaseOutputPin::EnumMediaTypes(ppEnum);
}

const GUID& CVirtualCameraPin::Category() const
{
    switch (m_eRole) {
    case ROLE_CAPTURE:
        return PIN_CATEGORY_CAPTURE;
    case ROLE_PREVIEW:
        return PIN_CATEGORY_PREVIEW;
    case ROLE_STILL:
        break;
    }
    return kPinCategoryStill;
}

// One YUY2 type at the size of the first configured format, so that the
// pin offers nothing 24-bit whatever the configuration says.
HRESULT CVirtualCameraPin::GetStillType(CMediaType* pmt) const
{
    const VirtualCameraConfig& config = m_pCamera->Config();
    VirtualCameraFormat still = {
        MEDIASUBTYPE_YUY2, FORMAT_VideoInfo, 320, 240, 16, kVirtualCameraDefaultFrameInterval, -1};
    if (config.nFormats > 0 && config.aFormats[0].width > 0 && config.aFormats[0].height != 0) {
        // YUY2 stores pixels in pairs, so an odd width is rounded down: 321 becomes 320. The
        // height loses its sign because YUV images have no bottom-up form.
        still.width = config.aFormats[0].width & ~1;
        still.height =
            config.aFormats[0].height < 0 ? -config.aFormats[0].height : config.aFormats[0].height;
    }
    return BuildVirtualCameraMediaType(still, still.avgTimePerFrame, still.formattype, pmt);
}

HRESULT CVirtualCameraPin::CheckMediaType(const CMediaType* pmt)
{
    if (!pmt) {
        return E_POINTER;
    }
    if (SharesFormat()) {
        return m_pCamera->CheckStreamType(this, pmt);
    }
    CMediaType still;
    HRESULT hr = GetStillType(&still);
    if (FAILED(hr)) {
        return hr;
    }
    const BITMAPINFOHEADER* pOffered = VirtualCameraVideoHeader(still, nullptr);
    const BITMAPINFOHEADER* pProposed = VirtualCameraVideoHeader(*pmt, nullptr);
    // The frame time is not compared, so a receiver may propose the same picture at another rate.
    if (!pOffered || !pProposed || pmt->majortype != MEDIATYPE_Video ||
        pmt->subtype != still.subtype || pProposed->biWidth != pOffered->biWidth ||
        pProposed->biHeight != pOffered->biHeight ||
        pProposed->biBitCount != pOffered->biBitCount) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    return S_OK;
}

HRESULT CVirtualCameraPin::GetMediaType(int iPosition, CMediaType* pmt)
{
    if (!pmt) {
        return E_POINTER;
    }
    if (iPosition < 0) {
        return E_INVALIDARG;
    }
    if (SharesFormat()) {
        return m_pCamera->GetOfferedType(this, iPosition, pmt);
    }
    // The single type sits at position 0; S_FALSE for later positions ends the enumeration.
    return iPosition == 0 ? GetStillType(pmt) : S_FALSE;
}

// A device that cannot be had (in use, refused) may fail as soon as the
// graph connects it.
HRESULT CVirtualCameraPin::CheckConnect(IPin* pPin)
{
    const HRESULT hr = m_pCamera->Fault("IPin::Connect");
    return FAILED(hr) ? hr : CBaseOutputPin::CheckConnect(pPin);
}

HRESULT CVirtualCameraPin::CompleteConnect(IPin* pReceivePin)
{
    // The base class settles the allocator first. Reporting the format only after that succeeds
    // keeps a failed connection from changing the format of the other pins on the same sensor.
    const HRESULT hr = CBaseOutputPin::CompleteConnect(pReceivePin);
    if (SUCCEEDED(hr) && SharesFormat()) {
        m_pCamera->AgreeFormat(this, m_mt);
    }
    return hr;
}

HRESULT CVirtualCameraPin::BreakConnect()
{
    if (SharesFormat() && IsConnected()) {
        m_pCamera->ConnectionChanged(this);
    }
    return CBaseOutputPin::BreakConnect();
}

HRESULT CVirtualCameraPin::Active()
{
    const HRESULT hr = CBaseOutputPin::Active();
    if (FAILED(hr) || !SharesFormat()) {
        return hr;
    }
    // A connection still in another format (a reconnection that failed)
    // gets the current one attached to its first sample.
    CMediaType current;
    LONG version = 0;
    // -1 stands for no type delivered yet and makes DeliverFrame attach one. It is replaced by the
    // current version only if the connection already uses that very type. The comparison asks for
    // the connection's form of the type, as the form GetFormat reports may be configured with a
    // different label or block size.
    m_lDeliveredVersion = -1;
    if (SUCCEEDED(m_pCamera->GetCurrentType(this, &current, false, &version)) && current == m_mt) {
        m_lDeliveredVersion = version;
    }
    return hr;
}

HRESULT CVirtualCameraPin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps)
{
    if (!pAlloc || !pProps) {
        return E_POINTER;
    }
    // Buffers are sized for the largest format rather than the connected one, so a change of
    // format while running fits the same allocator. The fallback of 1 avoids asking for empty
    // buffers when no format has an image size.
    const LONG needed = m_pCamera->LargestImageSize() > 0 ? m_pCamera->LargestImageSize() : 1;
    ALLOCATOR_PROPERTIES request = *pProps;
    // The receiver's wishes are only ever raised: a request for 1 buffer becomes 3, one for 5
    // stays 5.
    if (request.cBuffers < kBufferCount) {
        request.cBuffers = kBufferCount;
    }
    if (request.cbBuffer < needed) {
        request.cbBuffer = needed;
    }
    if (request.cbAlign < 1) {
        request.cbAlign = 1;
    }
    ALLOCATOR_PROPERTIES actual = {};
    const HRESULT hr = pAlloc->SetProperties(&request, &actual);
    if (FAILED(hr)) {
        return hr;
    }
    // An allocator may grant less than was asked. Fewer buffers are tolerated down to one, at the
    // price of dropped frames, but a smaller buffer could not hold the largest format.
    return actual.cbBuffer < needed || actual.cBuffers < 1 ? E_FAIL : S_OK;
}

STDMETHODIMP CVirtualCameraPin::SetFormat(AM_MEDIA_TYPE* pmt)
{
    const HRESULT hr = m_pCamera->Fault("IAMStreamConfig::SetFormat");
    if (hr != S_OK) {
        return hr;
    }
    // Calls stopped by the host's fault are not counted; calls the camera goes on to refuse are.
    m_pCamera->CountCall(&VirtualCameraStats::setFormatCalls);
    return m_pCamera->SetFormat(this, pmt);
}

STDMETHODIMP CVirtualCameraPin::GetFormat(AM_MEDIA_TYPE** ppmt)
{
    if (ppmt) {
        *ppmt = nullptr;
    }
    HRESULT hr = m_pCamera->Fault("IAMStreamConfig::GetFormat");
    if (hr != S_OK) {
        return hr;
    }
    m_pCamera->CountCall(&VirtualCameraStats::getFormatCalls);
    if (!ppmt) {
        return E_POINTER;
    }
    CMediaType current;
    // Asks for the reported form, in which the configuration may override the format type and
    // block size that connections use.
    hr = m_pCamera->GetCurrentType(this, &current, true, nullptr);
    if (FAILED(hr)) {
        return hr;
    }
    *ppmt = CreateMediaType(&current);
    // The caller owns the copy and frees it with DeleteMediaType.
    return *ppmt ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CVirtualCameraPin::GetNumberOfCapabilities(int* piCount, int* piSize)
{
    const HRESULT hr = m_pCamera->Fault("IAMStreamConfig::GetNumberOfCapabilities");
    if (hr != S_OK) {
        return hr;
    }
    if (!piCount || !piSize) {
        return E_POINTER;
    }
    *piCount = m_pCamera->Config().nFormats;
    *piSize = sizeof(VIDEO_STREAM_CONFIG_CAPS);
    return S_OK;
}

STDMETHODIMP CVirtualCameraPin::GetStreamCaps(int iIndex, AM_MEDIA_TYPE** ppmt, BYTE* pSCC)
{
    if (ppmt) {
        *ppmt = nullptr;
    }
    if (!ppmt || !pSCC) {
        return E_POINTER;
    }
    HRESULT hr = m_pCamera->Fault("IAMStreamConfig::GetStreamCaps");
    if (hr != S_OK) {
        return hr;
    }
    if (iIndex < 0) {
        return E_INVALIDARG;
    }
    const VirtualCameraConfig& config = m_pCamera->Config();
    if (iIndex >= config.nFormats) {
        return GetCapsPastTheCount(ppmt, pSCC);
    }
    const VirtualCameraFormat& format = config.aFormats[iIndex];
    CMediaType mt;
    hr = BuildVirtualCameraMediaType(
        format, VirtualCameraToldFrameTime(config, format.avgTimePerFrame), format.formattype, &mt);
    if (FAILED(hr)) {
        return hr;
    }

    // One fixed size per capability, at any frame time within its bounds.
    const SIZE size = {format.width, format.height < 0 ? -format.height : format.height};
    const LONGLONG frameBits = static_cast<LONGLONG>(VirtualCameraImageSize(format)) * 8;
    VIDEO_STREAM_CONFIG_CAPS caps;
    ZeroMemory(&caps, sizeof(caps));
    caps.guid = format.formattype;
    caps.InputSize = size;
    caps.MinCroppingSize = size;
    caps.MaxCroppingSize = size;
    caps.CropGranularityX = 1;
    caps.CropGranularityY = 1;
    caps.CropAlignX = 1;
    caps.CropAlignY = 1;
    caps.MinOutputSize = size;
    caps.MaxOutputSize = size;
    const REFERENCE_TIME minFrameInterval = VirtualCameraMinFrameInterval(config, format);
    caps.MinFrameInterval = minFrameInterval;
    const REFERENCE_TIME maxFrameInterval = VirtualCameraMaxFrameInterval(config, format);
    caps.MaxFrameInterval = maxFrameInterval;
    caps.MinBitsPerSecond = ClampToLong(frameBits * 10000000 / maxFrameInterval);
    caps.MaxBitsPerSecond = ClampToLong(frameBits * 10000000 / minFrameInterval);

    *ppmt = CreateMediaType(&mt);
    if (!*ppmt) {
        return E_OUTOFMEMORY;
    }
    CopyMemory(pSCC, &caps, sizeof(caps));
    return S_OK;
}

// Past the count there is nothing to describe. Wine's own capture filter
// still answers S_OK there, with whatever its buffers held (measured under
// Wine 8.0); this camera, in that listing, answers with a video type whose
// header is unset and capabilities all zero. The call is reported to the
// host under a name of its own, so that a test sees who asks.
HRESULT CVirtualCameraPin::GetCapsPastTheCount(AM_MEDIA_TYPE** ppmt, BYTE* pSCC)
{
    m_pCamera->Fault("IAMStreamConfig::GetStreamCaps past the count");
    if (m_pCamera->Config().nTypeListing != VCAM_TYPES_CURRENT_ONLY) {
        return S_FALSE;
    }
    CMediaType mt;
    mt.SetType(&MEDIATYPE_Video);
    mt.SetFormatType(&FORMAT_VideoInfo);
    BYTE* pBlock = mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER));
    if (!pBlock) {
        return E_OUTOFMEMORY;
    }
    ZeroMemory(pBlock, sizeof(VIDEOINFOHEADER));
    *ppmt = CreateMediaType(&mt);
    if (!*ppmt) {
        return E_OUTOFMEMORY;
    }
    ZeroMemory(pSCC, sizeof(VIDEO_STREAM_CONFIG_CAPS));
    return S_OK;
}

STDMETHODIMP CVirtualCameraPin::Set(REFGUID guidPropSet, DWORD dwPropID, LPVOID, DWORD, LPVOID,
                                    DWORD)
{
    if (guidPropSet != AMPROPSETID_Pin) {
        return E_PROP_SET_UNSUPPORTED;
    }
    // The category is known but read-only, hence a different answer from that for an unknown
    // property.
    return dwPropID == AMPROPERTY_PIN_CATEGORY ? E_NOTIMPL : E_PROP_ID_UNSUPPORTED;
}

STDMETHODIMP CVirtualCameraPin::Get(REFGUID guidPropSet, DWORD dwPropID, LPVOID, DWORD,
                                    LPVOID pPropData, DWORD cbPropData, DWORD* pcbReturned)
{
    if (guidPropSet != AMPROPSETID_Pin) {
        return E_PROP_SET_UNSUPPORTED;
    }
    if (dwPropID != AMPROPERTY_PIN_CATEGORY) {
        return E_PROP_ID_UNSUPPORTED;
    }
    if (!pPropData && !pcbReturned) {
        return E_POINTER;
    }
    // Without a buffer the caller learns the size it needs.
    if (pcbReturned) {
        *pcbReturned = sizeof(GUID);
    }
    if (!pPropData) {
        return S_OK;
    }
    // The needed size has been stored by now, so a caller whose buffer is too small can still
    // learn it from the failed call.
    if (cbPropData < sizeof(GUID)) {
        return E_UNEXPECTED;
    }
    CopyMemory(pPropData, &Category(), sizeof(GUID));
    return S_OK;
}

STDMETHODIMP CVirtualCameraPin::QuerySupported(REFGUID guidPropSet, DWORD dwPropID,
                                               DWORD* pTypeSupport)
{
    if (guidPropSet != AMPROPSETID_Pin) {
        return E_PROP_SET_UNSUPPORTED;
    }
    if (dwPropID != AMPROPERTY_PIN_CATEGORY) {
        return E_PROP_ID_UNSUPPORTED;
    }
    if (pTypeSupport) {
        *pTypeSupport = KSPROPERTY_SUPPORT_GET;
    }
    return S_OK;
}

// Replaces the connection's type in place, without negotiation, so the receiver must have accepted
// it beforehand. The delivered version is left alone, which lets DeliverFrame still attach the
// type to the next sample.
void CVirtualCameraPin::TakeStreamType(const CMediaType& mt)
{
    m_mt.Set(mt);
}

// Inside a graph `mt` is not passed on: the type is negotiated afresh, and m_bTryMyTypesFirst
// brings up this pin's list first. GetFilterGraph adds no reference, so there is none to release.
// On the direct path a failed Connect leaves both pins disconnected.
HRESULT CVirtualCameraPin::ReconnectWith(IPin* pPeer, const CMediaType& mt)
{
    IFilterGraph* pGraph = m_pFilter->GetFilterGraph();
    if (pGraph) {
        return pGraph->Reconnect(static_cast<IPin*>(this));
    }
    // Outside a graph nobody else can: take both ends apart, connect again.
    HRESULT hr = pPeer->Disconnect();
    if (FAILED(hr)) {
        return hr;
    }
    hr = Disconnect();
    if (FAILED(hr)) {
        return hr;
    }
    return Connect(pPeer, &mt);
}

HRESULT CVirtualCameraPin::DrawFrame(CTestPattern& pattern, ULONG frame,
                                     const CMediaType& mtFrame, IMediaSample** ppSample)
{
    *ppSample = nullptr;
    if (!IsConnected()) {
        return VFW_E_NOT_CONNECTED;
    }
    IMediaSample* pSample = nullptr;
    // Never blocks: without a free buffer this frame is dropped and the
    // thread goes on to wait for the next one.
    HRESULT hr = GetDeliveryBuffer(&pSample, nullptr, nullptr, AM_GBF_NOWAIT);
    if (FAILED(hr)) {
        return hr;
    }
    if (!pSample) {
        return E_POINTER;
    }
    BYTE* pBuffer = nullptr;
    hr = pSample->GetPointer(&pBuffer);
    const LONG cbBuffer = pSample->GetSize();
    if (SUCCEEDED(hr) && cbBuffer < static_cast<LONG>(mtFrame.GetSampleSize())) {
        hr = VFW_E_BUFFER_OVERFLOW;
    }
    if (SUCCEEDED(hr)) {
        // Nothing drawn (a compressed frame that did not fit) is no frame.
        const LONG length = pattern.Draw(frame, pBuffer, cbBuffer);
        hr = length > 0 ? pSample->SetActualDataLength(length) : E_FAIL;
    }
    if (FAILED(hr)) {
        pSample->Release();
        return hr;
    }
    *ppSample = pSample;
    return S_OK;
}

void CVirtualCameraPin::PrepareFrame(CTestPattern& pattern, ULONG frame,
                                     const CMediaType& mtFrame, LONG version)
{
    DropPrepared();
    if (SUCCEEDED(DrawFrame(pattern, frame, mtFrame, &m_pPrepared))) {
        m_ulPreparedFrame = frame;
        m_lPreparedVersion = version;
    }
}

// May be called with nothing prepared. A sample kept here stays out of the allocator's pool, and a
// decommitted allocator cannot free its memory until it is returned.
void CVirtualCameraPin::DropPrepared()
{
    if (m_pPrepared) {
        m_pPrepared->Release();
        m_pPrepared = nullptr;
    }
}

HRESULT CVirtualCameraPin::DeliverFrame(CTestPattern& pattern, ULONG frame,
                                        const REFERENCE_TIME* pStart,
                                        REFERENCE_TIME avgTimePerFrame, const CMediaType& mtFrame,
                                        LONG version)
{
    IMediaSample* pSample = nullptr;
    HRESULT hr = S_OK;
    // A buffer drawn ahead serves only for this frame in this format.
    if (m_pPrepared && m_ulPreparedFrame == frame && m_lPreparedVersion == version) {
        pSample = m_pPrepared;
        m_pPrepared = nullptr;
    } else {
        DropPrepared();
        hr = DrawFrame(pattern, frame, mtFrame, &pSample);
        if (FAILED(hr)) {
            return hr;
        }
    }
    if (pStart) {
        REFERENCE_TIME tStart = *pStart;
        REFERENCE_TIME tStop = tStart + avgTimePerFrame;
        hr = pSample->SetTime(&tStart, &tStop);
    } else {
        hr = pSample->SetTime(nullptr, nullptr);
    }
    // Media times are the frame's number, so that a gap shows the frames
    // lost before it ("Producing Data in a Capture Filter"; the platform's
    // capture filters give the device's picture number).
    if (SUCCEEDED(hr)) {
        LONGLONG llStart = frame;
        LONGLONG llStop = llStart + 1;
        hr = pSample->SetMediaTime(&llStart, &llStop);
    }
    if (SUCCEEDED(hr)) {
        hr = pSample->SetSyncPoint(TRUE);
    }
    const bool bAttach = version != m_lDeliveredVersion;
    if (SUCCEEDED(hr) && bAttach) {
        hr = pSample->SetMediaType(const_cast<CMediaType*>(&mtFrame));
    }
    if (SUCCEEDED(hr)) {
        hr = Deliver(pSample);
    }
    pSample->Release();
    if (SUCCEEDED(hr)) {
        // Until a sample with the new type got through, the next one
        // carries it again.
        if (bAttach) {
            m_lDeliveredVersion = version;
        }
        m_pCamera->CountCall(&VirtualCameraStats::framesDelivered);
    }
    return hr;
}
