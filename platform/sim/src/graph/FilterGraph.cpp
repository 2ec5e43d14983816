// The filter graph manager.
#include "graph/FilterGraph.h"

#include <chrono>
#include <cwchar>
#include <mutex>
#include <new>
#include <set>

#include "com/ClassRegistry.h"
#include "graph/FilterEnumerator.h"
#include "graph/IntelligentConnect.h"
#include "graph/PinQueries.h"
#include "runtime/Injection.h"
#include "runtime/Record.h"
#include "simctl.h"
#include "win32/Loader.h"

namespace sim {
namespace {

const ClassRegistrar s_registrar(CLSID_FilterGraph, "FilterGraph", CFilterGraph::Create);

// Streams start this long after the clock's present time, so that every
// filter has been told to run before the first sample is due.
const REFERENCE_TIME kStartDelay = 100000; // 10 ms

LONG s_lLastGraphId = 0;

// How graph managers make a reconnection.
int s_nReconnectMode = SIM_RECONNECT_ON_WORKER;

// What Run answers when a filter fails to start.
int s_nStartFailureMode = SIM_START_FAILURE_RETURNED;

// Every graph manager alive, for SimDropEmptiedGraphs.
struct GraphSet {
    std::mutex mutex;
    std::set<CFilterGraph*> graphs;
};

GraphSet& Graphs()
{
    static GraphSet* s_pGraphs = new GraphSet; // outlives static destructors
    return *s_pGraphs;
}

} // namespace

HRESULT CFilterGraph::Create(IUnknown*, REFIID riid, void** ppv)
{
    return QueryNewObject(new (std::nothrow) CFilterGraph, riid, ppv);
}

CFilterGraph::CFilterGraph()
    : CComObjectBase("FilterGraph"), m_lId(__atomic_add_fetch(&s_lLastGraphId, 1, __ATOMIC_RELAXED))
{
    std::lock_guard<std::mutex> lock(Graphs().mutex);
    Graphs().graphs.insert(this);
}

CFilterGraph::~CFilterGraph() = default;

// --- IUnknown -------------------------------------------------------------

STDMETHODIMP CFilterGraph::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) {
        return E_POINTER;
    }
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IFilterGraph || riid == IID_IGraphBuilder) {
        *ppv = static_cast<IGraphBuilder*>(this);
    } else if (riid == IID_IMediaControl || riid == IID_IDispatch) {
        HRESULT hr = InjectedFailure("IGraphBuilder::QueryInterface(IMediaControl)");
        if (hr != S_OK) {
            return hr;
        }
        *ppv = static_cast<IMediaControl*>(this);
    } else if (riid == IID_IMediaFilter || riid == IID_IPersist) {
        *ppv = static_cast<IMediaFilter*>(this);
    } else if (riid == IID_IMediaEventSink) {
        *ppv = static_cast<IMediaEventSink*>(this);
    } else if (riid == IID_IMediaEvent) {
        *ppv = static_cast<IMediaEvent*>(this);
    } else {
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

// The last reference is gone: stop, let every filter go, then vanish. The
// count is raised again for the teardown, so that a filter that queries the
// graph while it leaves cannot bring it to zero a second time.
void CFilterGraph::Destroy()
{
    // The graph's worker thread must end before the manager goes, and it
    // cannot while the loader lock is held (measured under Wine 8.0: the
    // release hangs inside a FreeLibrary detach).
    if (HoldsLoaderLock()) {
        ReportLoaderLockFault("a graph manager released");
    }
    {
        std::lock_guard<std::mutex> lock(Graphs().mutex);
        Graphs().graphs.erase(this);
    }
    EndReconnectWorker();
    SetReferences(1);
    {
        std::lock_guard<std::recursive_mutex> lock(m_csGraph);
        if (m_State != State_Stopped) {
            Record("FilterGraph Stop %d", m_lId);
            StopGraph();
        }
        while (!m_aFilters.empty()) {
            RemoveEntry(0, true);
        }
        m_pClock.Clear();
    }
    Record("FilterGraph destroyed %d", m_lId);
    delete this;
}

bool CFilterGraph::IsEmptied()
{
    std::lock_guard<std::recursive_mutex> lock(m_csGraph);
    if (m_State != State_Stopped) {
        return false;
    }
    for (CFilterEntry& entry : m_aFilters) {
        CLSID clsid = GUID_NULL;
        if (FAILED(entry.pFilter->GetClassID(&clsid)) || clsid != CLSID_SmartTee) {
            return false;
        }
    }
    return true;
}

// --- filter list ----------------------------------------------------------

CFilterGraph::CFilterEntry* CFilterGraph::FindEntry(IBaseFilter* pFilter)
{
    for (CFilterEntry& entry : m_aFilters) {
        if (entry.pFilter.Get() == pFilter) {
            return &entry;
        }
    }
    return nullptr;
}

bool CFilterGraph::InGraph(IPin* pPin)
{
    CComRef<IBaseFilter> pOwner = PinOwner(pPin);
    return pOwner && FindEntry(pOwner.Get());
}

// A name nobody in the graph has: the one asked for, or with a number
// after it. Names are cut to fit the filter info's buffer.
std::wstring CFilterGraph::UniqueName(LPCWSTR pName, bool* pbDuplicate)
{
    const size_t nMaxLength = MAX_FILTER_NAME - 1;
    const size_t nSuffixLength = 5; // " 0001"
    *pbDuplicate = false;
    std::wstring base;
    if (pName) {
        base.assign(pName, wcsnlen(pName, nMaxLength));
    } else {
        WCHAR achGenerated[16];
        swprintf(achGenerated, 16, L"%04u", ++m_nGeneratedNames);
        base = achGenerated;
    }
    auto taken = [this](const std::wstring& name) {
        for (const CFilterEntry& entry : m_aFilters) {
            if (entry.name == name) {
                return true;
            }
        }
        return false;
    };
    if (!taken(base)) {
        return base;
    }
    *pbDuplicate = true;
    if (base.size() > nMaxLength - nSuffixLength) {
        base.resize(nMaxLength - nSuffixLength);
    }
    for (unsigned nSuffix = 1; nSuffix <= 9999; ++nSuffix) {
        WCHAR achSuffix[8];
        swprintf(achSuffix, 8, L" %04u", nSuffix);
        std::wstring candidate = base + achSuffix;
        if (!taken(candidate)) {
            return candidate;
        }
    }
    return std::wstring();
}

STDMETHODIMP CFilterGraph::AddFilter(IBaseFilter* pFilter, LPCWSTR pName)
{
    if (!pFilter) {
        return E_POINTER;
    }
    HRESULT hr = InjectedFailure("IFilterGraph::AddFilter");
    if (hr != S_OK) {
        return hr;
    }
    std::lock_guard<std::recursive_mutex> lock(m_csGraph);
    if (FindEntry(pFilter)) {
        return E_FAIL;
    }
    bool bDuplicate = false;
    std::wstring name = UniqueName(pName, &bDuplicate);
    if (name.empty()) {
        return VFW_E_DUPLICATE_NAME;
    }
    CFilterEntry entry;
    entry.pFilter.Set(pFilter);
    entry.name = name;
    hr = pFilter->JoinFilterGraph(this, name.c_str());
    if (FAILED(hr)) {
        return hr;
    }
    if (m_pClock) {
        pFilter->SetSyncSource(m_pClock.Get());
    }
    m_aFilters.insert(m_aFilters.begin(), entry);
    ++m_lVersion;
    return bDuplicate ? VFW_S_DUPLICATE_NAME : S_OK;
}

// Takes the filter at `nIndex` out: stopped, its pins disconnected at both
// ends, told it has left and released. Unless `bForce` (the graph is going
// away), a connection that will not come apart keeps the filter in.
HRESULT CFilterGraph::RemoveEntry(size_t nIndex, bool bForce)
{
    CComRef<IBaseFilter> pFilter = m_aFilters[nIndex].pFilter;
    if (pFilter.Get() == m_pClockProvider) {
        m_pClock.Clear();
        m_pClockProvider = nullptr;
        m_bClockChosen = false;
        GiveClockToFilters();
    }
    FILTER_STATE state = State_Stopped;
    pFilter->GetState(0, &state);
    if (state == State_Running) {
        pFilter->Pause();
    }
    if (state != State_Stopped) {
        pFilter->Stop();
    }
    for (CComRef<IPin>& pPin : FilterPins(pFilter.Get())) {
        CComRef<IPin> pPeer = PinPeer(pPin.Get());
        if (!pPeer) {
            continue;
        }
        HRESULT hr = pPeer->Disconnect();
        if (SUCCEEDED(hr)) {
            hr = pPin->Disconnect();
        }
        if (FAILED(hr) && !bForce) {
            return hr;
        }
    }
    HRESULT hr = pFilter->JoinFilterGraph(nullptr, nullptr);
    if (FAILED(hr) && !bForce) {
        return hr;
    }
    pFilter->SetSyncSource(nullptr);
    m_aFilters.erase(m_aFilters.begin() + static_cast<std::ptrdiff_t>(nIndex));
    ++m_lVersion;
    return S_OK;
}

STDMETHODIMP CFilterGraph::RemoveFilter(IBaseFilter* pFilter)
{
    if (!pFilter) {
        return E_POINTER;
    }
    std::lock_guard<std::recursive_mutex> lock(m_csGraph);
    for (size_t nIndex = 0; nIndex < m_aFilters.size(); ++nIndex) {
        if (m_aFilters[nIndex].pFilter.Get() == pFilter) {
            return RemoveEntry(nIndex, false);
        }
    }
    return E_FAIL;
}

STDMETHODIMP CFilterGraph::EnumFilters(IEnumFilters** ppEnum)
{
    if (!ppEnum) {
        return E_POINTER;
    }
    *ppEnum = CFilterEnumerator::Create(this, 0);
    return *ppEnum ? S_OK : E_OUTOFMEMORY;
}

HRESULT CFilterGraph::FilterAt(size_t nIndex, LONG lVersion, IBaseFilter** ppFilter)
{
    std::lock_guard<std::recursive_mutex> lock(m_csGraph);
    if (lVersion != m_lVersion) {
        return VFW_E_ENUM_OUT_OF_SYNC;
    }
    if (nIndex >= m_aFilters.size()) {
        return S_FALSE;
    }
    *ppFilter = m_aFilters[nIndex].pFilter.Get();
    (*ppFilter)->AddRef();
    return S_OK;
}

LONG CFilterGraph::FilterListVersion()
{
    std::lock_guard<std::recursive_mutex> lock(m_csGraph);
    return m_lVersion;
}

size_t CFilterGraph::FilterCount()
{
    std::lock_guard<std::recursive_mutex> lock(m_csGraph);
    return m_aFilters.size();
}

STDMETHODIMP CFilterGraph::FindFilterByName(LPCWSTR pName, IBaseFilter** ppFilter)
{
    if (!ppFilter) {
        return E_POINTER;
    }
    *ppFilter = nullptr;
    if (!pName) {
        return E_POINTER;
    }
    std::lock_guard<std::recursive_mutex> lock(m_csGraph);
    for (CFilterEntry& entry : m_aFilters) {
        if (entry.name == pName) {
            *ppFilter = entry.pFilter.Get();
            (*ppFilter)->AddRef();
            return S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}

// --- connections ------------------------------------------------------------

// Both pins belong to filters of this graph and face the right way.
HRESULT CFilterGraph::CheckPinPair(IPin* pOut, IPin* pIn)
{
    if (!pOut || !pIn) {
        return E_POINTER;
    }
    if (!InGraph(pOut) || !InGraph(pIn)) {
        return VFW_E_NOT_IN_GRAPH;
    }
    if (!PinHasDirection(pOut, PINDIR_OUTPUT) || !PinHasDirection(pIn, PINDIR_INPUT)) {
        return VFW_E_INVALID_DIRECTION;
    }
    return S_OK;
}

STDMETHODIMP CFilterGraph::ConnectDirect(IPin* pOut, IPin* pIn, const AM_MEDIA_TYPE* pmt)
{
    std::lock_guard<std::recursive_mutex> lock(m_csGraph);
    HRESULT hr = CheckPinPair(pOut, pIn);
    if (FAILED(hr)) {
        return hr;
    }
    return pOut->Connect(pIn, pmt);
}

// Intelligent connect: a direct connection first, then chains of
// intermediate filters, from the graph and from the registry.
STDMETHODIMP CFilterGraph::Connect(IPin* pOut, IPin* pIn)
{
    std::lock_guard<std::recursive_mutex> lock(m_csGraph);
    HRESULT hr = CheckPinPair(pOut, pIn);
    if (FAILED(hr)) {
        return hr;
    }
    if (PinPeer(pOut) || PinPeer(pIn)) {
        return VFW_E_ALREADY_CONNECTED;
    }
    hr = pOut->Connect(pIn, nullptr);
    if (SUCCEEDED(hr)) {
        return hr;
    }
    return ConnectThroughFilters(this, pOut, pIn);
}

// Renders an output pin into filters in the graph or registered ones, and
// their outputs in turn; the registry holds converters, no renderers.
STDMETHODIMP CFilterGraph::Render(IPin* pOut)
{
    if (!pOut) {
        return E_POINTER;
    }
    std::lock_guard<std::recursive_mutex> lock(m_csGraph);
    if (!InGraph(pOut)) {
        return VFW_E_NOT_IN_GRAPH;
    }
    if (!PinHasDirection(pOut, PINDIR_OUTPUT)) {
        return VFW_E_INVALID_DIRECTION;
    }
    if (PinPeer(pOut)) {
        return VFW_E_ALREADY_CONNECTED;
    }
    return RenderThroughFilters(this, pOut);
}

STDMETHODIMP CFilterGraph::Disconnect(IPin* pPin)
{
    if (!pPin) {
        return E_POINTER;
    }
    std::lock_guard<std::recursive_mutex> lock(m_csGraph);
    return pPin->Disconnect();
}

// Takes a connection apart and makes it again, letting the pins agree on a
// type afresh; a pin whose format changed asks for this. The platform's
// documentation says the graph does it on a separate thread, so that it is
// not done when the call returns and may still fail afterwards, leaving
// the pins unconnected ("applications should not call this method"); Wine
// makes it on the caller's thread (measured under Wine 8.0). The checks
// come first either way.
STDMETHODIMP CFilterGraph::Reconnect(IPin* pPin)
{
    CountOperation("IFilterGraph::Reconnect");
    if (!pPin) {
        return E_POINTER;
    }
    std::lock_guard<std::recursive_mutex> lock(m_csGraph);
    if (!InGraph(pPin)) {
        return VFW_E_NOT_IN_GRAPH;
    }
    CComRef<IPin> pPeer = PinPeer(pPin);
    if (!pPeer) {
        return VFW_E_NOT_CONNECTED;
    }
    if (m_State != State_Stopped) {
        return VFW_E_NOT_STOPPED;
    }
    CComRef<IPin> pOut;
    CComRef<IPin> pIn;
    if (PinHasDirection(pPin, PINDIR_OUTPUT)) {
        pOut.Set(pPin);
        pIn = pPeer;
    } else {
        pOut = pPeer;
        pIn.Set(pPin);
    }
    if (__atomic_load_n(&s_nReconnectMode, __ATOMIC_RELAXED) == SIM_RECONNECT_ON_CALLER) {
        return ReconnectPins(pOut.Get(), pIn.Get());
    }
    QueueReconnect(pOut.Get(), pIn.Get());
    return S_OK;
}

HRESULT CFilterGraph::ReconnectPins(IPin* pOut, IPin* pIn)
{
    HRESULT hr = pIn->Disconnect();
    if (FAILED(hr)) {
        return hr;
    }
    hr = pOut->Disconnect();
    if (FAILED(hr)) {
        return hr;
    }
    return pOut->Connect(pIn, nullptr);
}

// The worker starts with the first reconnection; a graph that cannot start
// one makes the reconnection fail later, as one that went wrong would.
void CFilterGraph::QueueReconnect(IPin* pOut, IPin* pIn)
{
    std::lock_guard<std::mutex> lock(m_csReconnects);
    if (!m_hReconnectWorker) {
        m_hReconnectWorker =
            CreateThread(nullptr, 0, ReconnectWorker, this, 0, &m_dwReconnectWorker);
        if (!m_hReconnectWorker) {
            return;
        }
    }
    AddRef();
    m_aReconnects.emplace_back(CComRef<IPin>(), CComRef<IPin>());
    m_aReconnects.back().first.Set(pOut);
    m_aReconnects.back().second.Set(pIn);
    m_reconnectQueued.notify_one();
}

// A thread in COM, as the pins it connects create and enumerate objects.
DWORD WINAPI CFilterGraph::ReconnectWorker(LPVOID pParameter)
{
    const HRESULT hrCom = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    static_cast<CFilterGraph*>(pParameter)->RunReconnects();
    if (SUCCEEDED(hrCom)) {
        CoUninitialize();
    }
    return 0;
}

// Each reconnection under the graph's lock, as the caller's would be, and
// its result lost. The reference it held goes last: when it was the
// graph's last, the graph is gone and the worker must not look at it again.
void CFilterGraph::RunReconnects()
{
    for (;;) {
        std::pair<CComRef<IPin>, CComRef<IPin>> pins;
        {
            std::unique_lock<std::mutex> lock(m_csReconnects);
            m_reconnectQueued.wait(lock, [this] { return m_bEndWorker || !m_aReconnects.empty(); });
            if (m_bEndWorker) {
                return;
            }
            pins = std::move(m_aReconnects.front());
            m_aReconnects.pop_front();
        }
        {
            std::lock_guard<std::recursive_mutex> lock(m_csGraph);
            if (m_State == State_Stopped) {
                ReconnectPins(pins.first.Get(), pins.second.Get());
            }
        }
        pins.first.Clear();
        pins.second.Clear();
        if (Release() == 0) {
            return;
        }
    }
}

// The queue is empty by now (each entry held a reference); the worker is
// told to end and joined, unless this is the worker itself, letting go of
// the graph's last reference, which returns as soon as this does.
void CFilterGraph::EndReconnectWorker()
{
    HANDLE hWorker = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_csReconnects);
        m_bEndWorker = true;
        hWorker = m_hReconnectWorker;
        m_hReconnectWorker = nullptr;
        m_reconnectQueued.notify_one();
    }
    if (!hWorker) {
        return;
    }
    if (GetCurrentThreadId() != m_dwReconnectWorker) {
        WaitForSingleObject(hWorker, INFINITE);
    }
    CloseHandle(hWorker);
}

STDMETHODIMP CFilterGraph::RenderFile(LPCWSTR, LPCWSTR)
{
    return E_NOTIMPL;
}

STDMETHODIMP CFilterGraph::AddSourceFilter(LPCWSTR, LPCWSTR, IBaseFilter** ppFilter)
{
    if (ppFilter) {
        *ppFilter = nullptr;
    }
    return E_NOTIMPL;
}

STDMETHODIMP CFilterGraph::SetLogFile(DWORD_PTR)
{
    return S_OK;
}

STDMETHODIMP CFilterGraph::Abort()
{
    return S_OK;
}

STDMETHODIMP CFilterGraph::ShouldOperationContinue()
{
    return S_OK;
}

// --- clock ------------------------------------------------------------------

// The first filter, in the graph's order, that is a clock; else the
// platform's system clock.
HRESULT CFilterGraph::ChooseDefaultClock()
{
    CComRef<IReferenceClock> pClock;
    IBaseFilter* pProvider = nullptr;
    for (CFilterEntry& entry : m_aFilters) {
        if (SUCCEEDED(entry.pFilter->QueryInterface(IID_IReferenceClock, pClock.OutVoid())) &&
            pClock) {
            pProvider = entry.pFilter.Get();
            break;
        }
    }
    if (!pClock) {
        HRESULT hr = CoCreateInstance(CLSID_SystemClock, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IReferenceClock, pClock.OutVoid());
        if (FAILED(hr)) {
            return hr;
        }
    }
    m_pClock = pClock;
    m_pClockProvider = pProvider;
    m_bClockChosen = true;
    GiveClockToFilters();
    return S_OK;
}

void CFilterGraph::GiveClockToFilters()
{
    for (CFilterEntry& entry : m_aFilters) {
        entry.pFilter->SetSyncSource(m_pClock.Get());
    }
}

REFERENCE_TIME CFilterGraph::ClockTime()
{
    REFERENCE_TIME tNow = 0;
    if (m_pClock) {
        m_pClock->GetTime(&tNow);
    }
    return tNow;
}

STDMETHODIMP CFilterGraph::SetDefaultSyncSource()
{
    std::lock_guard<std::recursive_mutex> lock(m_csGraph);
    return ChooseDefaultClock();
}

STDMETHODIMP CFilterGraph::SetSyncSource(IReferenceClock* pClock)
{
    std::lock_guard<std::recursive_mutex> lock(m_csGraph);
    m_pClock.Set(pClock);
    m_pClockProvider = nullptr;
    m_bClockChosen = true;
    GiveClockToFilters();
    return S_OK;
}

STDMETHODIMP CFilterGraph::GetSyncSource(IReferenceClock** ppClock)
{
    if (!ppClock) {
        return E_POINTER;
    }
    std::lock_guard<std::recursive_mutex> lock(m_csGraph);
    *ppClock = m_pClock.Get();
    if (*ppClock) {
        (*ppClock)->AddRef();
    }
    return S_OK;
}

// --- states -------------------------------------------------------------------

// The filters ordered so that each comes before every filter upstream of
// it: renderers first, sources last. Not owned; valid under m_csGraph.
std::vector<IBaseFilter*> CFilterGraph::DownstreamFirst()
{
    std::vector<IBaseFilter*> sorted;
    std::vector<IBaseFilter*> visited;
    auto seen = [&visited](IBaseFilter* pFilter) {
        for (IBaseFilter* p : visited) {
            if (p == pFilter) {
                return true;
            }
        }
        return false;
    };
    // Depth first along the connections of the output pins; a filter is
    // placed once everything it feeds has been.
    auto visit = [&](auto& self, IBaseFilter* pFilter) -> void {
        visited.push_back(pFilter);
        for (CComRef<IPin>& pPin : FilterPins(pFilter)) {
            if (!PinHasDirection(pPin.Get(), PINDIR_OUTPUT)) {
                continue;
            }
            CComRef<IBaseFilter> pNext = PinOwner(PinPeer(pPin.Get()).Get());
            CFilterEntry* pEntry = pNext ? FindEntry(pNext.Get()) : nullptr;
            if (pEntry && !seen(pEntry->pFilter.Get())) {
                self(self, pEntry->pFilter.Get());
            }
        }
        sorted.push_back(pFilter);
    };
    for (CFilterEntry& entry : m_aFilters) {
        if (!seen(entry.pFilter.Get())) {
            visit(visit, entry.pFilter.Get());
        }
    }
    return sorted;
}

// Paused from stopped or running. A live source cannot cue data while
// paused: its VFW_S_CANT_CUE outranks a renderer still waiting for a sample
// (S_FALSE), since none will come before the graph runs.
HRESULT CFilterGraph::PauseGraph()
{
    if (m_State == State_Paused) {
        return S_OK;
    }
    if (!m_bClockChosen) {
        HRESULT hr = ChooseDefaultClock();
        if (FAILED(hr)) {
            return hr;
        }
    }
    if (m_State == State_Running && m_pClock) {
        m_tElapsed = ClockTime() - m_tStart;
        if (m_tElapsed < 0) {
            m_tElapsed = 0;
        }
    }
    HRESULT hrFailure = S_OK;
    bool bCantCue = false;
    bool bIncomplete = false;
    for (IBaseFilter* pFilter : DownstreamFirst()) {
        HRESULT hr = pFilter->Pause();
        if (FAILED(hr) && hrFailure == S_OK) {
            hrFailure = hr;
        } else if (hr == VFW_S_CANT_CUE) {
            bCantCue = true;
        } else if (hr == S_FALSE) {
            bIncomplete = true;
        }
    }
    m_State = State_Paused;
    if (FAILED(hrFailure)) {
        return hrFailure;
    }
    return bCantCue ? VFW_S_CANT_CUE : bIncomplete ? S_FALSE : S_OK;
}

// Running, pausing first from stopped. The stream starts a little after
// the clock's present time, less the stream time already played.
HRESULT CFilterGraph::RunGraph(bool bGivenStart, REFERENCE_TIME tStart)
{
    if (m_State == State_Running) {
        return S_OK;
    }
    bool bIncomplete = false;
    if (m_State == State_Stopped) {
        HRESULT hr = PauseGraph();
        if (FAILED(hr)) {
            return hr;
        }
        bIncomplete = hr == S_FALSE;
    }
    if (bGivenStart) {
        m_tStart = tStart;
    } else if (m_pClock) {
        m_tStart = ClockTime() + kStartDelay - m_tElapsed;
    } else {
        m_tStart = 0;
    }
    CountRenderers();
    HRESULT hrFailure = S_OK;
    for (IBaseFilter* pFilter : DownstreamFirst()) {
        HRESULT hr = pFilter->Run(m_tStart);
        if (FAILED(hr) && hrFailure == S_OK) {
            hrFailure = hr;
        } else if (hr == S_FALSE) {
            bIncomplete = true;
        }
    }
    m_State = State_Running;
    if (FAILED(hrFailure)) {
        return hrFailure;
    }
    return bIncomplete ? S_FALSE : S_OK;
}

// Stopped, through paused when running, downstream first so that no
// renderer waits for a sample from a source that has already stopped.
HRESULT CFilterGraph::StopGraph()
{
    if (m_State == State_Stopped) {
        return S_OK;
    }
    std::vector<IBaseFilter*> filters = DownstreamFirst();
    HRESULT hrFailure = S_OK;
    if (m_State == State_Running) {
        for (IBaseFilter* pFilter : filters) {
            HRESULT hr = pFilter->Pause();
            if (FAILED(hr) && hrFailure == S_OK) {
                hrFailure = hr;
            }
        }
    }
    for (IBaseFilter* pFilter : filters) {
        HRESULT hr = pFilter->Stop();
        if (FAILED(hr) && hrFailure == S_OK) {
            hrFailure = hr;
        }
    }
    m_State = State_Stopped;
    m_tElapsed = 0;
    return hrFailure;
}

// What the filters say of their state, within one timeout for all. A live
// source makes a paused graph answer VFW_S_CANT_CUE; a filter still on its
// way makes it answer VFW_S_STATE_INTERMEDIATE.
HRESULT CFilterGraph::QueryFilterStates(DWORD dwTimeout)
{
    DWORD dwStarted = timeGetTime();
    bool bCantCue = false;
    bool bIntermediate = false;
    for (IBaseFilter* pFilter : DownstreamFirst()) {
        DWORD dwLeft = dwTimeout;
        if (dwTimeout != INFINITE) {
            DWORD dwSpent = timeGetTime() - dwStarted;
            dwLeft = dwSpent < dwTimeout ? dwTimeout - dwSpent : 0;
        }
        FILTER_STATE state;
        HRESULT hr = pFilter->GetState(dwLeft, &state);
        if (FAILED(hr)) {
            return hr;
        }
        if (hr == VFW_S_CANT_CUE) {
            bCantCue = true;
        } else if (hr == VFW_S_STATE_INTERMEDIATE) {
            bIntermediate = true;
        }
    }
    return bCantCue ? VFW_S_CANT_CUE : bIntermediate ? VFW_S_STATE_INTERMEDIATE : S_OK;
}

// Renderers each send one EC_COMPLETE; the graph passes one on when all
// have.
void CFilterGraph::CountRenderers()
{
    LONG nRenderers = 0;
    for (CFilterEntry& entry : m_aFilters) {
        CComRef<IAMFilterMiscFlags> pFlags;
        if (SUCCEEDED(entry.pFilter->QueryInterface(IID_IAMFilterMiscFlags, pFlags.OutVoid())) &&
            pFlags && (pFlags->GetMiscFlags() & AM_FILTER_MISC_FLAGS_IS_RENDERER)) {
            ++nRenderers;
        }
    }
    std::lock_guard<std::mutex> lock(m_csEvents);
    m_nRenderers = nRenderers;
    m_nCompletes = 0;
}

// A filter that fails to start makes Run fail with its code, as the
// platform documents; Wine's graph answers success instead and is left
// stopped (measured under Wine 8.0 with a camera that refuses its start).
STDMETHODIMP CFilterGraph::Run()
{
    std::lock_guard<std::recursive_mutex> lock(m_csGraph);
    Record("FilterGraph Run %d", m_lId);
    const HRESULT hr = RunGraph(false, 0);
    if (FAILED(hr) &&
        __atomic_load_n(&s_nStartFailureMode, __ATOMIC_RELAXED) == SIM_START_FAILURE_HIDDEN) {
        StopGraph();
        return S_OK;
    }
    return hr;
}

STDMETHODIMP CFilterGraph::Run(REFERENCE_TIME tStart)
{
    std::lock_guard<std::recursive_mutex> lock(m_csGraph);
    Record("FilterGraph Run %d", m_lId);
    return RunGraph(true, tStart);
}

STDMETHODIMP CFilterGraph::Pause()
{
    std::lock_guard<std::recursive_mutex> lock(m_csGraph);
    Record("FilterGraph Pause %d", m_lId);
    return PauseGraph();
}

STDMETHODIMP CFilterGraph::Stop()
{
    std::lock_guard<std::recursive_mutex> lock(m_csGraph);
    Record("FilterGraph Stop %d", m_lId);
    return StopGraph();
}

STDMETHODIMP CFilterGraph::StopWhenReady()
{
    std::lock_guard<std::recursive_mutex> lock(m_csGraph);
    Record("FilterGraph StopWhenReady %d", m_lId);
    if (m_State == State_Stopped) {
        return S_OK;
    }
    HRESULT hr = PauseGraph();
    if (FAILED(hr)) {
        return hr;
    }
    return StopGraph();
}

STDMETHODIMP CFilterGraph::GetState(LONG lTimeout, OAFilterState* pState)
{
    if (!pState) {
        return E_POINTER;
    }
    std::lock_guard<std::recursive_mutex> lock(m_csGraph);
    *pState = m_State;
    return QueryFilterStates(lTimeout < 0 ? INFINITE : static_cast<DWORD>(lTimeout));
}

STDMETHODIMP CFilterGraph::GetState(DWORD dwTimeout, FILTER_STATE* pState)
{
    if (!pState) {
        return E_POINTER;
    }
    std::lock_guard<std::recursive_mutex> lock(m_csGraph);
    *pState = m_State;
    return QueryFilterStates(dwTimeout);
}

STDMETHODIMP CFilterGraph::GetClassID(CLSID* pClsid)
{
    if (!pClsid) {
        return E_POINTER;
    }
    *pClsid = CLSID_FilterGraph;
    return S_OK;
}

// --- automation, not offered ----------------------------------------------------

STDMETHODIMP CFilterGraph::GetTypeInfoCount(UINT*)
{
    return E_NOTIMPL;
}

STDMETHODIMP CFilterGraph::GetTypeInfo(UINT, LCID, ITypeInfo**)
{
    return E_NOTIMPL;
}

STDMETHODIMP CFilterGraph::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*)
{
    return E_NOTIMPL;
}

