// The capture graph builder.
#include "graph/CaptureGraphBuilder.h"

#include <initializer_list>
#include <new>

#include "com/ClassRegistry.h"
#include "graph/PinQueries.h"
#include "kit/kit.h"
#include "runtime/Injection.h"

namespace sim {
namespace {

// Builds capture streams in a filter graph that the caller sets beforehand. RenderStream settles
// on an output pin of the source, leads it through an intermediate filter if one is given, and
// then connects it to the sink or lets the graph render it. SourcePin and its helpers choose that
// pin and bring in a smart tee where a preview has no free pin of its own. FindInterface and
// FindPin only look, at the filter or pin they are handed, and FindInterface also follows
// connections to other filters. The graph pointer is the only thing remembered between calls.
const ClassRegistrar s_registrar(CLSID_CaptureGraphBuilder2, "CaptureGraphBuilder2",
                                 CCaptureGraphBuilder::Create);

const WCHAR kSmartTeeName[] = L"Smart Tee";
// These have to equal the names the smart tee's own FindPin knows; on a mismatch NamedPin comes
// back empty and the stream cannot be led through the tee.
const WCHAR kTeeInputPin[] = L"Input";
const WCHAR kTeeCapturePin[] = L"Capture";
const WCHAR kTeePreviewPin[] = L"Preview";

// A null category or type, or a false bUnconnected, switches that test off. With PINDIR_INPUT, two
// nulls and true, for example, every free input pin matches.
bool PinMatches(IPin* pPin, PIN_DIRECTION direction, const GUID* pCategory, const GUID* pType,
                bool bUnconnected)
{
    return PinHasDirection(pPin, direction) && !(bUnconnected && PinPeer(pPin)) &&
           !(pCategory && !PinHasCategory(pPin, *pCategory)) &&
           !(pType && !PinOffersMajorType(pPin, *pType));
}

// Takes the first match in the order FilterPins lists the pins, so that order decides between
// equal candidates. The result is empty when none fits.
CComRef<IPin> FirstPin(IBaseFilter* pFilter, PIN_DIRECTION direction, const GUID* pCategory,
                       const GUID* pType, bool bUnconnected)
{
    for (CComRef<IPin>& pPin : FilterPins(pFilter)) {
        if (PinMatches(pPin.Get(), direction, pCategory, pType, bUnconnected)) {
            return pPin;
        }
    }
    return CComRef<IPin>();
}

// The smart tee a pin feeds, if it feeds one.
CComRef<IBaseFilter> FedSmartTee(IPin* pOut)
{
    // Only the filter at the other end of this one connection counts. A tee behind another filter
    // is not found, and the callers then treat the capture pin as taken.
    CComRef<IBaseFilter> pOwner = PinOwner(PinPeer(pOut).Get());
    CLSID clsid = GUID_NULL;
    if (!pOwner || FAILED(pOwner->GetClassID(&clsid)) || clsid != CLSID_SmartTee) {
        pOwner.Clear();
    }
    return pOwner;
}

CComRef<IPin> NamedPin(IBaseFilter* pFilter, LPCWSTR pName)
{
    CComRef<IPin> pPin;
    // A failure leaves the reference empty, so callers test the result alone and need no HRESULT.
    if (FAILED(pFilter->FindPin(pName, pPin.Out()))) {
        pPin.Clear();
    }
    return pPin;
}

} // namespace

HRESULT CCaptureGraphBuilder::Create(IUnknown*, REFIID riid, void** ppv)
{
    return QueryNewObject(new (std::nothrow) CCaptureGraphBuilder, riid, ppv);
}

CCaptureGraphBuilder::CCaptureGraphBuilder() : CComObjectBase("CaptureGraphBuilder") {}

STDMETHODIMP CCaptureGraphBuilder::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) {
        return E_POINTER;
    }
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_ICaptureGraphBuilder2) {
        return E_NOINTERFACE;
    }
    *ppv = static_cast<ICaptureGraphBuilder2*>(this);
    AddRef();
    return S_OK;
}

CComRef<IGraphBuilder> CCaptureGraphBuilder::Graph()
{
    std::lock_guard<std::mutex> lock(m_csGraph);
    return m_pGraph;
}

