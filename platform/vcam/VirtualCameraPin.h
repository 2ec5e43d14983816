// An output pin of the virtual camera. Capture and preview pins share the
// camera's current format, expose IAMStreamConfig and carry the frames; a
// still pin offers one YUY2 type of its own and carries none. Each reports
// its category through IKsPropertySet, as graph builders ask.
#pragma once

#include "platform.h"

class CTestPattern;
class CVirtualCamera;

class CVirtualCameraPin : public CBaseOutputPin, public IAMStreamConfig, public IKsPropertySet {
public:
    enum Role { ROLE_CAPTURE, ROLE_PREVIEW, ROLE_STILL };

    CVirtualCameraPin(CVirtualCamera* pCamera, CCritSec* pLock, Role role, HRESULT* phr);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IPin
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** ppEnum) override;

    // CBasePin
    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
    HRESULT CheckConnect(IPin* pPin) override;
    HRESULT CompleteConnect(IPin* pReceivePin) override;
    HRESULT BreakConnect() override;
    HRESULT Active() override;

    // CBaseOutputPin: buffers for the largest format, so that a format
    // change while running needs no new allocator.
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) override;

    // IAMStreamConfig
    STDMETHODIMP SetFormat(AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP GetFormat(AM_MEDIA_TYPE** ppmt) override;
    STDMETHODIMP GetNumberOfCapabilities(int* piCount, int* piSize) override;
    STDMETHODIMP GetStreamCaps(int iIndex, AM_MEDIA_TYPE** ppmt, BYTE* pSCC) override;

    // IKsPropertySet: the pin category, read-only.
    STDMETHODIMP Set(REFGUID guidPropSet, DWORD dwPropID, LPVOID pInstanceData,
                     DWORD cbInstanceData, LPVOID pPropData, DWORD cbPropData) override;
    STDMETHODIMP Get(REFGUID guidPropSet, DWORD dwPropID, LPVOID pInstanceData,
                     DWORD cbInstanceData, LPVOID pPropData, DWORD cbPropData,
                     DWORD* pcbReturned) override;
    STDMETHODIMP QuerySupported(REFGUID guidPropSet, DWORD dwPropID, DWORD* pTypeSupport) override;

    // Capture and preview pins carry frames in the camera's current format.
    bool SharesFormat() const { return m_eRole != ROLE_STILL; }

    // --- for the camera
    // The current format changed while streaming: the connection now has
    // this type, and the next sample carries it.
    void TakeStreamType(const CMediaType& mt);
    // The format changed while stopped: connects again through the graph,
    // or by itself outside one.
    HRESULT ReconnectWith(IPin* pPeer, const CMediaType& mt);
    // One frame onto the connection, on the streaming thread; `version`
    // names the format of `mtFrame`, attached when the connection has not
    // seen it yet.
    HRESULT DeliverFrame(CTestPattern& pattern, ULONG frame, const REFERENCE_TIME* pStart,
                         REFERENCE_TIME avgTimePerFrame, const CMediaType& mtFrame, LONG version);
    // Draws frame `frame` into a buffer kept for its delivery, which uses it
    // when frame and version still match; without a free buffer nothing is
    // kept and the delivery draws it then.
    void PrepareFrame(CTestPattern& pattern, ULONG frame, const CMediaType& mtFrame,
                      LONG version);
    void DropPrepared();

private:
    const GUID& Category() const;
    HRESULT GetStillType(CMediaType* pmt) const;
    HRESULT GetCapsPastTheCount(AM_MEDIA_TYPE** ppmt, BYTE* pSCC);
    // A free buffer holding frame `frame`, with its data length set.
    HRESULT DrawFrame(CTestPattern& pattern, ULONG frame, const CMediaType& mtFrame,
                      IMediaSample** ppSample);

    CVirtualCamera* const m_pCamera;
    const Role m_eRole;
    // Streaming thread only.
    LONG m_lDeliveredVersion;   // format version the receiver has
    IMediaSample* m_pPrepared;  // a frame drawn ahead of its time, or null
    ULONG m_ulPreparedFrame;
    LONG m_lPreparedVersion;
};
