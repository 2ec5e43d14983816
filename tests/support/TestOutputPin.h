// An upstream output pin for driving a filter's input pin exactly as an
// upstream filter does: it proposes its types through ReceiveConnection,
// negotiates the allocator over IMemInputPin, hands samples to Receive and
// sends the stream calls. Written on the bare interfaces, not on the kit's
// pin classes, so that it checks them instead of agreeing with them.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "TestMediaTypes.h"
#include "platform.h"

class TestOutputPin final : public IPin {
public:
    // The count starts at 1, for the test.
    explicit TestOutputPin(const wchar_t* pName = L"Out");

    // A type to propose on Connect, after the ones added before it.
    void AddType(const AM_MEDIA_TYPE& mt);
    // The buffers asked of the allocator at connection.
    void SetAllocatorProperties(const ALLOCATOR_PROPERTIES& props) { m_props = props; }
    // What the receiver's ReceiveConnection answered on the last Connect,
    // one entry per type proposed.
    std::vector<HRESULT> ConnectAnswers() const;

    // The allocator of the connection, committed while streaming, as an
    // output pin does when its filter pauses and stops.
    HRESULT Active();
    HRESULT Inactive();
    // An empty sample from the allocator with the given times (null for
    // none); the caller owns the reference.
    HRESULT NewSample(IMediaSample** ppSample, const REFERENCE_TIME* pStart = nullptr,
                      const REFERENCE_TIME* pStop = nullptr);
    HRESULT Deliver(IMediaSample* pSample);
    HRESULT DeliverEndOfStream();
    HRESULT DeliverBeginFlush();
    HRESULT DeliverEndFlush();

    IMemInputPin* MemInputPin() const { return m_pMemInputPin; }
    IMemAllocator* Allocator() const { return m_pAllocator; }

    // IUnknown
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
    STDMETHODIMP QueryId(LPWSTR* pId) override;
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
    STDMETHODIMP QueryInternalConnections(IPin** apPin, ULONG* pCount) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;
    STDMETHODIMP NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

private:
    // A media type with its format block kept alongside.
    struct StoredType {
        AM_MEDIA_TYPE mt;
        std::vector<BYTE> format;
        AM_MEDIA_TYPE View() const;
    };

    ~TestOutputPin();
    HRESULT TryType(IPin* pReceivePin, const StoredType& type);
    HRESULT NegotiateAllocator();
    void ReleaseConnection();

    volatile LONG m_lRef;
    std::wstring m_name;
    std::vector<StoredType> m_types;
    ALLOCATOR_PROPERTIES m_props;
    mutable std::mutex m_lock; // guards the record of answers
    std::vector<HRESULT> m_answers;
    IPin* m_pConnected;           // one reference while connected
    IMemInputPin* m_pMemInputPin; // one reference while connected
    IMemAllocator* m_pAllocator;  // one reference while connected
    StoredType m_connectionType;
};