// The builder works on one graph for its whole life.
STDMETHODIMP CCaptureGraphBuilder::SetFiltergraph(IGraphBuilder* pGraph)
{
    if (!pGraph) {
        return E_POINTER;
    }
    HRESULT hr = InjectedFailure("ICaptureGraphBuilder2::SetFiltergraph");
    if (hr != S_OK) {
        return hr;
    }
    std::lock_guard<std::mutex> lock(m_csGraph);
    // The test and the assignment share one lock, so of two calls at the same time one sets the
    // graph and the other gets E_UNEXPECTED. Setting the same graph again is refused too.
    if (m_pGraph) {
        return E_UNEXPECTED;
    }
    m_pGraph.Set(pGraph);
    return S_OK;
}

// Detach passes on the reference that Graph() took, so the caller has to release it. Before
// SetFiltergraph the out pointer is null and the answer E_UNEXPECTED.
STDMETHODIMP CCaptureGraphBuilder::GetFiltergraph(IGraphBuilder** ppGraph)
{
    if (!ppGraph) {
        return E_POINTER;
    }
    *ppGraph = Graph().Detach();
    return *ppGraph ? S_OK : E_UNEXPECTED;
}

// --- rendering ------------------------------------------------------------------

// The output pin of `pSource` that starts the stream. Capture and preview
// streams need a capture pin of the type, even when a preview pin exists; a
// preview without a preview pin of its own comes through a smart tee, which
// VFW_S_NOPREVIEWPIN reports.
HRESULT CCaptureGraphBuilder::SourcePin(IGraphBuilder* pGraph, IBaseFilter* pSource,
                                        const GUID* pCategory, const GUID* pType,
                                        CComRef<IPin>* ppPin)
{
    // Without a category the first free output pin of the type starts the stream, whatever its own
    // category, and no tee is looked for or added.
    if (!pCategory) {
        *ppPin = FirstPin(pSource, PINDIR_OUTPUT, nullptr, pType, true);
        return *ppPin ? S_OK : E_INVALIDARG;
    }
    bool bCapture = *pCategory == PIN_CATEGORY_CAPTURE;
    bool bPreview = *pCategory == PIN_CATEGORY_PREVIEW;
    if (!bCapture && !bPreview) {
        *ppPin = FirstPin(pSource, PINDIR_OUTPUT, pCategory, pType, true);
        return *ppPin ? S_OK : E_INVALIDARG;
    }
    // The last argument is false so that a connected capture pin is found as well: it may already
    // feed a tee, which can still supply the stream.
    CComRef<IPin> pCapture = FirstPin(pSource, PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE, pType, false);
    if (!pCapture) {
        return E_INVALIDARG;
    }
    if (bPreview) {
        *ppPin = FirstPin(pSource, PINDIR_OUTPUT, &PIN_CATEGORY_PREVIEW, pType, true);
        if (*ppPin) {
            return S_OK;
        }
        return PreviewThroughTee(pGraph, pCapture.Get(), ppPin);
    }
    if (!PinPeer(pCapture.Get())) {
        *ppPin = pCapture;
        return S_OK;
    }
    // A capture stream that already feeds a tee goes on from the tee's capture output.
    CComRef<IBaseFilter> pTee = FedSmartTee(pCapture.Get());
    *ppPin = pTee ? NamedPin(pTee.Get(), kTeeCapturePin) : CComRef<IPin>();
    // The tee's output has to be free as well. After a preview rendered through a tee, a capture
    // request gets the tee's "Capture" pin; once that is connected, the next capture request ends
    // here with E_INVALIDARG.
    if (!*ppPin || PinPeer(ppPin->Get())) {
        ppPin->Clear();
        return E_INVALIDARG;
    }
    return S_OK;
}

// A free capture pin gets a new tee, and one that already feeds a tee lends that tee's preview
// output. A capture pin connected to anything else cannot be split, which gives E_INVALIDARG.
// VFW_S_NOPREVIEWPIN is a success code, so callers have to test with FAILED and not compare with
// S_OK.
HRESULT CCaptureGraphBuilder::PreviewThroughTee(IGraphBuilder* pGraph, IPin* pCapture,
                                                CComRef<IPin>* ppPin)
{
    CComRef<IBaseFilter> pTee;
    if (PinPeer(pCapture)) {
        pTee = FedSmartTee(pCapture);
        if (!pTee) {
            return E_INVALIDARG;
        }
    } else {
        HRESULT hr = InsertSmartTee(pGraph, pCapture, &pTee);
        if (FAILED(hr)) {
            return hr;
        }
    }
    *ppPin = NamedPin(pTee.Get(), kTeePreviewPin);
    if (!*ppPin || PinPeer(ppPin->Get())) {
        ppPin->Clear();
        return E_INVALIDARG;
    }
    return VFW_S_NOPREVIEWPIN;
}

