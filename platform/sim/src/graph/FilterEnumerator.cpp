// The graph's filter enumerator.
#include "graph/FilterEnumerator.h"

#include <new>

#include "graph/FilterGraph.h"

namespace sim {

// Walks a filter graph's list by index, asking the graph for one filter at a time. The list
// version taken at creation goes with each request, so the graph can refuse once filters have been
// added or removed. Position and version are the only progress kept; Reset renews both.
CFilterEnumerator* CFilterEnumerator::Create(CFilterGraph* pGraph, size_t nPosition)
{
    return new (std::nothrow) CFilterEnumerator(pGraph, nPosition, pGraph->FilterListVersion());
}

CFilterEnumerator::CFilterEnumerator(CFilterGraph* pGraph, size_t nPosition, LONG lVersion)
    : CComObjectBase("FilterEnumerator"), m_pGraph(pGraph), m_nPosition(nPosition),
      m_lVersion(lVersion)
{
    static_cast<IGraphBuilder*>(m_pGraph)->AddRef();
}

CFilterEnumerator::~CFilterEnumerator()
{
    static_cast<IGraphBuilder*>(m_pGraph)->Release();
}

STDMETHODIMP CFilterEnumerator::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) {
        return E_POINTER;
    }
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IEnumFilters) {
        return E_NOINTERFACE;
    }
    *ppv = static_cast<IEnumFilters*>(this);
    AddRef();
    return S_OK;
}

STDMETHODIMP CFilterEnumerator::Next(ULONG cFilters, IBaseFilter** ppFilters, ULONG* pcFetched)
{
    // The count may be left out for a single filter, as S_OK or S_FALSE then tells whether it
    // came.
    if (!ppFilters || (cFilters > 1 && !pcFetched)) {
        return E_POINTER;
    }
    ULONG cFetched = 0;
    HRESULT hr = S_OK;
    while (cFetched < cFilters) {
        // The graph is locked per call, not for the whole loop, so the list can change between two
        // filters.
        hr = m_pGraph->FilterAt(m_nPosition, m_lVersion, &ppFilters[cFetched]);
        if (hr != S_OK) {
            break;
        }
        ++cFetched;
        ++m_nPosition;
    }
    if (pcFetched) {
        *pcFetched = cFetched;
    }
    // The position stays advanced, but only Reset makes the versions match again, and it starts
    // from 0.
    if (hr == VFW_E_ENUM_OUT_OF_SYNC) {
        // Hands back nothing from a list that changed under it.
        for (ULONG n = 0; n < cFetched; ++n) {
            ppFilters[n]->Release();
            ppFilters[n] = nullptr;
        }
        if (pcFetched) {
            *pcFetched = 0;
        }
        return hr;
    }
    // With three filters, Next(2) twice gives two and S_OK, then one and S_FALSE.
    return cFetched == cFilters ? S_OK : S_FALSE;
}

STDMETHODIMP CFilterEnumerator::Skip(ULONG cFilters)
{
    if (m_pGraph->FilterListVersion() != m_lVersion) {
        return VFW_E_ENUM_OUT_OF_SYNC;
    }
    size_t nCount = m_pGraph->FilterCount();
    // From position 2 of 3, Skip(1) reaches the end with S_OK; Skip(2) stops there with S_FALSE.
    if (m_nPosition + cFilters > nCount) {
        m_nPosition = nCount;
        return S_FALSE;
    }
    m_nPosition += cFilters;
    return S_OK;
}

STDMETHODIMP CFilterEnumerator::Reset()
{
    m_nPosition = 0;
    m_lVersion = m_pGraph->FilterListVersion();
    return S_OK;
}

STDMETHODIMP CFilterEnumerator::Clone(IEnumFilters** ppEnum)
{
    if (!ppEnum) {
        return E_POINTER;
    }
    // Passes on its own version, not the graph's present one, so a stale enumerator's clone is
    // stale too.
    CFilterEnumerator* pClone = new (std::nothrow) CFilterEnumerator(m_pGraph, m_nPosition, m_lVersion);
    *ppEnum = pClone;
    return pClone ? S_OK : E_OUTOFMEMORY;
}

} // namespace sim
