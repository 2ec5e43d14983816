#include "TestEventGraph.h"

#include <algorithm>

TestEventGraph::TestEventGraph() : m_lRef(1) {}

TestEventGraph::~TestEventGraph()
{
    for (IBaseFilter* pFilter : m_filters) {
        pFilter->JoinFilterGraph(nullptr, nullptr);
        pFilter->Release();
    }
}

std::vector<GraphEvent> TestEventGraph::Events() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_events;
}

int TestEventGraph::Count(LONG code) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return int(std::count_if(m_events.begin(), m_events.end(),
                             [code](const GraphEvent& event) { return event.code == code; }));
}

bool TestEventGraph::WaitFor(LONG code, int count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(m_lock);
    return m_arrived.wait_for(lock, timeout, [&] {
        return std::count_if(m_events.begin(), m_events.end(), [code](const GraphEvent& event) {
                   return event.code == code;
               }) >= count;
    });
}

void TestEventGraph::ClearEvents()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_events.clear();
}

STDMETHODIMP TestEventGraph::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) {
        return E_POINTER;
    }
    if (riid == IID_IUnknown || riid == IID_IFilterGraph) {
        *ppv = static_cast<IFilterGraph*>(this);
    } else if (riid == IID_IMediaEventSink) {
        *ppv = static_cast<IMediaEventSink*>(this);
    } else {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) TestEventGraph::AddRef()
{
    return ULONG(InterlockedIncrement(&m_lRef));
}

STDMETHODIMP_(ULONG) TestEventGraph::Release()
{
    const LONG lRef = InterlockedDecrement(&m_lRef);
    if (lRef == 0) {
        delete this;
    }
    return ULONG(lRef);
}

STDMETHODIMP TestEventGraph::AddFilter(IBaseFilter* pFilter, LPCWSTR pName)
{
    if (!pFilter) {
        return E_POINTER;
    }
    const HRESULT hr = pFilter->JoinFilterGraph(this, pName);
    if (FAILED(hr)) {
        return hr;
    }
    pFilter->AddRef();
    std::lock_guard<std::mutex> lock(m_lock);
    m_filters.push_back(pFilter);
    return S_OK;
}

STDMETHODIMP TestEventGraph::RemoveFilter(IBaseFilter* pFilter)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        auto it = std::find(m_filters.begin(), m_filters.end(), pFilter);
        if (it == m_filters.end()) {
            return VFW_E_NOT_FOUND;
        }
        m_filters.erase(it);
    }
    pFilter->JoinFilterGraph(nullptr, nullptr);
    pFilter->Release();
    return S_OK;
}

STDMETHODIMP TestEventGraph::EnumFilters(IEnumFilters**)
{
    return E_NOTIMPL;
}

STDMETHODIMP TestEventGraph::FindFilterByName(LPCWSTR, IBaseFilter**)
{
    return E_NOTIMPL;
}

STDMETHODIMP TestEventGraph::ConnectDirect(IPin*, IPin*, const AM_MEDIA_TYPE*)
{
    return E_NOTIMPL;
}

STDMETHODIMP TestEventGraph::Reconnect(IPin*)
{
    return E_NOTIMPL;
}

STDMETHODIMP TestEventGraph::Disconnect(IPin*)
{
    return E_NOTIMPL;
}

STDMETHODIMP TestEventGraph::SetDefaultSyncSource()
{
    return E_NOTIMPL;
}

void TestEventGraph::HoldEvents()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_bHolding = true;
}

void TestEventGraph::LetEventsThrough()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_bHolding = false;
    }
    m_arrived.notify_all();
}

bool TestEventGraph::WaitForHeldNotify(std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(m_lock);
    return m_arrived.wait_for(lock, timeout, [this] { return m_nHeld > 0; });
}

STDMETHODIMP TestEventGraph::Notify(LONG code, LONG_PTR param1, LONG_PTR param2)
{
    {
        std::unique_lock<std::mutex> lock(m_lock);
        if (m_bHolding) {
            ++m_nHeld;
            m_arrived.notify_all();
            m_arrived.wait(lock, [this] { return !m_bHolding; });
            --m_nHeld;
        }
        m_events.push_back(GraphEvent{code, param1, param2});
    }
    m_arrived.notify_all();
    return S_OK;
}
