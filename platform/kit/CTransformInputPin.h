// The input pin of a CTransformFilter. It keeps no state beyond its base's:
// types, samples, end of stream, flushing and segments go to the filter,
// whose filter lock is also this pin's lock.
#pragma once

#include "CBaseInputPin.h"

class CTransformFilter;

class CTransformInputPin : public CBaseInputPin {
    friend class CTransformFilter;

public:
    CTransformInputPin(LPCTSTR pObjectName, CTransformFilter* pTransformFilter, HRESULT* phr,
                       LPCWSTR pName);

    // IMemInputPin: the base's checks, then the filter's Receive, under the
    // filter's m_csReceive.
    STDMETHODIMP Receive(IMediaSample* pSample) override;

    // IPin
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    // Waits for the sample in progress before the flush ends downstream.
    STDMETHODIMP EndFlush() override;
    STDMETHODIMP NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

    // The filter's CheckInputType, and with a connected output pin its
    // CheckTransform against the output type.
    HRESULT CheckMediaType(const CMediaType* pmt) override;
    // Records the type, then tells the filter.
    HRESULT SetMediaType(const CMediaType* pmt) override;
    HRESULT CheckConnect(IPin* pPin) override;
    // Tells the filter; the output pin's types change with the input's.
    HRESULT CompleteConnect(IPin* pReceivePin) override;
    HRESULT BreakConnect() override;

private:
    CTransformFilter* const m_pTransformFilter;
};
