// The sink side of CaptureChannel: which media types it accepts, the frame
// geometry it records, and the delivery of each sample to the client.
#include <cstdint>

#include "channel/CaptureChannel.h"

namespace {

// The thread local storage index whose value is set on a streaming thread
// while it runs the client's callback. Taken at load and given back at
// unload through the platform: a compiler's thread-local variable costs
// the process a storage index per load that no unload gives back (MinGW's
// emulated TLS), and a host that reloads the library runs out of them.
DWORD g_dwCallbackTls = TLS_OUT_OF_INDEXES;

} // namespace

bool CaptureChannel::OpenCallbackFlag()
{
    g_dwCallbackTls = TlsAlloc();
    return g_dwCallbackTls != TLS_OUT_OF_INDEXES;
}

void CaptureChannel::CloseCallbackFlag()
{
    if (g_dwCallbackTls != TLS_OUT_OF_INDEXES) {
        TlsFree(g_dwCallbackTls);
        g_dwCallbackTls = TLS_OUT_OF_INDEXES;
    }
}

HRESULT CaptureChannel::CheckMediaType(const CMediaType* pmt)
{
    if (!pmt) {
        return E_POINTER;
    }
    if (pmt->formattype != FORMAT_VideoInfo) {
        return E_INVALIDARG;
    }
    // SetMediaType reads the header, so a missing or short block is refused
    // here rather than read past.
    if (!pmt->pbFormat || pmt->cbFormat < sizeof(VIDEOINFOHEADER)) {
        return E_INVALIDARG;
    }
    if (pmt->majortype != MEDIATYPE_Video) {
        return E_FAIL;
    }
    if (pmt->subtype != MEDIASUBTYPE_RGB24) {
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CaptureChannel::SetMediaType(const CMediaType* pmt)
{
    CAutoLock lock(&m_csFrame);
    const VIDEOINFOHEADER* pHeader = reinterpret_cast<const VIDEOINFOHEADER*>(pmt->pbFormat);
    m_lFrameWidth = pHeader->bmiHeader.biWidth;
    // The height's sign only says which way the rows run.
    const LONG height = pHeader->bmiHeader.biHeight;
    m_lFrameHeight = height >= 0 ? height : height == INT32_MIN ? INT32_MAX : -height;
    m_bTopDown = height < 0;
    m_tFrameInterval = pHeader->AvgTimePerFrame;
    return S_OK;
}

HRESULT CaptureChannel::DoRenderSample(IMediaSample* pSample)
{
    CAutoLock lock(&m_csFrame);
    if (!pSample) {
        return E_POINTER;
    }
    BYTE* pBuffer = nullptr;
    if (FAILED(pSample->GetPointer(&pBuffer)) || !pBuffer) {
        return S_OK;
    }
    if (!m_pfnFrameCallback && !m_pfnFrameCallbackEx && !m_pLatestFrame) {
        return S_OK;
    }
    // The client is told width * height * 3 bytes, in a 32-bit size, and
    // reads rows padded to 4 bytes: the sample's data must hold that whole
    // image. Data beyond it (a device or converter that reports its whole
    // buffer, or pads the image) is no reason to drop the frame; data
    // short of it (a filter upstream passing on frames of a smaller format
    // under the old connection) is not handed over as if it were an image.
    if (m_lFrameWidth < 0 || m_lFrameHeight < 0) {
        return S_OK;
    }
    const uint64_t size = uint64_t(m_lFrameWidth) * uint64_t(m_lFrameHeight) * 3;
    const uint64_t stride = (uint64_t(m_lFrameWidth) * 3 + 3) & ~uint64_t(3);
    const uint64_t image = stride * uint64_t(m_lFrameHeight);
    const LONG bufferSize = pSample->GetSize();
    const LONG dataLength = pSample->GetActualDataLength();
    if (size > INT32_MAX || bufferSize < 0 || dataLength < 0 || image > uint64_t(bufferSize) ||
        image > uint64_t(dataLength)) {
        return S_OK;
    }
    TlsSetValue(g_dwCallbackTls, this);
    if (m_pfnFrameCallback) {
        m_pfnFrameCallback(pBuffer, static_cast<int32_t>(size), m_lFrameWidth, m_lFrameHeight,
                           m_nDeviceNumber, m_lUserTag, m_lCallbackContext);
    } else if (image <= INT32_MAX) {
        DeliverDescribed(pSample, pBuffer, static_cast<LONG>(stride), static_cast<LONG>(image));
    }
    TlsSetValue(g_dwCallbackTls, nullptr);
    return S_OK;
}

bool CaptureChannel::IsInCallback()
{
    return g_dwCallbackTls != TLS_OUT_OF_INDEXES && TlsGetValue(g_dwCallbackTls) != nullptr;
}
