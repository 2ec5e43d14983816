// The one input pin of a CBaseRenderer, named "In". It keeps no state of
// its own: samples, end of stream, flushing and media types go to the
// renderer, whose filter lock (m_InterfaceLock) is also this pin's lock.
#pragma once

#include "CBaseInputPin.h"

class CBaseRenderer;

class CRendererInputPin : public CBaseInputPin {
    friend class CBaseRenderer;

public:
    CRendererInputPin(CBaseRenderer* pRenderer, HRESULT* phr, LPCWSTR pPinName);

    // IMemInputPin
    STDMETHODIMP Receive(IMediaSample* pSample) override;

    // IPin
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;

    // The renderer decides.
    HRESULT CheckMediaType(const CMediaType* pmt) override;
    // Records the type, then tells the renderer.
    HRESULT SetMediaType(const CMediaType* pmt) override;

private:
    CBaseRenderer* const m_pRenderer;
};
