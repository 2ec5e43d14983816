/*
 * Carries the filter's state changes to its connected pins and keeps the clock, graph and name
 * that the outside hands in. Run goes through Pause when the filter is stopped, while Stop comes
 * back down from either active state in one step. These transitions hold the filter lock while
 * they walk the pins. The walks use GetPinCount and GetPin, which are pure virtual here, so none
 * may start while the base is being constructed or destroyed. StreamTime and IsStopped stay off
 * the lock.
 */
#include "CBaseFilter.h"

#include <cwchar>
#include <new>

#include "CBasePin.h"
#include "CEnumPins.h"

CBaseFilter::CBaseFilter(LPCTSTR pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid)
    : CUnknown(pName, pUnk), m_State(State_Stopped), m_pClock(nullptr), m_tStart(0),
      m_clsid(clsid), m_pLock(pLock), m_pName(nullptr), m_pGraph(nullptr), m_pSink(nullptr),
      m_PinVersion(1)
{
}

// Leaves the HRESULT untouched, so the caller has to initialize it.
CBaseFilter::CBaseFilter(LPCTSTR pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid,
                         HRESULT*)
    : CBaseFilter(pName, pUnk, pLock, clsid)
{
}

CBaseFilter::~CBaseFilter()
{
    // The clock is the only outside interface released here; the graph and its sink are borrowed
    // pointers.
    delete[] m_pName;
    if (m_pClock) {
        m_pClock->Release();
    }
}

STDMETHODIMP CBaseFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) {
        return E_POINTER;
    }
    // These interfaces form one inheritance chain ending in IBaseFilter, so the same pointer
    // serves all three.
    if (riid == IID_IBaseFilter || riid == IID_IMediaFilter || riid == IID_IPersist) {
        return GetInterface(static_cast<IBaseFilter*>(this), ppv);
    }
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CBaseFilter::GetClassID(CLSID* pClsID)
{
    if (!pClsID) {
        return E_POINTER;
    }
    *pClsID = m_clsid;
    return S_OK;
}

STDMETHODIMP CBaseFilter::Stop()
{
    CAutoLock lock(m_pLock);
    HRESULT hr = S_OK;
    if (m_State != State_Stopped) {
        const int nPins = GetPinCount();
        for (int i = 0; i < nPins; i++) {
            CBasePin* pPin = GetPin(i);
            if (pPin && pPin->IsConnected()) {
                const HRESULT hrPin = pPin->Inactive();
                // The first failure is remembered but the loop goes on. If pin 1 of 0 to 2 fails,
                // pin 2 still gets Inactive and Stop returns pin 1's code.
                if (FAILED(hrPin) && SUCCEEDED(hr)) {
                    hr = hrPin;
                }
            }
        }
    }
    // Set after the loop, so a pin's Inactive still sees the old state, and set even when a pin
    // failed.
    m_State = State_Stopped;
    return hr;
}

STDMETHODIMP CBaseFilter::Pause()
{
    CAutoLock lock(m_pLock);
    // Coming from Running, the pins are already active and only the state changes.
    if (m_State == State_Stopped) {
        const int nPins = GetPinCount();
        for (int i = 0; i < nPins; i++) {
            CBasePin* pPin = GetPin(i);
            if (pPin && pPin->IsConnected()) {
                const HRESULT hr = pPin->Active();
                if (FAILED(hr)) {
                    return hr;
                }
            }
        }
    }
    m_State = State_Paused;
    return S_OK;
}

STDMETHODIMP CBaseFilter::Run(REFERENCE_TIME tStart)
{
    CAutoLock lock(m_pLock);
    // Stored before any pin runs, so a StreamTime call made from a pin's Run already uses the new
    // start. A repeated Run while running moves the start without calling the pins.
    m_tStart = tStart;
    if (m_State == State_Stopped) {
        // Pause takes the filter lock again on this thread, so the lock has to be re-entrant.
        const HRESULT hr = Pause();
        if (FAILED(hr)) {
            return hr;
        }
    }
    if (m_State != State_Running) {
        const int nPins = GetPinCount();
        for (int i = 0; i < nPins; i++) {
            CBasePin* pPin = GetPin(i);
            if (pPin && pPin->IsConnected()) {
                const HRESULT hr = pPin->Run(tStart);
                if (FAILED(hr)) {
                    return hr;
                }
            }
        }
    }
    m_State = State_Running;
    return S_OK;
}

// The timeout goes unused: transitions finish inside Stop, Pause and Run, so there is no
// intermediate state to wait for.
STDMETHODIMP CBaseFilter::GetState(DWORD, FILTER_STATE* State)
{
    if (!State) {
        return E_POINTER;
    }
    CAutoLock lock(m_pLock);
    *State = m_State;
    return S_OK;
}

STDMETHODIMP CBaseFilter::SetSyncSource(IReferenceClock* pClock)
{
    CAutoLock lock(m_pLock);
    // The new reference comes before the old one is dropped. If the same clock is set again and
    // this filter holds its last reference, the count goes 1, 2, 1 instead of touching 0.
    if (pClock) {
        pClock->AddRef();
    }
    if (m_pClock) {
        m_pClock->Release();
    }
    m_pClock = pClock;
    return S_OK;
}

