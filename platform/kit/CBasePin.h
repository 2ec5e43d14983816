// Base of every kit pin: IPin with its name, direction, connection and
// connection media type. Connecting (Connect on the output side) agrees a
// type by trying the receiver's preferred types, then its own, each through
// the receiver's ReceiveConnection. A pin's references are its filter's: a
// pin lives exactly as long as its filter, which deletes it.
#pragma once

#include "CBaseFilter.h"
#include "CMediaType.h"

class CBasePin : public CUnknown, public IPin {
public:
    // `pLock` is the filter lock; `pName` is copied.
    CBasePin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr,
             LPCWSTR pName, PIN_DIRECTION dir);
    ~CBasePin() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    // A pin's reference is a reference on its filter.
    STDMETHODIMP_(ULONG) NonDelegatingAddRef() override;
    STDMETHODIMP_(ULONG) NonDelegatingRelease() override;

    // IPin
    STDMETHODIMP Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP Disconnect() override;
    STDMETHODIMP ConnectedTo(IPin** pPin) override;
    STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP QueryPinInfo(PIN_INFO* pInfo) override;
    STDMETHODIMP QueryDirection(PIN_DIRECTION* pPinDir) override;
    STDMETHODIMP QueryId(LPWSTR* Id) override;
    // S_OK when CheckMediaType accepts the type, S_FALSE otherwise; takes
    // no lock, so any thread may ask at any time.
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* pmt) override;
    // The types of GetMediaType, in its order.
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
    STDMETHODIMP QueryInternalConnections(IPin** apPin, ULONG* nPin) override;
    STDMETHODIMP EndOfStream() override;
    // Records the segment for the pin's filter.
    STDMETHODIMP NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

    // Hooks of connection, called under the filter lock.
    //
    // S_OK accepts the type; any other answer refuses it.
    virtual HRESULT CheckMediaType(const CMediaType* pmt) = 0;
    // The pin's preferred types, from 0; anything but S_OK ends the list.
    // The default list is empty.
    virtual HRESULT GetMediaType(int iPosition, CMediaType* pMediaType);
    // The agreed type; the default records it in m_mt.
    virtual HRESULT SetMediaType(const CMediaType* pmt);
    // May this pin connect to `pPin` at all? The default refuses a pin of
    // the same direction.
    virtual HRESULT CheckConnect(IPin* pPin);
    // The connection is made; a failure undoes it.
    virtual HRESULT CompleteConnect(IPin* pReceivePin);
    // Undoes whatever CheckConnect and CompleteConnect set up.
    virtual HRESULT BreakConnect();

    // State changes of the filter, for connected pins.
    virtual HRESULT Active();
    virtual HRESULT Inactive();
    virtual HRESULT Run(REFERENCE_TIME tStart);

    BOOL IsConnected() const { return m_Connected != nullptr; }
    IPin* GetConnected() const { return m_Connected; }
    BOOL IsStopped() const { return m_pFilter->m_State == State_Stopped; }
    const CMediaType& CurrentMediaType() const { return m_mt; }
    LPCWSTR Name() const { return m_pName; }
    PIN_DIRECTION Direction() const { return m_dir; }
    CBaseFilter* Filter() const { return m_pFilter; }

    // Changes whenever the preferred types change; enumerators compare it.
    virtual LONG GetMediaTypeVersion();
    void IncrementTypeVersion();

    REFERENCE_TIME CurrentStartTime() const { return m_tStart; }
    REFERENCE_TIME CurrentStopTime() const { return m_tStop; }
    double CurrentRate() const { return m_dRate; }

protected:
    WCHAR* m_pName;          // owned copy; null only when it could not be had
    IPin* m_Connected;       // the other end, one reference, or null
    PIN_DIRECTION m_dir;
    CCritSec* m_pLock;       // the filter lock
    CBaseFilter* m_pFilter;  // the filter that owns this pin; no reference
    CMediaType m_mt;         // the type of the connection
    BOOL m_bTryMyTypesFirst; // propose own types before the receiver's
    REFERENCE_TIME m_tStart; // the segment from NewSegment
    REFERENCE_TIME m_tStop;
    double m_dRate;
    LONG m_TypeVersion;

    // Agrees a type with `pReceivePin`: `pmt` alone when it is complete,
    // otherwise the types of both pins that match it.
    HRESULT AgreeMediaType(IPin* pReceivePin, const CMediaType* pmt);
    // Tries one type: checks, records, then asks the receiver.
    // Checks the peer and the type and holds the peer as the connection; a
    // refusal leaves the pin unconnected.
    HRESULT TakeConnection(IPin* pPeer, const CMediaType* pmt);
    // Lets go of the peer taken by TakeConnection.
    void DropConnection();
    HRESULT AttemptConnection(IPin* pReceivePin, const CMediaType* pmt);
    // Tries every type of `pEnum` that matches `pmt`.
    HRESULT TryMediaTypes(IPin* pReceivePin, const CMediaType* pmt, IEnumMediaTypes* pEnum);
    // Drops the connection without the stopped check.
    HRESULT DisconnectInternal();
};