// Adds a smart tee and connects the capture pin to its input with the
// pin's own media types, in the pin's order. A tee that takes none of them
// is taken out again.
HRESULT CCaptureGraphBuilder::InsertSmartTee(IGraphBuilder* pGraph, IPin* pCapture,
                                             CComRef<IBaseFilter>* ppTee)
{
    CComRef<IBaseFilter> pTee;
    HRESULT hr = CoCreateInstance(CLSID_SmartTee, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                  pTee.OutVoid());
    if (FAILED(hr)) {
        return hr;
    }
    // The graph connects only pins of filters it contains, so the tee has to be added before
    // ConnectDirect.
    hr = pGraph->AddFilter(pTee.Get(), kSmartTeeName);
    if (FAILED(hr)) {
        return hr;
    }
    CComRef<IPin> pInput = NamedPin(pTee.Get(), kTeeInputPin);
    CComRef<IEnumMediaTypes> pTypes;
    hr = pInput ? pCapture->EnumMediaTypes(pTypes.Out()) : E_UNEXPECTED;
    // Starting from a failure keeps the loop going until a connection succeeds, and is also the
    // answer for a pin that lists no types. If the first of three types is refused and the second
    // accepted, the loop ends there and the third is never fetched.
    HRESULT hrConnect = VFW_E_NO_ACCEPTABLE_TYPES;
    while (SUCCEEDED(hr) && pTypes && FAILED(hrConnect)) {
        AM_MEDIA_TYPE* pmt = nullptr;
        ULONG cFetched = 0;
        if (pTypes->Next(1, &pmt, &cFetched) != S_OK) {
            break;
        }
        if (pmt) {
            hrConnect = pGraph->ConnectDirect(pCapture, pInput.Get(), pmt);
        }
        // Next hands over an allocated media type, so it is freed on each round, after a
        // successful connection too.
        DeleteMediaType(pmt);
    }
    // A failed hr means that the input pin was missing or the types could not be listed. The loop
    // has not run then and hrConnect still has its starting value, so hr is the code to report.
    if (FAILED(hr) || FAILED(hrConnect)) {
        pGraph->RemoveFilter(pTee.Get());
        return FAILED(hr) ? hr : hrConnect;
    }
    *ppTee = pTee;
    return S_OK;
}

// Connects `pOut` to the first free input pin of `pFilter` that takes it,
// through the graph's intelligent connect.
HRESULT CCaptureGraphBuilder::ConnectToFilter(IGraphBuilder* pGraph, IPin* pOut,
                                              IBaseFilter* pFilter)
{
    // Remains the answer when the filter has no free input pin. If pins were tried and all
    // refused, the code of the last attempt is returned.
    HRESULT hr = E_FAIL;
    for (CComRef<IPin>& pIn : FilterPins(pFilter)) {
        if (!PinMatches(pIn.Get(), PINDIR_INPUT, nullptr, nullptr, true)) {
            continue;
        }
        hr = pGraph->Connect(pOut, pIn.Get());
        if (SUCCEEDED(hr)) {
            return hr;
        }
    }
    return hr;
}

STDMETHODIMP CCaptureGraphBuilder::RenderStream(const GUID* pCategory, const GUID* pType,
                                                IUnknown* pSource, IBaseFilter* pIntermediate,
                                                IBaseFilter* pSink)
{
    // Here an injected success code other than S_OK also ends the call, before anything is
    // connected, unlike in FindInterface.
    HRESULT hr = InjectedFailure("ICaptureGraphBuilder2::RenderStream");
    if (hr != S_OK) {
        return hr;
    }
    CComRef<IGraphBuilder> pGraph = Graph();
    if (!pGraph) {
        return E_UNEXPECTED;
    }
    if (!pSource) {
        return E_POINTER;
    }
    CComRef<IPin> pOut;
    HRESULT hrSource = S_OK;
    // The source is tried as a pin first. A pin is taken as it stands: category and type play no
    // part, and it only has to be an output. A filter goes through SourcePin, which applies both.
    if (FAILED(pSource->QueryInterface(IID_IPin, pOut.OutVoid())) || !pOut) {
        CComRef<IBaseFilter> pFilter;
        if (FAILED(pSource->QueryInterface(IID_IBaseFilter, pFilter.OutVoid())) || !pFilter) {
            return E_INVALIDARG;
        }
        hrSource = SourcePin(pGraph.Get(), pFilter.Get(), pCategory, pType, &pOut);
        if (FAILED(hrSource)) {
            return hrSource;
        }
    } else if (!PinHasDirection(pOut.Get(), PINDIR_OUTPUT)) {
        return E_INVALIDARG;
    }
    if (pIntermediate) {
        hr = ConnectToFilter(pGraph.Get(), pOut.Get(), pIntermediate);
        if (FAILED(hr)) {
            return hr;
        }
        // The stream goes on from the first free output of the intermediate filter. If that pin
        // cannot be connected further, its other outputs are not tried.
        pOut = FirstPin(pIntermediate, PINDIR_OUTPUT, nullptr, nullptr, true);
        if (!pOut) {
            return E_FAIL;
        }
    }
    // Without a sink the graph itself chooses the filters that complete the stream.
    hr = pSink ? ConnectToFilter(pGraph.Get(), pOut.Get(), pSink) : pGraph->Render(pOut.Get());
    if (FAILED(hr)) {
        return hr;
    }
    // Returning hrSource keeps VFW_S_NOPREVIEWPIN visible after the connections have succeeded. A
    // success code from the connecting itself is not passed on.
    return hrSource;
}

