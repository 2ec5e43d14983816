// What the platform documents of IGraphBuilder::Connect and Render
// ("IGraphBuilder::Connect method", "Intelligent Connect"): a direct
// connection first; then filters already in the graph that have an
// unconnected input pin; then filters from the registry in order of
// merit, never one at or below MERIT_DO_NOT_USE; output pins of
// intermediate filters whose name begins with '~' are skipped.
#include "graph/IntelligentConnect.h"

#include <vector>

#include "graph/ComRef.h"
#include "graph/PinQueries.h"
#include "kit/kit.h"
#include "mapper/FilterMapper.h"

namespace sim {
namespace {

// Filters in a chain at most; a bound of this simulation's own, as the
// documentation names none: it ends chains of converters feeding each other.
const int kMaxChain = 4;

struct Attempt {
    IGraphBuilder* pGraph;
    IPin* pTarget; // the input pin to reach; null when rendering
};

HRESULT Extend(const Attempt& attempt, IPin* pOut, int nDepth);
HRESULT Between(const Attempt& attempt, IPin* pOut, int nDepth);

bool NamedForRendering(IPin* pPin)
{
    PIN_INFO info;
    ZeroMemory(&info, sizeof(info));
    if (FAILED(pPin->QueryPinInfo(&info))) {
        return false;
    }
    if (info.pFilter) {
        info.pFilter->Release();
    }
    return info.achName[0] != L'~';
}

std::vector<SimMediaTypePair> OfferedTypes(IPin* pOut)
{
    std::vector<SimMediaTypePair> types;
    CComRef<IEnumMediaTypes> pEnum;
    if (FAILED(pOut->EnumMediaTypes(pEnum.Out())) || !pEnum) {
        return types;
    }
    for (;;) {
        AM_MEDIA_TYPE* pmt = nullptr;
        ULONG cFetched = 0;
        if (pEnum->Next(1, &pmt, &cFetched) != S_OK || !pmt) {
            break;
        }
        types.push_back(SimMediaTypePair{pmt->majortype, pmt->subtype});
        DeleteMediaType(pmt);
    }
    return types;
}

void TakeApart(IPin* pOut, IPin* pIn)
{
    pIn->Disconnect();
    pOut->Disconnect();
}

// From a filter whose input `pOut` now feeds: on to the target through one
// of its outputs, or, rendering, every output rendered (none: the stream
// ends here).
HRESULT ContinueFrom(const Attempt& attempt, IBaseFilter* pFilter, int nDepth)
{
    std::vector<CComRef<IPin>> outputs;
    for (CComRef<IPin>& pPin : FilterPins(pFilter)) {
        if (PinHasDirection(pPin.Get(), PINDIR_OUTPUT) && !PinPeer(pPin.Get()) &&
            NamedForRendering(pPin.Get())) {
            outputs.push_back(pPin);
        }
    }
    if (attempt.pTarget) {
        for (CComRef<IPin>& pNext : outputs) {
            if (SUCCEEDED(Extend(attempt, pNext.Get(), nDepth))) {
                return S_OK;
            }
        }
        return VFW_E_CANNOT_CONNECT;
    }
    size_t nRendered = 0;
    for (CComRef<IPin>& pNext : outputs) {
        if (SUCCEEDED(Extend(attempt, pNext.Get(), nDepth))) {
            ++nRendered;
        }
    }
    if (nRendered == outputs.size()) {
        return S_OK;
    }
    return nRendered > 0 ? VFW_S_PARTIAL_RENDER : VFW_E_CANNOT_RENDER;
}

// `pOut` into a free input pin of `pFilter` and on from there.
HRESULT ThroughFilter(const Attempt& attempt, IPin* pOut, IBaseFilter* pFilter, int nDepth)
{
    for (CComRef<IPin>& pIn : FilterPins(pFilter)) {
        if (!PinHasDirection(pIn.Get(), PINDIR_INPUT) || PinPeer(pIn.Get())) {
            continue;
        }
        if (FAILED(attempt.pGraph->ConnectDirect(pOut, pIn.Get(), nullptr))) {
            continue;
        }
        const HRESULT hr = ContinueFrom(attempt, pFilter, nDepth + 1);
        if (SUCCEEDED(hr)) {
            return hr;
        }
        TakeApart(pOut, pIn.Get());
    }
    return attempt.pTarget ? VFW_E_CANNOT_CONNECT : VFW_E_CANNOT_RENDER;
}

std::vector<CComRef<IBaseFilter>> FiltersInGraph(IGraphBuilder* pGraph)
{
    std::vector<CComRef<IBaseFilter>> filters;
    CComRef<IEnumFilters> pEnum;
    if (FAILED(pGraph->EnumFilters(pEnum.Out())) || !pEnum) {
        return filters;
    }
    for (;;) {
        IBaseFilter* pFilter = nullptr;
        ULONG cFetched = 0;
        if (pEnum->Next(1, &pFilter, &cFetched) != S_OK || !pFilter) {
            break;
        }
        filters.emplace_back();
        filters.back().Attach(pFilter);
    }
    return filters;
}

// `pOut` to the target (or, rendering, to the end of its stream) directly
// where it can, else through filters in between.
HRESULT Extend(const Attempt& attempt, IPin* pOut, int nDepth)
{
    if (attempt.pTarget && SUCCEEDED(attempt.pGraph->ConnectDirect(pOut, attempt.pTarget, nullptr))) {
        return S_OK;
    }
    return Between(attempt, pOut, nDepth);
}

// `pOut` on through a filter in the graph, else a registered one.
HRESULT Between(const Attempt& attempt, IPin* pOut, int nDepth)
{
    if (nDepth >= kMaxChain) {
        return attempt.pTarget ? VFW_E_CANNOT_CONNECT : VFW_E_CANNOT_RENDER;
    }
    CComRef<IBaseFilter> pSource = PinOwner(pOut);
    CComRef<IBaseFilter> pTargetFilter = PinOwner(attempt.pTarget);
    for (CComRef<IBaseFilter>& pFilter : FiltersInGraph(attempt.pGraph)) {
        if (pFilter.Get() == pSource.Get() || pFilter.Get() == pTargetFilter.Get()) {
            continue;
        }
        const HRESULT hr = ThroughFilter(attempt, pOut, pFilter.Get(), nDepth);
        if (SUCCEEDED(hr)) {
            return hr;
        }
    }
    for (const RegisteredFilter& registered : MatchingFilters(OfferedTypes(pOut))) {
        CComRef<IBaseFilter> pFilter;
        if (FAILED(registered.pfnCreate(registered.pContext, pFilter.Out())) || !pFilter) {
            continue;
        }
        if (FAILED(attempt.pGraph->AddFilter(pFilter.Get(), registered.name.c_str()))) {
            continue;
        }
        const HRESULT hr = ThroughFilter(attempt, pOut, pFilter.Get(), nDepth);
        if (SUCCEEDED(hr)) {
            return hr;
        }
        // A filter tried in vain does not stay in the graph.
        attempt.pGraph->RemoveFilter(pFilter.Get());
    }
    return attempt.pTarget ? VFW_E_CANNOT_CONNECT : VFW_E_CANNOT_RENDER;
}

} // namespace

HRESULT ConnectThroughFilters(IGraphBuilder* pGraph, IPin* pOut, IPin* pIn)
{
    const Attempt attempt{pGraph, pIn};
    return FAILED(Between(attempt, pOut, 0)) ? VFW_E_CANNOT_CONNECT : S_OK;
}

HRESULT RenderThroughFilters(IGraphBuilder* pGraph, IPin* pOut)
{
    const Attempt attempt{pGraph, nullptr};
    return Extend(attempt, pOut, 0);
}

} // namespace sim
