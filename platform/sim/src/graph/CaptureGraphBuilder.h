// The capture graph builder (CLSID_CaptureGraphBuilder2): finds a capture
// filter's pins by category, renders its streams into a graph, inserting a
// smart tee for a preview the device cannot give itself, and finds
// interfaces along a stream.
#pragma once

#include <mutex>
#include <vector>

#include "com/LiveObject.h"
#include "graph/ComRef.h"
#include "simdshow.h"

namespace sim {

// Holds one graph and carries out the pin choice, rendering and interface search around it.
// SetFiltergraph has to come before RenderStream, which answers E_UNEXPECTED without a graph,
// while FindInterface and FindPin need none. The private rendering helpers take the graph as a
// parameter and do not read the member, so one call keeps to the same graph from start to end.
class CCaptureGraphBuilder final : public ICaptureGraphBuilder2, public CComObjectBase {
public:
    static HRESULT Create(IUnknown* pOuter, REFIID riid, void** ppv);

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    SIM_IUNKNOWN_REFCOUNT

    STDMETHODIMP SetFiltergraph(IGraphBuilder* pGraph) override;
    STDMETHODIMP GetFiltergraph(IGraphBuilder** ppGraph) override;
    STDMETHODIMP SetOutputFileName(const GUID* pType, LPCOLESTR pFile, IBaseFilter** ppMux,
                                   IFileSinkFilter** ppSink) override;
    STDMETHODIMP FindInterface(const GUID* pCategory, const GUID* pType, IBaseFilter* pFilter,
                               REFIID riid, void** ppv) override;
    STDMETHODIMP RenderStream(const GUID* pCategory, const GUID* pType, IUnknown* pSource,
                              IBaseFilter* pIntermediate, IBaseFilter* pSink) override;
    STDMETHODIMP ControlStream(const GUID* pCategory, const GUID* pType, IBaseFilter* pFilter,
                               REFERENCE_TIME* pStart, REFERENCE_TIME* pStop, WORD wStartCookie,
                               WORD wStopCookie) override;
    STDMETHODIMP AllocCapFile(LPCOLESTR pFile, DWORDLONG dwlSize) override;
    STDMETHODIMP CopyCaptureFile(LPOLESTR pOld, LPOLESTR pNew, int fAllowEscAbort,
                                 IAMCopyCaptureFileProgress* pCallback) override;
    STDMETHODIMP FindPin(IUnknown* pSource, PIN_DIRECTION direction, const GUID* pCategory,
                         const GUID* pType, BOOL fUnconnected, int nIndex, IPin** ppPin) override;

private:
    // Private, so that objects come from Create and are handed out through the interface asked
    // for.
    CCaptureGraphBuilder();
    ~CCaptureGraphBuilder() override = default;

    CComRef<IGraphBuilder> Graph();
    // Besides failures and S_OK this can return VFW_S_NOPREVIEWPIN, with *ppPin set to a tee's
    // preview output.
    HRESULT SourcePin(IGraphBuilder* pGraph, IBaseFilter* pSource, const GUID* pCategory,
                      const GUID* pType, CComRef<IPin>* ppPin);
    HRESULT PreviewThroughTee(IGraphBuilder* pGraph, IPin* pCapture, CComRef<IPin>* ppPin);
    // Sets *ppTee only on success, when the tee is in the graph and connected to pCapture.
    HRESULT InsertSmartTee(IGraphBuilder* pGraph, IPin* pCapture, CComRef<IBaseFilter>* ppTee);
    HRESULT ConnectToFilter(IGraphBuilder* pGraph, IPin* pOut, IBaseFilter* pFilter);
    // pVisited is shared by the whole recursion and should already contain the filter the search
    // starts from.
    bool SearchAlong(IPin* pPin, PIN_DIRECTION direction, REFIID riid, void** ppv,
                     std::vector<IBaseFilter*>* pVisited);

    // Guards m_pGraph; every operation works on a reference of its own.
    std::mutex m_csGraph;
    CComRef<IGraphBuilder> m_pGraph;
};

} // namespace sim
