// The filter graph manager (CLSID_FilterGraph): holds filters, connects
// their pins, moves them through their states against one reference clock
// and takes the events they send.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "com/LiveObject.h"
#include "graph/ComRef.h"
#include "simdshow.h"

namespace sim {

class CFilterGraph final : public IGraphBuilder,
                           public IMediaControl,
                           public IMediaFilter,
                           public IMediaEventSink,
                           public IMediaEvent,
                           public CComObjectBase {
public:
    static HRESULT Create(IUnknown* pOuter, REFIID riid, void** ppv);

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    SIM_IUNKNOWN_ADDREF_RELEASE

    // IFilterGraph
    STDMETHODIMP AddFilter(IBaseFilter* pFilter, LPCWSTR pName) override;
    STDMETHODIMP RemoveFilter(IBaseFilter* pFilter) override;
    STDMETHODIMP EnumFilters(IEnumFilters** ppEnum) override;
    STDMETHODIMP FindFilterByName(LPCWSTR pName, IBaseFilter** ppFilter) override;
    STDMETHODIMP ConnectDirect(IPin* pOut, IPin* pIn, const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP Reconnect(IPin* pPin) override;
    STDMETHODIMP Disconnect(IPin* pPin) override;
    STDMETHODIMP SetDefaultSyncSource() override;

    // IGraphBuilder
    STDMETHODIMP Connect(IPin* pOut, IPin* pIn) override;
    STDMETHODIMP Render(IPin* pOut) override;
    STDMETHODIMP RenderFile(LPCWSTR pFile, LPCWSTR pPlayList) override;
    STDMETHODIMP AddSourceFilter(LPCWSTR pFile, LPCWSTR pName, IBaseFilter** ppFilter) override;
    STDMETHODIMP SetLogFile(DWORD_PTR hFile) override;
    STDMETHODIMP Abort() override;
    STDMETHODIMP ShouldOperationContinue() override;

    // IDispatch
    STDMETHODIMP GetTypeInfoCount(UINT* pCount) override;
    STDMETHODIMP GetTypeInfo(UINT index, LCID locale, ITypeInfo** ppInfo) override;
    STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* pNames, UINT count, LCID locale,
                               DISPID* pIds) override;
    STDMETHODIMP Invoke(DISPID id, REFIID riid, LCID locale, WORD flags, DISPPARAMS* pParams,
                        VARIANT* pResult, EXCEPINFO* pException, UINT* pArgError) override;

    // IMediaControl; Pause and Stop serve IMediaFilter as well
    STDMETHODIMP Run() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Stop() override;
    STDMETHODIMP GetState(LONG lTimeout, OAFilterState* pState) override;
    STDMETHODIMP RenderFile(BSTR file) override;
    STDMETHODIMP AddSourceFilter(BSTR file, IDispatch** ppUnknown) override;
    STDMETHODIMP get_FilterCollection(IDispatch** ppUnknown) override;
    STDMETHODIMP get_RegFilterCollection(IDispatch** ppUnknown) override;
    STDMETHODIMP StopWhenReady() override;

    // IPersist, IMediaFilter
    STDMETHODIMP GetClassID(CLSID* pClsid) override;
    STDMETHODIMP Run(REFERENCE_TIME tStart) override;
    STDMETHODIMP GetState(DWORD dwTimeout, FILTER_STATE* pState) override;
    STDMETHODIMP SetSyncSource(IReferenceClock* pClock) override;
    STDMETHODIMP GetSyncSource(IReferenceClock** ppClock) override;

    // IMediaEventSink
    STDMETHODIMP Notify(LONG lEventCode, LONG_PTR lParam1, LONG_PTR lParam2) override;

    // IMediaEvent: the application's queue of the events filters sent
    STDMETHODIMP GetEventHandle(OAEVENT* pHandle) override;
    STDMETHODIMP GetEvent(LONG* plEventCode, LONG_PTR* plParam1, LONG_PTR* plParam2,
                          LONG lTimeout) override;
    STDMETHODIMP WaitForCompletion(LONG lTimeout, LONG* plEventCode) override;
    STDMETHODIMP CancelDefaultHandling(LONG lEventCode) override;
    STDMETHODIMP RestoreDefaultHandling(LONG lEventCode) override;
    STDMETHODIMP FreeEventParams(LONG lEventCode, LONG_PTR lParam1, LONG_PTR lParam2) override;

    // For the filter enumerator: the filter at `nIndex` of the list as it
    // was at `lVersion`; VFW_E_ENUM_OUT_OF_SYNC once the list has changed,
    // S_FALSE past its end.
    HRESULT FilterAt(size_t nIndex, LONG lVersion, IBaseFilter** ppFilter);
    LONG FilterListVersion();
    size_t FilterCount();

    // A manager that nobody may release any more (its library was unloaded
    // inside the loader lock) holds nothing but filters of the platform's
    // own, and is stopped.
    bool IsEmptied();
    // Goes as the process's end takes it, whoever still holds it.
    void Drop() { Destroy(); }

private:
    struct CFilterEntry {
        CComRef<IBaseFilter> pFilter;
        std::wstring name;
    };

    CFilterGraph();
    ~CFilterGraph();

    void OnLastRelease() override { Destroy(); }
    void Destroy();
    CFilterEntry* FindEntry(IBaseFilter* pFilter);
    bool InGraph(IPin* pPin);
    HRESULT CheckPinPair(IPin* pOut, IPin* pIn);
    std::wstring UniqueName(LPCWSTR pName, bool* pbDuplicate);
    HRESULT RemoveEntry(size_t nIndex, bool bForce);
    std::vector<IBaseFilter*> DownstreamFirst();
    HRESULT ChooseDefaultClock();
    void GiveClockToFilters();
    REFERENCE_TIME ClockTime();
    HRESULT PauseGraph();
    HRESULT RunGraph(bool bGivenStart, REFERENCE_TIME tStart);
    HRESULT StopGraph();
    HRESULT QueryFilterStates(DWORD dwTimeout);
    void CountRenderers();
    HRESULT ReconnectPins(IPin* pOut, IPin* pIn);
    void QueueReconnect(IPin* pOut, IPin* pIn);
    static DWORD WINAPI ReconnectWorker(LPVOID pParameter);
    void RunReconnects();
    void EndReconnectWorker();

    const LONG m_lId;

    // Guards the filter list, the state, the clock and the stream times.
    // Re-entrant: filters call back (Reconnect from a pin's CompleteConnect)
    // while the graph is connecting them.
    std::recursive_mutex m_csGraph;
    std::vector<CFilterEntry> m_aFilters; // newest first, the order the graph enumerates
    LONG m_lVersion = 0;                  // changes with every change of the list
    ULONG m_nGeneratedNames = 0;
    FILTER_STATE m_State = State_Stopped;
    CComRef<IReferenceClock> m_pClock;
    IBaseFilter* m_pClockProvider = nullptr; // the filter whose clock the graph chose, not owned
    bool m_bClockChosen = false;             // a clock (or none) was set or chosen
    REFERENCE_TIME m_tStart = 0;             // clock time of stream time 0
    REFERENCE_TIME m_tElapsed = 0;           // stream time reached at the last pause from running

    // Guards the end-of-stream count and the application's event queue;
    // taken on streaming threads, never together with m_csGraph in the
    // other order.
    struct CEvent {
        LONG lCode;
        LONG_PTR lParam1;
        LONG_PTR lParam2;
    };
    std::mutex m_csEvents;
    std::condition_variable m_eventQueued;
    std::deque<CEvent> m_events;
    LONG m_nRenderers = 0;
    LONG m_nCompletes = 0;

    // Reconnections run on a worker thread of the graph's, one after the
    // other, unless the platform reconnects on the caller's thread
    // (SimSetReconnectMode). The worker starts with the first one. Each queued
    // reconnection holds a reference on the graph until it is done, so the
    // graph goes only once the queue is empty; its end stops and joins the
    // worker. m_csReconnects guards the queue and the flag, never held
    // while a reconnection runs.
    std::mutex m_csReconnects;
    std::condition_variable m_reconnectQueued;
    std::deque<std::pair<CComRef<IPin>, CComRef<IPin>>> m_aReconnects;
    bool m_bEndWorker = false;
    HANDLE m_hReconnectWorker = nullptr;
    DWORD m_dwReconnectWorker = 0;
};

} // namespace sim
