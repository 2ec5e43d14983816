#include "RgbOutputTransform.h"

CRgbOutputTransform::CRgbOutputTransform(LPUNKNOWN pUnk, REFCLSID clsid,
                                         const GUID* const* apOutputSubtypes,
                                         int nOutputSubtypes, HRESULT* phr)
    : CTransformFilter(nullptr, pUnk, clsid, phr), m_Output(),
      m_apOutputSubtypes(apOutputSubtypes), m_nOutputSubtypes(nOutputSubtypes)
{
}

HRESULT CRgbOutputTransform::CheckInputType(const CMediaType* mtIn)
{
    VideoPicture picture;
    return mtIn && ReadInputPicture(*mtIn, &picture) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CRgbOutputTransform::CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut)
{
    VideoPicture input;
    RgbFrameLayout output;
    if (!mtIn || !mtOut || !ReadInputPicture(*mtIn, &input) ||
        !ReadRgbFrameLayout(*mtOut, &output)) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    // No scaling: the output has the input's size.
    if (output.lWidth != input.lWidth || output.lHeight != input.lHeight) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    return S_OK;
}

HRESULT CRgbOutputTransform::GetMediaType(int iPosition, CMediaType* pMediaType)
{
    if (!pMediaType) {
        return E_POINTER;
    }
    if (iPosition < 0) {
        return E_INVALIDARG;
    }
    if (iPosition >= m_nOutputSubtypes) {
        return VFW_S_NO_MORE_ITEMS;
    }
    VideoPicture input;
    if (!ReadInputPicture(m_pInput->CurrentMediaType(), &input)) {
        return E_UNEXPECTED;
    }
    return BuildRgbMediaType(input, *m_apOutputSubtypes[iPosition], pMediaType);
}

HRESULT CRgbOutputTransform::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProp)
{
    if (!pAlloc || !pProp) {
        return E_POINTER;
    }
    RgbFrameLayout layout;
    if (!ReadRgbFrameLayout(m_pOutput->CurrentMediaType(), &layout)) {
        return E_UNEXPECTED;
    }
    ALLOCATOR_PROPERTIES request = *pProp;
    if (request.cBuffers < 2) {
        request.cBuffers = 2;
    }
    if (request.cbBuffer < layout.lImageSize) {
        request.cbBuffer = layout.lImageSize;
    }
    if (request.cbAlign <= 0) {
        request.cbAlign = 1;
    }
    ALLOCATOR_PROPERTIES actual = {};
    const HRESULT hr = pAlloc->SetProperties(&request, &actual);
    if (FAILED(hr)) {
        return hr;
    }
    // An allocator may answer with less than it was asked for.
    if (actual.cBuffers < 1 || actual.cbBuffer < layout.lImageSize) {
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CRgbOutputTransform::SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt)
{
    if (direction == PINDIR_INPUT) {
        return SetInputType(*pmt);
    }
    return ReadRgbFrameLayout(*pmt, &m_Output) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}