STDMETHODIMP CBaseFilter::GetSyncSource(IReferenceClock** pClock)
{
    if (!pClock) {
        return E_POINTER;
    }
    CAutoLock lock(m_pLock);
    *pClock = m_pClock;
    // Having no clock is still S_OK, with a null result.
    if (m_pClock) {
        m_pClock->AddRef();
    }
    return S_OK;
}

STDMETHODIMP CBaseFilter::EnumPins(IEnumPins** ppEnum)
{
    if (!ppEnum) {
        return E_POINTER;
    }
    *ppEnum = new (std::nothrow) CEnumPins(this, nullptr);
    return *ppEnum ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CBaseFilter::FindPin(LPCWSTR Id, IPin** ppPin)
{
    if (!ppPin) {
        return E_POINTER;
    }
    *ppPin = nullptr;
    if (!Id) {
        return E_POINTER;
    }
    CAutoLock lock(m_pLock);
    const int nPins = GetPinCount();
    for (int i = 0; i < nPins; i++) {
        CBasePin* pPin = GetPin(i);
        // The comparison is case-sensitive, the first of several equal names wins, and a pin
        // without a name is never found.
        if (pPin && pPin->Name() && std::wcscmp(pPin->Name(), Id) == 0) {
            *ppPin = pPin;
            pPin->AddRef();
            return S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}

STDMETHODIMP CBaseFilter::QueryFilterInfo(FILTER_INFO* pInfo)
{
    if (!pInfo) {
        return E_POINTER;
    }
    CAutoLock lock(m_pLock);
    pInfo->achName[0] = L'\0';
    if (m_pName) {
        const size_t length = std::wcslen(m_pName);
        // Leaves room for the terminator: with MAX_FILTER_NAME at 128, a name of 200 characters is
        // cut to 127.
        const size_t copied = length < MAX_FILTER_NAME - 1 ? length : MAX_FILTER_NAME - 1;
        std::wmemcpy(pInfo->achName, m_pName, copied);
        pInfo->achName[copied] = L'\0';
    }
    pInfo->pGraph = m_pGraph;
    if (m_pGraph) {
        m_pGraph->AddRef();
    }
    return S_OK;
}

STDMETHODIMP CBaseFilter::JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName)
{
    CAutoLock lock(m_pLock);
    // A null graph means the filter is leaving. The sink is cleared first so that it cannot keep
    // pointing into the previous graph.
    m_pGraph = pGraph;
    m_pSink = nullptr;
    if (m_pGraph) {
        IMediaEventSink* pSink = nullptr;
        if (SUCCEEDED(m_pGraph->QueryInterface(IID_IMediaEventSink,
                                               reinterpret_cast<void**>(&pSink))) &&
            pSink) {
            // The graph outlives its membership; a reference here would keep
            // it alive through the filter it holds.
            m_pSink = pSink;
            pSink->Release();
        }
    }
    SetName(pName);
    return S_OK;
}

STDMETHODIMP CBaseFilter::QueryVendorInfo(LPWSTR* pVendorInfo)
{
    if (pVendorInfo) {
        *pVendorInfo = nullptr;
    }
    return E_NOTIMPL;
}

LONG CBaseFilter::GetPinVersion()
{
    return m_PinVersion;
}

void CBaseFilter::IncrementPinVersion()
{
    InterlockedIncrement(&m_PinVersion);
}

HRESULT CBaseFilter::NotifyEvent(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2)
{
    IMediaEventSink* pSink = m_pSink;
    if (!pSink) {
        return E_NOTIMPL;
    }
    // The graph counts the renderers that have completed by their sender.
    if (EventCode == EC_COMPLETE) {
        EventParam2 = reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this));
    }
    return pSink->Notify(EventCode, EventParam1, EventParam2);
}

HRESULT CBaseFilter::StreamTime(REFERENCE_TIME* prtStream)
{
    if (!prtStream) {
        return E_POINTER;
    }
    // No filter lock: streaming threads ask this, and a Stop holding the
    // lock may be waiting for them. The clock only changes while stopped.
    if (!m_pClock) {
        return VFW_E_NO_CLOCK;
    }
    // Times are in units of 100 ns: a start of 50,000,000 and a clock at 62,500,000 give
    // 12,500,000, or 1.25 s. Before the start time is reached the result is negative.
    REFERENCE_TIME now = 0;
    const HRESULT hr = m_pClock->GetTime(&now);
    if (FAILED(hr)) {
        return hr;
    }
    *prtStream = now - m_tStart;
    return S_OK;
}

BOOL CBaseFilter::IsActive()
{
    CAutoLock lock(m_pLock);
    return m_State != State_Stopped;
}

BOOL CBaseFilter::IsStopped()
{
    // Reads the atomic state directly, so unlike IsActive it does not wait for a transition that
    // holds the lock.
    return m_State == State_Stopped;
}

void CBaseFilter::SetName(LPCWSTR pName)
{
    // The old name goes first, so pName must not point into it. After a null name or a failed
    // allocation m_pName stays null, and QueryFilterInfo reports an empty name.
    delete[] m_pName;
    m_pName = nullptr;
    if (!pName) {
        return;
    }
    const size_t length = std::wcslen(pName);
    m_pName = new (std::nothrow) WCHAR[length + 1];
    if (m_pName) {
        std::wmemcpy(m_pName, pName, length + 1);
    }
}
