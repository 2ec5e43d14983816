/*
 * Answers the base output pin's questions about types, connections and buffers by asking the
 * filter, starting from the input pin's current type. Without a connected input there is no such
 * type, so the input side has to be connected first. An agreed type or a completed connection
 * reaches the base before the filter; a check or a disconnection reaches the filter first.
 */
#include "CTransformOutputPin.h"

#include "CTransformFilter.h"

CTransformOutputPin::CTransformOutputPin(LPCTSTR pObjectName, CTransformFilter* pTransformFilter,
                                         HRESULT* phr, LPCWSTR pName)
    : CBaseOutputPin(pObjectName, pTransformFilter, &pTransformFilter->m_csFilter, phr, pName),
      m_pTransformFilter(pTransformFilter)
{
}

HRESULT CTransformOutputPin::CheckMediaType(const CMediaType* pmt)
{
    const CTransformInputPin* pInput = m_pTransformFilter->m_pInput;
    if (!pInput->IsConnected()) {
        return E_UNEXPECTED;
    }
    // The answer goes back unchanged, S_FALSE included, so a caller has to compare it with S_OK;
    // the input pin's check turns such an answer into a failure code.
    return m_pTransformFilter->CheckTransform(&pInput->CurrentMediaType(), pmt);
}

HRESULT CTransformOutputPin::GetMediaType(int iPosition, CMediaType* pmt)
{
    if (!m_pTransformFilter->m_pInput->IsConnected()) {
        return E_UNEXPECTED;
    }
    return m_pTransformFilter->GetMediaType(iPosition, pmt);
}

HRESULT CTransformOutputPin::SetMediaType(const CMediaType* pmt)
{
    const HRESULT hr = CBaseOutputPin::SetMediaType(pmt);
    if (FAILED(hr)) {
        return hr;
    }
    return m_pTransformFilter->SetMediaType(PINDIR_OUTPUT, pmt);
}

HRESULT CTransformOutputPin::CheckConnect(IPin* pPin)
{
    // The output types follow from the input type.
    if (!m_pTransformFilter->m_pInput->IsConnected()) {
        return E_UNEXPECTED;
    }
    const HRESULT hr = m_pTransformFilter->CheckConnect(PINDIR_OUTPUT, pPin);
    if (FAILED(hr)) {
        return hr;
    }
    return CBaseOutputPin::CheckConnect(pPin);
}

HRESULT CTransformOutputPin::CompleteConnect(IPin* pReceivePin)
{
    // The base goes first, so the filter's hook runs only for a connection that the base has
    // completed.
    const HRESULT hr = CBaseOutputPin::CompleteConnect(pReceivePin);
    if (FAILED(hr)) {
        return hr;
    }
    return m_pTransformFilter->CompleteConnect(PINDIR_OUTPUT, pReceivePin);
}

HRESULT CTransformOutputPin::BreakConnect()
{
    m_pTransformFilter->BreakConnect(PINDIR_OUTPUT);
    return CBaseOutputPin::BreakConnect();
}

HRESULT CTransformOutputPin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps)
{
    return m_pTransformFilter->DecideBufferSize(pAlloc, pProps);
}