// --- finding -----------------------------------------------------------------------

// Asks the pin, then, through its connection, the next filter along
// `direction` with its pins, and so on to the end of the stream.
bool CCaptureGraphBuilder::SearchAlong(IPin* pPin, PIN_DIRECTION direction, REFIID riid,
                                       void** ppv, std::vector<IBaseFilter*>* pVisited)
{
    CComRef<IPin> pPeer = PinPeer(pPin);
    if (!pPeer) {
        return false;
    }
    if (SUCCEEDED(pPeer->QueryInterface(riid, ppv)) && *ppv) {
        return true;
    }
    CComRef<IBaseFilter> pNext = PinOwner(pPeer.Get());
    if (!pNext) {
        return false;
    }
    // Stops at a filter entered before, whether the connections form a loop or two branches meet,
    // so the recursion ends. The list serves for comparing addresses and holds no references.
    for (IBaseFilter* pSeen : *pVisited) {
        if (pSeen == pNext.Get()) {
            return false;
        }
    }
    pVisited->push_back(pNext.Get());
    if (SUCCEEDED(pNext->QueryInterface(riid, ppv)) && *ppv) {
        return true;
    }
    std::vector<CComRef<IPin>> pins = FilterPins(pNext.Get());
    for (CComRef<IPin>& pNextPin : pins) {
        if (PinHasDirection(pNextPin.Get(), direction) && pNextPin.Get() != pPeer.Get() &&
            SUCCEEDED(pNextPin->QueryInterface(riid, ppv)) && *ppv) {
            return true;
        }
    }
    // The search goes deeper only after all pins of this filter in the direction have been asked,
    // so an interface here wins over one further along. The branches are then followed one at a
    // time, each to its end.
    for (CComRef<IPin>& pNextPin : pins) {
        if (PinHasDirection(pNextPin.Get(), direction) &&
            SearchAlong(pNextPin.Get(), direction, riid, ppv, pVisited)) {
            return true;
        }
    }
    return false;
}

