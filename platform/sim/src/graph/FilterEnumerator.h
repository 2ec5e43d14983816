// The graph's filter enumerator (IEnumFilters).
#pragma once

#include "com/LiveObject.h"
#include "simdshow.h"

namespace sim {

class CFilterGraph;

// Walks the graph's filters in its order. Holds a reference on the graph;
// once the graph's list changes, Next and Skip answer VFW_E_ENUM_OUT_OF_SYNC
// until Reset.
class CFilterEnumerator final : public IEnumFilters, public CComObjectBase {
public:
    // One reference for the caller, or null without memory.
    static CFilterEnumerator* Create(CFilterGraph* pGraph, size_t nPosition);

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    SIM_IUNKNOWN_REFCOUNT

    STDMETHODIMP Next(ULONG cFilters, IBaseFilter** ppFilters, ULONG* pcFetched) override;
    STDMETHODIMP Skip(ULONG cFilters) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumFilters** ppEnum) override;

private:
    CFilterEnumerator(CFilterGraph* pGraph, size_t nPosition, LONG lVersion);
    ~CFilterEnumerator() override;

    CFilterGraph* m_pGraph; // owns one reference
    size_t m_nPosition;
    LONG m_lVersion;
};

} // namespace sim
