// A media sample: one buffer of an allocator, lent out by GetBuffer and
// handed back to its allocator by its last Release.
#pragma once

#include <memory>
#include <vector>

#include "com/LiveObject.h"
#include "simdshow.h"

namespace sim {

class CMediaSample : public IMediaSample, public CComObjectBase {
public:
    // `pAllocator` owns the sample and the buffer.
    CMediaSample(IMemAllocator* pAllocator, BYTE* pBuffer, LONG cbBuffer);
    ~CMediaSample();
    // For the allocator: lending out takes a reference on the allocator for
    // as long as the sample is out; the return forgets the sample's times,
    // media type and flags.
    void Lend();
    void ForgetState();

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    SIM_IUNKNOWN_ADDREF_RELEASE

    STDMETHODIMP GetPointer(BYTE** buffer) override;
    STDMETHODIMP_(LONG) GetSize() override;
    STDMETHODIMP GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override;
    STDMETHODIMP SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override;
    STDMETHODIMP IsSyncPoint() override;
    STDMETHODIMP SetSyncPoint(BOOL syncPoint) override;
    STDMETHODIMP IsPreroll() override;
    STDMETHODIMP SetPreroll(BOOL preroll) override;
    STDMETHODIMP_(LONG) GetActualDataLength() override;
    STDMETHODIMP SetActualDataLength(LONG length) override;
    STDMETHODIMP GetMediaType(AM_MEDIA_TYPE** mt) override;
    STDMETHODIMP SetMediaType(AM_MEDIA_TYPE* mt) override;
    STDMETHODIMP IsDiscontinuity() override;
    STDMETHODIMP SetDiscontinuity(BOOL discontinuity) override;
    STDMETHODIMP GetMediaTime(LONGLONG* start, LONGLONG* stop) override;
    STDMETHODIMP SetMediaTime(LONGLONG* start, LONGLONG* stop) override;

private:
    void OnLastRelease() override;
    void ClearMediaType();

    IMemAllocator* const m_pAllocator;
    BYTE* const m_pBuffer;
    const LONG m_cbBuffer;
    LONG m_lActual;
    bool m_bTimeValid = false;
    bool m_bStopValid = false;
    REFERENCE_TIME m_rtStart = 0;
    REFERENCE_TIME m_rtStop = 0;
    bool m_bMediaTimeValid = false;
    LONGLONG m_llMediaStart = 0;
    LONGLONG m_llMediaStop = 0;
    bool m_bSyncPoint = false;
    bool m_bPreroll = false;
    bool m_bDiscontinuity = false;
    // The attached media type, with its own copy of the format block.
    std::unique_ptr<AM_MEDIA_TYPE> m_pMediaType;
    std::vector<BYTE> m_format;
};

} // namespace sim
