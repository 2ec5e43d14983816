#include "convert/MjpegDecompressor.h"

#include "RgbOutputBuffers.h"
#include "com/ClassRegistry.h"
#include "mapper/FilterMapper.h"

namespace sim {
namespace {

const ClassRegistrar s_registrar(CLSID_MjpegDec, "MjpegDec", CreateMjpegDecompressor);

const LONG kMaxSide = 16384;

// The size of an MJPG type's pictures, or false.
bool ReadMjpgSize(const AM_MEDIA_TYPE& mt, LONG* pWidth, LONG* pHeight,
                  REFERENCE_TIME* pAvgTimePerFrame)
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
    *pWidth = header.biWidth;
    *pHeight = height;
    if (pAvgTimePerFrame) {
        *pAvgTimePerFrame = pvih->AvgTimePerFrame;
    }
    return true;
}

} // namespace

CMjpegDecompressor::CMjpegDecompressor(HRESULT* phr)
    : CTransformFilter(nullptr, nullptr, CLSID_MjpegDec, phr), m_lWidth(0), m_lHeight(0),
      m_Output()
{
}

HRESULT CMjpegDecompressor::CheckInputType(const CMediaType* mtIn)
{
    LONG width = 0;
    LONG height = 0;
    return mtIn && ReadMjpgSize(*mtIn, &width, &height, nullptr) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CMjpegDecompressor::CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut)
{
    LONG width = 0;
    LONG height = 0;
    RgbFrameLayout output;
    if (!mtIn || !mtOut || !ReadMjpgSize(*mtIn, &width, &height, nullptr) ||
        !ReadRgbFrameLayout(*mtOut, &output)) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    // No scaling: the output has the input's size.
    return output.lWidth == width && output.lHeight == height ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CMjpegDecompressor::GetMediaType(int iPosition, CMediaType* pMediaType)
{
    if (!pMediaType) {
        return E_POINTER;
    }
    if (iPosition < 0) {
        return E_INVALIDARG;
    }
    if (iPosition > 1) {
        return VFW_S_NO_MORE_ITEMS;
    }
    // Only the size and the rate of the layout are read.
    YuvFrameLayout size = {};
    if (!ReadMjpgSize(m_pInput->CurrentMediaType(), &size.lWidth, &size.lHeight,
                      &size.tAvgTimePerFrame)) {
        return E_UNEXPECTED;
    }
    return BuildRgbMediaType(size, iPosition == 0 ? MEDIASUBTYPE_RGB24 : MEDIASUBTYPE_RGB32,
                             pMediaType);
}

HRESULT CMjpegDecompressor::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProp)
{
    return DecideRgbOutputBuffers(pAlloc, pProp, m_pOutput->CurrentMediaType());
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
        !m_decoder.Decode(pSource, cbData, m_lWidth, m_lHeight, m_Output.wBitCount,
                          m_Output.lStride, pDestination)) {
        return S_FALSE;
    }
    pOut->SetActualDataLength(m_Output.lImageSize);
    pOut->SetSyncPoint(TRUE);
    return S_OK;
}

HRESULT CMjpegDecompressor::SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt)
{
    if (direction == PINDIR_INPUT) {
        return ReadMjpgSize(*pmt, &m_lWidth, &m_lHeight, nullptr) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    return ReadRgbFrameLayout(*pmt, &m_Output) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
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
