#include "MjpegToRgbTransform.h"

namespace {

const LONG kMaxSide = 16384;

} // namespace

CMjpegToRgbTransform::CMjpegToRgbTransform(LPUNKNOWN pUnk, REFCLSID clsid,
                                           const GUID* const* apOutputSubtypes,
                                           int nOutputSubtypes, HRESULT* phr)
    : CRgbOutputTransform(pUnk, clsid, apOutputSubtypes, nOutputSubtypes, phr), m_Input()
{
}

bool CMjpegToRgbTransform::ReadInputPicture(const AM_MEDIA_TYPE& mt, VideoPicture* pPicture)
{
    if (mt.majortype != MEDIATYPE_Video || mt.subtype != MEDIASUBTYPE_MJPG ||
        mt.formattype != FORMAT_VideoInfo || !mt.pbFormat || mt.cbFormat < sizeof(VIDEOINFOHEADER)) {
        return false;
    }
    const VIDEOINFOHEADER* pvih = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
    const BITMAPINFOHEADER& header = pvih->bmiHeader;
    const LONG height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    if (header.biCompression != MEDIASUBTYPE_MJPG.Data1 || header.biWidth <= 0 ||
        header.biWidth > kMaxSide || height <= 0 || height > kMaxSide) {
        return false;
    }
    *pPicture = {header.biWidth, height, pvih->AvgTimePerFrame};
    return true;
}

HRESULT CMjpegToRgbTransform::SetInputType(const AM_MEDIA_TYPE& mt)
{
    return ReadInputPicture(mt, &m_Input) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CMjpegToRgbTransform::Transform(IMediaSample* pIn, IMediaSample* pOut)
{
    BYTE* pSource = nullptr;
    BYTE* pDestination = nullptr;
    if (FAILED(pIn->GetPointer(&pSource)) || !pSource || FAILED(pOut->GetPointer(&pDestination)) ||
        !pDestination) {
        return E_POINTER;
    }
    if (pOut->GetSize() < m_Output.lImageSize) {
        return VFW_E_BUFFER_OVERFLOW;
    }
    // Only the sample's data, whatever its buffer holds beyond.
    const LONG cbData = pIn->GetActualDataLength();
    if (cbData <= 0 || cbData > pIn->GetSize() ||
        !DecodeJpeg(pSource, cbData, m_Input, m_Output, pDestination)) {
        return S_FALSE;
    }
    pOut->SetActualDataLength(m_Output.lImageSize);
    pOut->SetSyncPoint(TRUE);
    return S_OK;
}
