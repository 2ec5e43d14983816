// The smart tee's output pins.
#include "graph/SmartTeeOutputPin.h"

#include "graph/SmartTee.h"
#include "graph/SmartTeeInputPin.h"

namespace sim {
namespace {

// Bytes one sample of `mt` needs: the type's own sample size, else the
// image size its VIDEOINFOHEADER gives.
LONG SampleBytes(const CMediaType& mt)
{
    if (mt.GetSampleSize() > 0) {
        return static_cast<LONG>(mt.GetSampleSize());
    }
    if (*mt.FormatType() != FORMAT_VideoInfo || !mt.Format() ||
        mt.FormatLength() < sizeof(VIDEOINFOHEADER)) {
        return 0;
    }
    const BITMAPINFOHEADER& bmi = reinterpret_cast<const VIDEOINFOHEADER*>(mt.Format())->bmiHeader;
    if (bmi.biSizeImage > 0) {
        return static_cast<LONG>(bmi.biSizeImage);
    }
    LONG lHeight = bmi.biHeight < 0 ? -bmi.biHeight : bmi.biHeight;
    LONG lStride = ((bmi.biWidth * bmi.biBitCount + 31) / 32) * 4;
    return lStride > 0 && lHeight > 0 ? lStride * lHeight : 0;
}

} // namespace

CSmartTeeOutputPin::CSmartTeeOutputPin(CSmartTee* pTee, CCritSec* pLock, HRESULT* phr,
                                       LPCWSTR pName, bool bPreview)
    : CBaseOutputPin("Smart Tee output", pTee, pLock, phr, pName), m_pTee(pTee),
      m_bPreview(bPreview), m_lInputConnection(0)
{
}

HRESULT CSmartTeeOutputPin::CompleteConnect(IPin* pReceivePin)
{
    HRESULT hr = CBaseOutputPin::CompleteConnect(pReceivePin);
    if (SUCCEEDED(hr)) {
        m_lInputConnection = m_pTee->InputPin()->Connections();
    }
    return hr;
}

// The preview keeps the allocator of its own connection. Once the input has
// been connected again (a format change made while stopped), nobody commits
// that allocator any more, and every sample then fails inside the tee with
// VFW_E_NOT_COMMITTED until the preview itself is reconnected (measured
// under Wine 8.0).
HRESULT CSmartTeeOutputPin::Active()
{
    if (m_bPreview && m_lInputConnection != m_pTee->InputPin()->Connections()) {
        return S_OK;
    }
    return CBaseOutputPin::Active();
}

HRESULT CSmartTeeOutputPin::CheckMediaType(const CMediaType* pmt)
{
    CSmartTeeInputPin* pInput = m_pTee->InputPin();
    if (!pmt || !pInput->IsConnected()) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    return *pmt == pInput->CurrentMediaType() ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CSmartTeeOutputPin::GetMediaType(int iPosition, CMediaType* pMediaType)
{
    if (iPosition < 0 || !pMediaType) {
        return E_INVALIDARG;
    }
    CSmartTeeInputPin* pInput = m_pTee->InputPin();
    if (iPosition > 0 || !pInput->IsConnected()) {
        return S_FALSE;
    }
    return pMediaType->Set(pInput->CurrentMediaType());
}

HRESULT CSmartTeeOutputPin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps)
{
    LONG cbNeeded = SampleBytes(m_mt);
    if (pProps->cBuffers < 1) {
        pProps->cBuffers = 1;
    }
    if (pProps->cbBuffer < cbNeeded) {
        pProps->cbBuffer = cbNeeded;
    }
    if (pProps->cbBuffer < 1) {
        pProps->cbBuffer = 1;
    }
    if (pProps->cbAlign < 1) {
        pProps->cbAlign = 1;
    }
    ALLOCATOR_PROPERTIES actual;
    HRESULT hr = pAlloc->SetProperties(pProps, &actual);
    if (FAILED(hr)) {
        return hr;
    }
    return actual.cbBuffer < cbNeeded ? E_FAIL : S_OK;
}

HRESULT CSmartTeeOutputPin::DeliverFromInput(IMediaSample* pSample)
{
    return m_bPreview ? DeliverUntimedCopy(pSample) : Deliver(pSample);
}

// The frame without its times, and with the type change it carries, in a
// buffer of the preview's own. When every buffer is still downstream the
// frame is dropped or waited for, as the tee was made; a frame larger than
// the buffers of the preview's connection is lost.
HRESULT CSmartTeeOutputPin::DeliverUntimedCopy(IMediaSample* pSource)
{
    BYTE* pSourceData = nullptr;
    HRESULT hr = pSource->GetPointer(&pSourceData);
    if (FAILED(hr)) {
        return hr;
    }
    LONG lLength = pSource->GetActualDataLength();
    IMediaSample* pCopy = nullptr;
    hr = GetDeliveryBuffer(&pCopy, nullptr, nullptr, m_pTee->PreviewWaits() ? 0 : AM_GBF_NOWAIT);
    if (FAILED(hr)) {
        return hr;
    }
    if (pCopy->GetSize() < lLength) {
        pCopy->Release();
        return VFW_E_BUFFER_OVERFLOW;
    }
    BYTE* pCopyData = nullptr;
    hr = pCopy->GetPointer(&pCopyData);
    if (SUCCEEDED(hr) && lLength > 0) {
        memcpy(pCopyData, pSourceData, static_cast<size_t>(lLength));
    }
    if (SUCCEEDED(hr)) {
        hr = pCopy->SetActualDataLength(lLength);
    }
    if (SUCCEEDED(hr)) {
        pCopy->SetTime(nullptr, nullptr);
        pCopy->SetMediaTime(nullptr, nullptr);
        pCopy->SetSyncPoint(pSource->IsSyncPoint() == S_OK);
        pCopy->SetDiscontinuity(pSource->IsDiscontinuity() == S_OK);
        pCopy->SetPreroll(FALSE);
        AM_MEDIA_TYPE* pmt = nullptr;
        if (pSource->GetMediaType(&pmt) == S_OK && pmt) {
            hr = pCopy->SetMediaType(pmt);
        }
        DeleteMediaType(pmt);
    }
    if (SUCCEEDED(hr)) {
        hr = Deliver(pCopy);
    }
    pCopy->Release();
    return hr;
}

} // namespace sim
