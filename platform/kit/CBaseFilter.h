// Base of every kit filter: IBaseFilter with its state (stopped, paused,
// running), reference clock, graph membership and pins. Derived filters
// say which pins they have (GetPinCount, GetPin) and may refine the state
// changes; the pins share the filter's lock.
#pragma once

#include <atomic>

#include "CAutoLock.h"
#include "CUnknown.h"

class CBasePin;

// Registration data of a filter; this kit registers no filters.
struct AMOVIESETUP_FILTER;

class CBaseFilter : public CUnknown, public IBaseFilter {
    friend class CBasePin;

public:
    // `pLock` is the filter lock, owned by the derived filter; it guards
    // the state, the clock, the graph and the pins' connections.
    CBaseFilter(LPCTSTR pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid);
    CBaseFilter(LPCTSTR pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid, HRESULT* phr);
    ~CBaseFilter() override;

    DECLARE_IUNKNOWN
    // IBaseFilter, IMediaFilter and IPersist, then CUnknown's.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IPersist
    STDMETHODIMP GetClassID(CLSID* pClsID) override;

    // IMediaFilter. Pause activates the connected pins when leaving
    // Stopped, Stop deactivates them, Run pauses first when stopped.
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME tStart) override;
    STDMETHODIMP GetState(DWORD dwMSecs, FILTER_STATE* State) override;
    // Holds one reference on the clock; null removes it.
    STDMETHODIMP SetSyncSource(IReferenceClock* pClock) override;
    STDMETHODIMP GetSyncSource(IReferenceClock** pClock) override;

    // IBaseFilter
    STDMETHODIMP EnumPins(IEnumPins** ppEnum) override;
    // Finds a pin by its name, which is also its id.
    STDMETHODIMP FindPin(LPCWSTR Id, IPin** ppPin) override;
    // The name given by JoinFilterGraph and the graph, with a reference.
    STDMETHODIMP QueryFilterInfo(FILTER_INFO* pInfo) override;
    // Keeps the graph and its event sink without references: the graph
    // holds the filter, and holding it back would keep both alive.
    STDMETHODIMP JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) override;
    STDMETHODIMP QueryVendorInfo(LPWSTR* pVendorInfo) override;

    // The pins, counted from 0; GetPin answers null outside the range and
    // hands out no reference.
    virtual int GetPinCount() = 0;
    virtual CBasePin* GetPin(int n) = 0;

    // Changes whenever the set of pins changes; pin enumerators compare it.
    virtual LONG GetPinVersion();
    void IncrementPinVersion();

    // No registration data.
    virtual const AMOVIESETUP_FILTER* GetSetupData() { return nullptr; }

    // Tells the graph of an event; EC_COMPLETE names this filter as its
    // sender. E_NOTIMPL outside a graph that takes events.
    HRESULT NotifyEvent(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2);

    // The clock's time since the filter started running; VFW_E_NO_CLOCK
    // without a clock.
    HRESULT StreamTime(REFERENCE_TIME* prtStream);

    BOOL IsActive();
    BOOL IsStopped();
    IFilterGraph* GetFilterGraph() { return m_pGraph; }
    CCritSec* pStateLock() { return m_pLock; }

protected:
    // Written under the filter lock; streaming threads read it without one.
    std::atomic<FILTER_STATE> m_State;
    IReferenceClock* m_pClock;  // one reference, or null
    REFERENCE_TIME m_tStart;    // stream time 0 on the clock, from Run
    CLSID m_clsid;
    CCritSec* m_pLock;          // the filter lock, owned by the derived filter
    WCHAR* m_pName;             // the name in the graph, owned copy, or null
    IFilterGraph* m_pGraph;     // no reference
    IMediaEventSink* m_pSink;   // the graph's event sink, no reference
    LONG m_PinVersion;

private:
    void SetName(LPCWSTR pName);
};
