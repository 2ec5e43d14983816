#include "YuvToRgbConverter.h"

#include "RgbOutputBuffers.h"
#include "YuvToRgb.h"
#include "YuvToRgbConverterClass.h"

CYuvToRgbConverter::CYuvToRgbConverter(LPUNKNOWN pUnk, HRESULT* phr)
    : CTransformFilter(nullptr, pUnk, CLSID_YuvToRgbConverter, phr), m_Input(), m_Output()
{
}

HRESULT CYuvToRgbConverter::CheckInputType(const CMediaType* mtIn)
{
    YuvFrameLayout layout;
    return ReadYuvFrameLayout(*mtIn, &layout) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CYuvToRgbConverter::CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut)
{
    YuvFrameLayout input;
    RgbFrameLayout output;
    if (!ReadYuvFrameLayout(*mtIn, &input) || !ReadRgbFrameLayout(*mtOut, &output)) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    // No scaling: the output has the input's size.
    if (output.lWidth != input.lWidth || output.lHeight != input.lHeight) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    return S_OK;
}

HRESULT CYuvToRgbConverter::GetMediaType(int iPosition, CMediaType* pMediaType)
{
    if (!pMediaType) {
        return E_POINTER;
    }
    if (iPosition < 0) {
        return E_INVALIDARG;
    }
    if (iPosition >= kYuvToRgbOutputSubtypes) {
        return VFW_S_NO_MORE_ITEMS;
    }
    YuvFrameLayout input;
    if (!ReadYuvFrameLayout(m_pInput->CurrentMediaType(), &input)) {
        return E_UNEXPECTED;
    }
    return BuildRgbMediaType(input, *g_apYuvToRgbOutputSubtypes[iPosition], pMediaType);
}

HRESULT CYuvToRgbConverter::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProp)
{
    return DecideRgbOutputBuffers(pAlloc, pProp, m_pOutput->CurrentMediaType());
}

HRESULT CYuvToRgbConverter::Transform(IMediaSample* pIn, IMediaSample* pOut)
{
    BYTE* pSource = nullptr;
    BYTE* pDestination = nullptr;
    if (FAILED(pIn->GetPointer(&pSource)) || !pSource ||
        FAILED(pOut->GetPointer(&pDestination)) || !pDestination) {
        return E_POINTER;
    }
    if (pIn->GetActualDataLength() < m_Input.lImageSize) {
        return S_FALSE;
    }
    if (pOut->GetSize() < m_Output.lImageSize) {
        return VFW_E_BUFFER_OVERFLOW;
    }
    ConvertYuvToRgb(m_Input, pSource, m_Output, pDestination);
    pOut->SetActualDataLength(m_Output.lImageSize);
    // Every uncompressed frame stands on its own.
    pOut->SetSyncPoint(TRUE);
    return S_OK;
}

HRESULT CYuvToRgbConverter::SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt)
{
    if (direction == PINDIR_INPUT) {
        return ReadYuvFrameLayout(*pmt, &m_Input) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    return ReadRgbFrameLayout(*pmt, &m_Output) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}
