#include "YuvToRgbConverter.h"

#include "YuvToRgb.h"
#include "YuvToRgbConverterClass.h"

CYuvToRgbConverter::CYuvToRgbConverter(LPUNKNOWN pUnk, HRESULT* phr)
    : CRgbOutputTransform(pUnk, CLSID_YuvToRgbConverter, g_apYuvToRgbOutputSubtypes,
                          kYuvToRgbOutputSubtypes, phr),
      m_Input()
{
}

bool CYuvToRgbConverter::ReadInputPicture(const AM_MEDIA_TYPE& mt, VideoPicture* pPicture)
{
    YuvFrameLayout layout;
    if (!ReadYuvFrameLayout(mt, &layout)) {
        return false;
    }
    *pPicture = {layout.lWidth, layout.lHeight, layout.tAvgTimePerFrame};
    return true;
}

HRESULT CYuvToRgbConverter::SetInputType(const AM_MEDIA_TYPE& mt)
{
    return ReadYuvFrameLayout(mt, &m_Input) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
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