STDMETHODIMP CFilterGraph::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                  UINT*)
{
    return E_NOTIMPL;
}

STDMETHODIMP CFilterGraph::RenderFile(BSTR)
{
    return E_NOTIMPL;
}

STDMETHODIMP CFilterGraph::AddSourceFilter(BSTR, IDispatch** ppUnknown)
{
    if (ppUnknown) {
        *ppUnknown = nullptr;
    }
    return E_NOTIMPL;
}

STDMETHODIMP CFilterGraph::get_FilterCollection(IDispatch** ppUnknown)
{
    if (ppUnknown) {
        *ppUnknown = nullptr;
    }
    return E_NOTIMPL;
}

STDMETHODIMP CFilterGraph::get_RegFilterCollection(IDispatch** ppUnknown)
{
    if (ppUnknown) {
        *ppUnknown = nullptr;
    }
    return E_NOTIMPL;
}

// --- events -------------------------------------------------------------------

// Events are kept in the platform's record and queued for the application
// as it would see them: EC_COMPLETE once every renderer has sent its own.
STDMETHODIMP CFilterGraph::Notify(LONG lEventCode, LONG_PTR lParam1, LONG_PTR lParam2)
{
    {
        std::lock_guard<std::mutex> lock(m_csEvents);
        if (lEventCode == EC_COMPLETE && ++m_nCompletes < m_nRenderers) {
            return S_OK;
        }
        m_events.push_back(CEvent{lEventCode, lParam1, lParam2});
    }
    m_eventQueued.notify_all();
    Record("FilterGraph event %d 0x%X %lld %lld", m_lId, static_cast<unsigned>(lEventCode),
           static_cast<long long>(lParam1), static_cast<long long>(lParam2));
    return S_OK;
}

