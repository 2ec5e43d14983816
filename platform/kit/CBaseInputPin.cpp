/*
 * Screens incoming samples and holds the allocator agreed with the upstream pin. GetAllocator and
 * NotifyAllocator settle the allocator, which then stays until BreakConnect. Receive passes a
 * sample through CheckStreaming and adopts a format change it carries, but leaves its data alone,
 * so a derived pin handles the data after this Receive answers S_OK. BeginFlush and
 * RaiseStreamError close the gate that CheckStreaming tests; EndFlush lifts only the flush,
 * Inactive both.
 */
#include "CBaseInputPin.h"

CBaseInputPin::CBaseInputPin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock,
                             HRESULT* phr, LPCWSTR pName)
    : CBasePin(pObjectName, pFilter, pLock, phr, pName, PINDIR_INPUT), m_pAllocator(nullptr),
      m_bReadOnly(FALSE), m_bFlushing(FALSE), m_bRunTimeError(FALSE)
{
}

CBaseInputPin::~CBaseInputPin()
{
    if (m_pAllocator) {
        m_pAllocator->Release();
    }
}

STDMETHODIMP CBaseInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) {
        return E_POINTER;
    }
    if (riid == IID_IMemInputPin) {
        return GetInterface(static_cast<IMemInputPin*>(this), ppv);
    }
    return CBasePin::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CBaseInputPin::GetAllocator(IMemAllocator** ppAllocator)
{
    if (!ppAllocator) {
        return E_POINTER;
    }
    *ppAllocator = nullptr;
    CAutoLock lock(m_pLock);
    // Created on first demand; later calls hand out the same allocator until it is replaced or
    // released.
    if (!m_pAllocator) {
        const HRESULT hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                                            IID_IMemAllocator,
                                            reinterpret_cast<void**>(&m_pAllocator));
        if (FAILED(hr)) {
            m_pAllocator = nullptr;
            return hr;
        }
    }
    *ppAllocator = m_pAllocator;
    m_pAllocator->AddRef();
    return S_OK;
}

STDMETHODIMP CBaseInputPin::NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly)
{
    if (!pAllocator) {
        return E_POINTER;
    }
    CAutoLock lock(m_pLock);
    IMemAllocator* pOld = m_pAllocator;
    // Referenced before the old one is released, because upstream may pass back the very allocator
    // it got from GetAllocator.
    pAllocator->AddRef();
    m_pAllocator = pAllocator;
    if (pOld) {
        pOld->Release();
    }
    m_bReadOnly = bReadOnly;
    return S_OK;
}

STDMETHODIMP CBaseInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*)
{
    return E_NOTIMPL;
}

STDMETHODIMP CBaseInputPin::Receive(IMediaSample* pSample)
{
    if (!pSample) {
        return E_POINTER;
    }
    HRESULT hr = CheckStreaming();
    // Compared with S_OK rather than tested with FAILED, since the S_FALSE of a flush must stop
    // the sample too.
    if (hr != S_OK) {
        return hr;
    }
    AM_MEDIA_TYPE* pmt = nullptr;
    // Usually there is no type, which means the format is unchanged. DeleteMediaType then gets a
    // null pointer.
    if (pSample->GetMediaType(&pmt) != S_OK || !pmt) {
        DeleteMediaType(pmt);
        return S_OK;
    }
    // A format change within the stream.
    const CMediaType* pType = static_cast<const CMediaType*>(pmt);
    hr = CheckMediaType(pType);
    if (hr != S_OK) {
        DeleteMediaType(pmt);
        RaiseStreamError(VFW_E_TYPE_NOT_ACCEPTED);
        return VFW_E_INVALIDMEDIATYPE;
    }
    // The type is freed right after this call, so an override of SetMediaType has to copy what it
    // keeps.
    hr = SetMediaType(pType);
    DeleteMediaType(pmt);
    return hr;
}

STDMETHODIMP CBaseInputPin::ReceiveMultiple(IMediaSample** pSamples, LONG nSamples,
                                            LONG* nSamplesProcessed)
{
    if (!nSamplesProcessed) {
        return E_POINTER;
    }
    *nSamplesProcessed = 0;
    if (!pSamples && nSamples > 0) {
        return E_POINTER;
    }
    HRESULT hr = S_OK;
    while (*nSamplesProcessed < nSamples) {
        // A refused sample is not counted: if the third of 5 answers S_FALSE, the count is 2 and
        // S_FALSE is returned.
        hr = Receive(pSamples[*nSamplesProcessed]);
        if (hr != S_OK) {
            break;
        }
        (*nSamplesProcessed)++;
    }
    return hr;
}

STDMETHODIMP CBaseInputPin::ReceiveCanBlock()
{
    return S_OK;
}

STDMETHODIMP CBaseInputPin::BeginFlush()
{
    CAutoLock lock(m_pLock);
    m_bFlushing = TRUE;
    return S_OK;
}

STDMETHODIMP CBaseInputPin::EndFlush()
{
    CAutoLock lock(m_pLock);
    m_bFlushing = FALSE;
    return S_OK;
}

HRESULT CBaseInputPin::CheckStreaming()
{
    if (!IsConnected()) {
        return VFW_E_NOT_CONNECTED;
    }
    if (IsStopped()) {
        return VFW_E_WRONG_STATE;
    }
    // Tested before the stream error, so a pin with both answers S_FALSE.
    if (m_bFlushing) {
        return S_FALSE;
    }
    if (m_bRunTimeError) {
        return VFW_E_RUNTIME_ERROR;
    }
    return S_OK;
}

HRESULT CBaseInputPin::Inactive()
{
    m_bRunTimeError = FALSE;
    m_bFlushing = FALSE;
    if (!m_pAllocator) {
        return S_OK;
    }
    // Decommitting also wakes a thread that waits in the allocator's GetBuffer.
    return m_pAllocator->Decommit();
}

HRESULT CBaseInputPin::BreakConnect()
{
    // There may be no allocator yet: TakeConnection also calls BreakConnect when a connection is
    // refused early.
    if (m_pAllocator) {
        m_pAllocator->Decommit();
        m_pAllocator->Release();
        m_pAllocator = nullptr;
    }
    return S_OK;
}

void CBaseInputPin::RaiseStreamError(HRESULT hr)
{
    // Set before the graph is told, so samples that arrive while it handles the abort are already
    // refused.
    m_bRunTimeError = TRUE;
    m_pFilter->NotifyEvent(EC_ERRORABORT, hr, 0);
}