// The filter itself first, then its output pins of the category and type,
// then downstream of them. Without a category every pin counts, and the
// search goes upstream from the input pins too.
STDMETHODIMP CCaptureGraphBuilder::FindInterface(const GUID* pCategory, const GUID* pType,
                                                 IBaseFilter* pFilter, REFIID riid, void** ppv)
{
    if (!ppv) {
        return E_POINTER;
    }
    *ppv = nullptr;
    // An injected success code comes back in place of S_OK, with the
    // interface found: a builder that is not the platform's may answer so.
    const HRESULT hrFound = InjectedFailure("ICaptureGraphBuilder2::FindInterface");
    // Counted ahead of the failure check, so a call that is made to fail is counted as well.
    CountOperation(!pType                           ? "ICaptureGraphBuilder2::FindInterface(no type)"
                   : *pType == MEDIATYPE_Interleaved ? "ICaptureGraphBuilder2::FindInterface(Interleaved)"
                   : *pType == MEDIATYPE_Video       ? "ICaptureGraphBuilder2::FindInterface(Video)"
                                                     : "ICaptureGraphBuilder2::FindInterface(other type)");
    if (FAILED(hrFound)) {
        return hrFound;
    }
    if (!pFilter) {
        return E_POINTER;
    }
    // Category and type do not restrict the filter itself: an interface it has is returned even
    // when none of its pins would match.
    if (SUCCEEDED(pFilter->QueryInterface(riid, ppv)) && *ppv) {
        return hrFound;
    }
    *ppv = nullptr;
    std::vector<CComRef<IPin>> pins;
    for (CComRef<IPin>& pPin : FilterPins(pFilter)) {
        bool bMatches = pCategory ? PinMatches(pPin.Get(), PINDIR_OUTPUT, pCategory, pType, false)
                                  : !(pType && !PinOffersMajorType(pPin.Get(), *pType));
        if (bMatches) {
            pins.push_back(pPin);
        }
    }
    for (CComRef<IPin>& pPin : pins) {
        if (SUCCEEDED(pPin->QueryInterface(riid, ppv)) && *ppv) {
            return hrFound;
        }
        *ppv = nullptr;
    }
    // One list serves both directions and begins with the filter itself, so a path that leads back
    // to it ends there.
    std::vector<IBaseFilter*> visited{pFilter};
    // With a category `pins` holds outputs only, so the PINDIR_INPUT round finds nothing to start
    // from and the search stays downstream.
    for (PIN_DIRECTION direction : {PINDIR_OUTPUT, PINDIR_INPUT}) {
        for (CComRef<IPin>& pPin : pins) {
            if (PinHasDirection(pPin.Get(), direction) &&
                SearchAlong(pPin.Get(), direction, riid, ppv, &visited)) {
                return hrFound;
            }
            *ppv = nullptr;
        }
    }
    return E_NOINTERFACE;
}

STDMETHODIMP CCaptureGraphBuilder::FindPin(IUnknown* pSource, PIN_DIRECTION direction,
                                           const GUID* pCategory, const GUID* pType,
                                           BOOL fUnconnected, int nIndex, IPin** ppPin)
{
    if (!ppPin) {
        return E_POINTER;
    }
    *ppPin = nullptr;
    if (!pSource) {
        return E_POINTER;
    }
    CComRef<IPin> pPin;
    if (SUCCEEDED(pSource->QueryInterface(IID_IPin, pPin.OutVoid())) && pPin) {
        // A source that is a pin counts as a list of one, so only index 0 can match.
        if (nIndex != 0 ||
            !PinMatches(pPin.Get(), direction, pCategory, pType, fUnconnected != FALSE)) {
            return E_FAIL;
        }
        *ppPin = pPin.Detach();
        return S_OK;
    }
    CComRef<IBaseFilter> pFilter;
    if (FAILED(pSource->QueryInterface(IID_IBaseFilter, pFilter.OutVoid())) || !pFilter) {
        return E_NOINTERFACE;
    }
    int nFound = 0;
    for (CComRef<IPin>& pCandidate : FilterPins(pFilter.Get())) {
        // The index counts matching pins only, from zero, as the increment comes after the match.
        // With the capture category, nIndex 1 and the pins preview, capture, capture, the first
        // capture pin raises nFound to 1 and the second is returned. A negative index matches
        // nothing and ends in E_FAIL.
        if (PinMatches(pCandidate.Get(), direction, pCategory, pType, fUnconnected != FALSE) &&
            nFound++ == nIndex) {
            *ppPin = pCandidate.Detach();
            return S_OK;
        }
    }
    return E_FAIL;
}

// --- file capture, not offered --------------------------------------------------------

STDMETHODIMP CCaptureGraphBuilder::SetOutputFileName(const GUID*, LPCOLESTR, IBaseFilter** ppMux,
                                                     IFileSinkFilter** ppSink)
{
    // Both out pointers are optional, and those given are set to null, so a caller that ignores
    // the result holds no stale pointer.
    if (ppMux) {
        *ppMux = nullptr;
    }
    if (ppSink) {
        *ppSink = nullptr;
    }
    return E_NOTIMPL;
}

STDMETHODIMP CCaptureGraphBuilder::ControlStream(const GUID*, const GUID*, IBaseFilter*,
                                                 REFERENCE_TIME*, REFERENCE_TIME*, WORD, WORD)
{
    return E_NOTIMPL;
}

STDMETHODIMP CCaptureGraphBuilder::AllocCapFile(LPCOLESTR, DWORDLONG)
{
    return E_NOTIMPL;
}

STDMETHODIMP CCaptureGraphBuilder::CopyCaptureFile(LPOLESTR, LPOLESTR, int,
                                                   IAMCopyCaptureFileProgress*)
{
    return E_NOTIMPL;
}

} // namespace sim
