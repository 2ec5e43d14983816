/*
 * Connects a renderer's input pin to the renderer itself, with the base pin doing its share first
 * when a flush begins or a type is set. Where both locks are taken here, the interface lock comes
 * before the renderer lock; Receive takes neither itself.
 */
#include "CRendererInputPin.h"

#include "CBaseRenderer.h"

CRendererInputPin::CRendererInputPin(CBaseRenderer* pRenderer, HRESULT* phr, LPCWSTR pPinName)
    : CBaseInputPin(nullptr, pRenderer, &pRenderer->m_InterfaceLock, phr, pPinName),
      m_pRenderer(pRenderer)
{
}

STDMETHODIMP CRendererInputPin::Receive(IMediaSample* pSample)
{
    return m_pRenderer->Receive(pSample);
}

STDMETHODIMP CRendererInputPin::EndOfStream()
{
    CAutoLock lockInterface(&m_pRenderer->m_InterfaceLock);
    CAutoLock lockRenderer(&m_pRenderer->m_RendererLock);
    const HRESULT hr = CheckStreaming();
    // The test is against S_OK rather than FAILED, so a success code such as S_FALSE also keeps
    // the end of stream from the renderer.
    if (hr != S_OK) {
        return hr;
    }
    return m_pRenderer->EndOfStream();
}

STDMETHODIMP CRendererInputPin::BeginFlush()
{
    CAutoLock lockInterface(&m_pRenderer->m_InterfaceLock);
    CBaseInputPin::BeginFlush();
    return m_pRenderer->BeginFlush();
}

STDMETHODIMP CRendererInputPin::EndFlush()
{
    CAutoLock lockInterface(&m_pRenderer->m_InterfaceLock);
    return CBaseInputPin::EndFlush();
}

HRESULT CRendererInputPin::CheckMediaType(const CMediaType* pmt)
{
    return m_pRenderer->CheckMediaType(pmt);
}

HRESULT CRendererInputPin::SetMediaType(const CMediaType* pmt)
{
    const HRESULT hr = CBaseInputPin::SetMediaType(pmt);
    if (FAILED(hr)) {
        return hr;
    }
    return m_pRenderer->SetMediaType(pmt);
}