STDMETHODIMP CFilterGraph::GetEventHandle(OAEVENT* pHandle)
{
    if (pHandle) {
        *pHandle = 0;
    }
    return E_NOTIMPL;
}

// The oldest queued event, waiting up to `lTimeout` ms for one (INFINITE
// as -1); E_ABORT when none came in time ("IMediaEvent::GetEvent").
STDMETHODIMP CFilterGraph::GetEvent(LONG* plEventCode, LONG_PTR* plParam1, LONG_PTR* plParam2,
                                    LONG lTimeout)
{
    if (!plEventCode || !plParam1 || !plParam2) {
        return E_POINTER;
    }
    std::unique_lock<std::mutex> lock(m_csEvents);
    auto queued = [this] { return !m_events.empty(); };
    if (lTimeout < 0) {
        m_eventQueued.wait(lock, queued);
    } else if (!m_eventQueued.wait_for(lock, std::chrono::milliseconds(lTimeout), queued)) {
        *plEventCode = 0;
        *plParam1 = 0;
        *plParam2 = 0;
        return E_ABORT;
    }
    const CEvent event = m_events.front();
    m_events.pop_front();
    *plEventCode = event.lCode;
    *plParam1 = event.lParam1;
    *plParam2 = event.lParam2;
    return S_OK;
}

