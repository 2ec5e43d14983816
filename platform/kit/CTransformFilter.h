// Base of transform filters: one input pin ("XForm In") and one output pin
// ("XForm Out"), each input sample turned into one output sample in a
// buffer of the output pin's allocator. A derived filter says which input
// types it takes (CheckInputType), which output types it makes of them
// (GetMediaType, CheckTransform), how big the output buffers are
// (DecideBufferSize) and does the work (Transform); every other hook has an
// empty default.
//
// The output pin offers its types and connects only once the input pin is
// connected; a new input type must then suit the output type too. The
// input pin hands the upstream filter an allocator of its own; the output
// pin takes the downstream pin's allocator when it offers one.
//
// Locks, always in this order: m_csFilter (the filter lock: state and
// connections), m_csReceive (held by the streaming thread for a sample, an
// end of stream or a segment). Stop refuses new samples and releases a
// streaming thread waiting for an output buffer before it takes
// m_csReceive, so it waits for the sample in progress and no other.
#pragma once

#include "CBaseFilter.h"
#include "CTransformInputPin.h"
#include "CTransformOutputPin.h"

class CTransformFilter : public CBaseFilter {
    friend class CTransformInputPin;
    friend class CTransformOutputPin;

public:
    // Failures to make the pins are reported through `phr`, which the
    // caller presets to S_OK.
    CTransformFilter(LPCTSTR pName, LPUNKNOWN pUnk, REFCLSID clsid, HRESULT* phr);
    ~CTransformFilter() override;

    int GetPinCount() override;
    // The input pin at 0, the output pin at 1.
    CBasePin* GetPin(int n) override;

    // IMediaFilter
    //
    // Refuses further samples, decommits both allocators, waits for the
    // sample in progress, then StopStreaming.
    STDMETHODIMP Stop() override;
    // StartStreaming when leaving Stopped, then the pins' Active.
    STDMETHODIMP Pause() override;

    // --- what every transform says
    //
    // S_OK when the input pin may take `mtIn`.
    virtual HRESULT CheckInputType(const CMediaType* mtIn) = 0;
    // S_OK when `mtIn` can be turned into `mtOut`.
    virtual HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) = 0;
    // The output types offered for the connected input type, from 0;
    // VFW_S_NO_MORE_ITEMS past the last.
    virtual HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) = 0;
    // Sets the output buffers on `pAlloc` for the agreed output type.
    virtual HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProp) = 0;
    // Fills `pOut` from `pIn`: S_OK delivers it, S_FALSE drops it (the next
    // sample delivered is marked a discontinuity), a failure is a stream
    // error.
    virtual HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut) = 0;

    // --- hooks with an empty default
    //
    // The type just agreed on a pin, at connection or carried by a sample.
    virtual HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt);
    virtual HRESULT CheckConnect(PIN_DIRECTION direction, IPin* pPin);
    virtual HRESULT CompleteConnect(PIN_DIRECTION direction, IPin* pReceivePin);
    virtual HRESULT BreakConnect(PIN_DIRECTION direction);
    // Leaving Stopped and entering it, under the filter lock.
    virtual HRESULT StartStreaming();
    virtual HRESULT StopStreaming();

    // --- the stream, on the streaming thread under m_csReceive
    //
    // One output sample for `pSample`: InitializeOutputSample, Transform,
    // Deliver.
    virtual HRESULT Receive(IMediaSample* pSample);
    virtual HRESULT EndOfStream();
    // Under the filter lock: passed downstream.
    virtual HRESULT BeginFlush();
    virtual HRESULT EndFlush();
    virtual HRESULT NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate);

protected:
    // An output buffer carrying the input sample's times, sync point,
    // preroll, discontinuity and media times.
    HRESULT InitializeOutputSample(IMediaSample* pSample, IMediaSample** ppOutSample);

    CCritSec m_csFilter;  // the filter lock: state, clock, graph, connections
    CCritSec m_csReceive; // the stream: one sample, end of stream or segment at a time
    CTransformInputPin* m_pInput;   // owned
    CTransformOutputPin* m_pOutput; // owned
    // Written on the streaming thread, and by state changes once it is out.
    BOOL m_bEOSDelivered;  // end of stream passed downstream since the last start
    BOOL m_bSampleSkipped; // the last sample was dropped by Transform
};
