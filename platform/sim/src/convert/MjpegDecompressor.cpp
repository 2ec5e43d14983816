#include "convert/MjpegDecompressor.h"

#include "com/ClassRegistry.h"
#include "mapper/FilterMapper.h"

namespace sim {
namespace {

const ClassRegistrar s_registrar(CLSID_MjpegDec, "MjpegDec", CreateMjpegDecompressor);

const LONG kMaxSide = 16384;

// What it offers, best first.
const GUID* const s_apOutputSubtypes[] = {&MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_RGB32};
const int kOutputSubtypes =
    static_cast<int>(sizeof(s_apOutputSubtypes) / sizeof(*s_apOutputSubtypes));

} // namespace

CMjpegDecompressor::CMjpegDecompressor(HRESULT* phr)
    : CRgbOutputTransform(nullptr, CLSID_MjpegDec, s_apOutputSubtypes, kOutputSubtypes, phr),
      m_Input()
{
}

bool CMjpegDecompressor::ReadInputPicture(const AM_MEDIA_TYPE& mt, VideoPicture* pPicture)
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

HRESULT CMjpegDecompressor::SetInputType(const AM_MEDIA_TYPE& mt)
{
    return ReadInputPicture(mt, &m_Input) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CMjpegDecompressor::Transform(IMediaSample* pIn, IMediaSample* pOut)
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
    if (cbData > pIn->GetSize() ||
        !m_decoder.Decode(pSource, cbData, m_Input.lWidth, m_Input.lHeight, m_Output.wBitCount,
                          m_Output.lStride, pDestination)) {
        return S_FALSE;
    }
    pOut->SetActualDataLength(m_Output.lImageSize);
    pOut->SetSyncPoint(TRUE);
    return S_OK;
}

HRESULT CreateMjpegDecompressor(IUnknown*, REFIID riid, void** ppv)
{
    if (!ppv) {
        return E_POINTER;
    }
    *ppv = nullptr;
    if (ConverterProfile() != SIM_CONVERTERS_WINDOWS) {
        return REGDB_E_CLASSNOTREG;
    }
    return CreateKitObject<CMjpegDecompressor>(riid, ppv);
}

} // namespace sim