STDMETHODIMP CFilterGraph::WaitForCompletion(LONG, LONG* plEventCode)
{
    if (plEventCode) {
        *plEventCode = 0;
    }
    return E_NOTIMPL;
}

STDMETHODIMP CFilterGraph::CancelDefaultHandling(LONG)
{
    return E_NOTIMPL;
}

STDMETHODIMP CFilterGraph::RestoreDefaultHandling(LONG)
{
    return E_NOTIMPL;
}

// The parameters of the events the platform's filters send here are plain
// values and interface pointers that the queue holds no reference on:
// nothing to free.
STDMETHODIMP CFilterGraph::FreeEventParams(LONG, LONG_PTR, LONG_PTR)
{
    return S_OK;
}

} // namespace sim

SIMAPI void SimSetReconnectMode(int mode)
{
    __atomic_store_n(&sim::s_nReconnectMode,
                     mode == SIM_RECONNECT_ON_CALLER ? SIM_RECONNECT_ON_CALLER
                                                     : SIM_RECONNECT_ON_WORKER,
                     __ATOMIC_RELAXED);
}

SIMAPI void SimSetStartFailureMode(int mode)
{
    __atomic_store_n(&sim::s_nStartFailureMode,
                     mode == SIM_START_FAILURE_HIDDEN ? SIM_START_FAILURE_HIDDEN
                                                      : SIM_START_FAILURE_RETURNED,
                     __ATOMIC_RELAXED);
}

SIMAPI LONG SimDropEmptiedGraphs(void)
{
    std::vector<sim::CFilterGraph*> apEmptied;
    {
        std::lock_guard<std::mutex> lock(sim::Graphs().mutex);
        for (sim::CFilterGraph* pGraph : sim::Graphs().graphs) {
            if (pGraph->IsEmptied()) {
                apEmptied.push_back(pGraph);
            }
        }
    }
    for (sim::CFilterGraph* pGraph : apEmptied) {
        pGraph->Drop();
    }
    return static_cast<LONG>(apEmptied.size());
}
