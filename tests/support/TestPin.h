// A pin of a test filter, written against the raw interfaces so that it
// shows exactly what a graph asks of a pin: connection with the types it
// offers and accepts, a category through IKsPropertySet, samples received
// (input). An output pin drives its peer as an upstream filter does: it
// proposes types through ReceiveConnection, negotiates the allocator over
// IMemInputPin, hands samples to Receive and sends the stream calls. Not
// built on the kit's pin classes, so that it checks them instead of
// agreeing with them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TestMarker.h"
#include "simdshow.h"

class TestFilter;

struct ReceivedSample {
    HRESULT hrTime;             // GetTime's answer: S_OK, VFW_S_NO_STOP_TIME or VFW_E_SAMPLE_TIME_NOT_SET
    REFERENCE_TIME tStart;
    REFERENCE_TIME tStop;
    HRESULT hrMediaTime;        // GetMediaTime's answer
    LONGLONG llMediaStart;
    LONGLONG llMediaStop;
    bool bTypeAttached;
    LONG lTypeWidth;            // width of the attached type, when it has one
    LONG lLength;
    BYTE bFirst;                // first byte of the payload
    bool bSyncPoint;
    bool bDiscontinuity;
    std::vector<BYTE> payload;  // the whole payload, when the pin keeps payloads
};

class TestPin : public IPin, public IMemInputPin, public IKsPropertySet, public ITestMarker {
public:
    TestPin(TestFilter* pFilter, const wchar_t* pName, PIN_DIRECTION direction);
    virtual ~TestPin();
    TestPin(const TestPin&) = delete;
    TestPin& operator=(const TestPin&) = delete;

    // --- set-up, before the pin is used
    void SetCategory(REFGUID category);
    void Offer(const AM_MEDIA_TYPE& mt);       // copied; offered in the order given
    void ClearOffers();
    // Accepts types of `majortype` and `subtype` (GUID_NULL: any subtype);
    // with no rule, the pin accepts the types it offers.
    void Accept(REFGUID majortype, REFGUID subtype);
    void SetMarker(LONG lTag);                 // answers ITestMarker with this tag (0: not at all)
    // Output pins: the buffers asked of the allocator at connection; by
    // default two of the connection type's sample size.
    void SetAllocatorProperties(const ALLOCATOR_PROPERTIES& props) { m_request = props; }

    // --- observations
    bool Connected() const { return m_pPeer != nullptr; }
    IPin* Peer() const { return m_pPeer; }
    const AM_MEDIA_TYPE& ConnectionType() const { return m_mt; }
    // Output pins: what the receiver's ReceiveConnection answered on the
    // last Connect, one entry per type proposed.
    std::vector<HRESULT> ConnectAnswers() const;
    IMemInputPin* PeerInput() const { return m_pPeerInput; }
    std::vector<ReceivedSample> Samples() const;
    bool WaitForSamples(size_t nCount, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    LONG EndOfStreams() const;
    // Input pins: keeps every sample received from now on, as a renderer
    // that has not finished with its buffers; ReleaseHeld gives them back.
    void HoldSamples();
    void ReleaseHeld();
    // Input pins: copies the payload of every sample received from now on.
    void KeepPayloads();

    // --- streaming, output pins
    // Commit and decommit the connection's allocator: the filter calls them
    // as it leaves and enters Stopped; a test driving the pin alone does.
    HRESULT Activate();
    HRESULT Deactivate();
    // An empty sample from the allocator with the given times (null for
    // none); the caller owns the reference.
    HRESULT NewSample(IMediaSample** ppSample, const REFERENCE_TIME* pStart = nullptr,
                      const REFERENCE_TIME* pStop = nullptr);
    HRESULT Deliver(IMediaSample* pSample);
    // One sample filled with `bFill` to its size, a sync point.
    HRESULT Deliver(const REFERENCE_TIME* pStart, const REFERENCE_TIME* pStop,
                    const AM_MEDIA_TYPE* pAttach, BYTE bFill);
    HRESULT DeliverEndOfStream();
    HRESULT DeliverBeginFlush();
    HRESULT DeliverEndFlush();

    // IUnknown: the pin lives and counts with its filter
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IPin
    STDMETHODIMP Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP Disconnect() override;
    STDMETHODIMP ConnectedTo(IPin** ppPin) override;
    STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP QueryPinInfo(PIN_INFO* pInfo) override;
    STDMETHODIMP QueryDirection(PIN_DIRECTION* pDirection) override;
    STDMETHODIMP QueryId(LPWSTR* ppId) override;
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
    STDMETHODIMP QueryInternalConnections(IPin** ppPins, ULONG* pnPins) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;
    STDMETHODIMP NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

    // IMemInputPin, input pins only
    STDMETHODIMP GetAllocator(IMemAllocator** ppAllocator) override;
    STDMETHODIMP NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) override;
    STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) override;
    STDMETHODIMP Receive(IMediaSample* pSample) override;
    STDMETHODIMP ReceiveMultiple(IMediaSample** ppSamples, LONG nSamples, LONG* pnProcessed) override;
    STDMETHODIMP ReceiveCanBlock() override;

    // IKsPropertySet, pins with a category only
    STDMETHODIMP Set(REFGUID set, DWORD id, LPVOID pInstance, DWORD cbInstance, LPVOID pData,
                     DWORD cbData) override;
    STDMETHODIMP Get(REFGUID set, DWORD id, LPVOID pInstance, DWORD cbInstance, LPVOID pData,
                     DWORD cbData, DWORD* pcbReturned) override;
    STDMETHODIMP QuerySupported(REFGUID set, DWORD id, DWORD* pSupport) override;

    // ITestMarker
    STDMETHODIMP_(LONG) Tag() override { return m_lMarker; }

private:
    bool Accepts(const AM_MEDIA_TYPE& mt) const;
    HRESULT TryConnection(IPin* pReceivePin, const AM_MEDIA_TYPE& mt);
    HRESULT NegotiateAllocator(const AM_MEDIA_TYPE& mt);

    TestFilter* m_pFilter;
    std::wstring m_name;
    PIN_DIRECTION m_direction;
    bool m_bHasCategory = false;
    GUID m_category = GUID_NULL;
    std::vector<AM_MEDIA_TYPE> m_aOffers;
    std::vector<std::pair<GUID, GUID>> m_aAccepted;
    LONG m_lMarker = 0;

    IPin* m_pPeer = nullptr;            // owns one reference while connected
    AM_MEDIA_TYPE m_mt;                 // the connection's type
    IMemAllocator* m_pAllocator = nullptr; // owns one reference: negotiated (output) or notified (input)
    IMemInputPin* m_pPeerInput = nullptr;  // output pins: the peer's transport, one reference
    std::optional<ALLOCATOR_PROPERTIES> m_request; // output pins: the buffers the test asked for

    mutable std::mutex m_lock;          // guards what the pin records: answers, samples, ends
    std::vector<HRESULT> m_aAnswers;
    std::condition_variable m_arrived;
    std::vector<ReceivedSample> m_aSamples;
    bool m_bHold = false;
    bool m_bKeepPayloads = false;
    std::vector<IMediaSample*> m_apHeld; // one reference each
    LONG m_nEndOfStreams = 0;
};
