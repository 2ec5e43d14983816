// Media samples of the memory allocator.
#include "sample/MediaSample.h"

#include <cstdint>

namespace sim {

CMediaSample::CMediaSample(IMemAllocator* pAllocator, BYTE* pBuffer, LONG cbBuffer)
    // No reference while the sample is in its allocator's pool.
    : CComObjectBase("MediaSample", 0), m_pAllocator(pAllocator), m_pBuffer(pBuffer),
      m_cbBuffer(cbBuffer), m_lActual(cbBuffer)
{
}

CMediaSample::~CMediaSample()
{
    ClearMediaType();
}

void CMediaSample::Lend()
{
    m_pAllocator->AddRef();
    SetReferences(1);
}

void CMediaSample::ForgetState()
{
    m_bTimeValid = false;
    m_bStopValid = false;
    m_bMediaTimeValid = false;
    m_bSyncPoint = false;
    m_bPreroll = false;
    m_bDiscontinuity = false;
    ClearMediaType();
}

STDMETHODIMP CMediaSample::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) {
        return E_POINTER;
    }
    if (riid == IID_IUnknown || riid == IID_IMediaSample) {
        *ppv = static_cast<IMediaSample*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

// The last release hands the sample back to its allocator, which drops the
// reference the sample held on it; the sample may be gone afterwards. A
// release too many finds the sample already back in its pool.
void CMediaSample::OnLastRelease()
{
    m_pAllocator->ReleaseBuffer(this);
}

STDMETHODIMP CMediaSample::GetPointer(BYTE** buffer)
{
    if (!buffer) {
        return E_POINTER;
    }
    *buffer = m_pBuffer;
    return S_OK;
}

STDMETHODIMP_(LONG) CMediaSample::GetSize()
{
    return m_cbBuffer;
}

// With only a start time the stop is one unit later, as the platform answers;
// at the end of the range it wraps, as the platform's 64-bit addition does.
STDMETHODIMP CMediaSample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop)
{
    if (!start || !stop) {
        return E_POINTER;
    }
    if (!m_bTimeValid) {
        return VFW_E_SAMPLE_TIME_NOT_SET;
    }
    *start = m_rtStart;
    if (!m_bStopValid) {
        *stop = REFERENCE_TIME(uint64_t(m_rtStart) + 1);
        return VFW_S_NO_STOP_TIME;
    }
    *stop = m_rtStop;
    return S_OK;
}

STDMETHODIMP CMediaSample::SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop)
{
    m_bTimeValid = start != nullptr;
    m_bStopValid = start != nullptr && stop != nullptr;
    if (start) {
        m_rtStart = *start;
    }
    if (m_bStopValid) {
        m_rtStop = *stop;
    }
    return S_OK;
}

STDMETHODIMP CMediaSample::IsSyncPoint()
{
    return m_bSyncPoint ? S_OK : S_FALSE;
}

STDMETHODIMP CMediaSample::SetSyncPoint(BOOL syncPoint)
{
    m_bSyncPoint = syncPoint != FALSE;
    return S_OK;
}

STDMETHODIMP CMediaSample::IsPreroll()
{
    return m_bPreroll ? S_OK : S_FALSE;
}

STDMETHODIMP CMediaSample::SetPreroll(BOOL preroll)
{
    m_bPreroll = preroll != FALSE;
    return S_OK;
}

STDMETHODIMP_(LONG) CMediaSample::GetActualDataLength()
{
    return m_lActual;
}

STDMETHODIMP CMediaSample::SetActualDataLength(LONG length)
{
    if (length < 0 || length > m_cbBuffer) {
        return VFW_E_BUFFER_OVERFLOW;
    }
    m_lActual = length;
    return S_OK;
}

// The copy belongs to the caller: the structure and its format block are
// task memory, freed as any media type received from the platform.
STDMETHODIMP CMediaSample::GetMediaType(AM_MEDIA_TYPE** mt)
{
    if (!mt) {
        return E_POINTER;
    }
    *mt = nullptr;
    if (!m_pMediaType) {
        return S_FALSE;
    }
    auto* pCopy = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (!pCopy) {
        return E_OUTOFMEMORY;
    }
    *pCopy = *m_pMediaType;
    if (pCopy->cbFormat) {
        pCopy->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(pCopy->cbFormat));
        if (!pCopy->pbFormat) {
            CoTaskMemFree(pCopy);
            return E_OUTOFMEMORY;
        }
        memcpy(pCopy->pbFormat, m_format.data(), pCopy->cbFormat);
    }
    if (pCopy->pUnk) {
        pCopy->pUnk->AddRef();
    }
    *mt = pCopy;
    return S_OK;
}

STDMETHODIMP CMediaSample::SetMediaType(AM_MEDIA_TYPE* mt)
{
    if (!mt) {
        ClearMediaType();
        return S_OK;
    }
    if (mt->cbFormat && !mt->pbFormat) {
        return E_POINTER;
    }
    std::vector<BYTE> format(mt->pbFormat, mt->pbFormat + mt->cbFormat);
    auto pType = std::make_unique<AM_MEDIA_TYPE>(*mt);
    pType->pbFormat = nullptr;
    if (pType->pUnk) {
        pType->pUnk->AddRef();
    }
    ClearMediaType();
    m_pMediaType = std::move(pType);
    m_format = std::move(format);
    return S_OK;
}

STDMETHODIMP CMediaSample::IsDiscontinuity()
{
    return m_bDiscontinuity ? S_OK : S_FALSE;
}

STDMETHODIMP CMediaSample::SetDiscontinuity(BOOL discontinuity)
{
    m_bDiscontinuity = discontinuity != FALSE;
    return S_OK;
}

STDMETHODIMP CMediaSample::GetMediaTime(LONGLONG* start, LONGLONG* stop)
{
    if (!start || !stop) {
        return E_POINTER;
    }
    if (!m_bMediaTimeValid) {
        return VFW_E_MEDIA_TIME_NOT_SET;
    }
    *start = m_llMediaStart;
    *stop = m_llMediaStop;
    return S_OK;
}

// No start clears the media time; a start needs a stop.
STDMETHODIMP CMediaSample::SetMediaTime(LONGLONG* start, LONGLONG* stop)
{
    if (!start) {
        m_bMediaTimeValid = false;
        return S_OK;
    }
    if (!stop) {
        return E_POINTER;
    }
    m_llMediaStart = *start;
    m_llMediaStop = *stop;
    m_bMediaTimeValid = true;
    return S_OK;
}

void CMediaSample::ClearMediaType()
{
    if (m_pMediaType && m_pMediaType->pUnk) {
        m_pMediaType->pUnk->Release();
    }
    m_pMediaType.reset();
    m_format.clear();
}

} // namespace sim
