/*
 * Registers an MJPEG to RGB transform for creation by class id and supplies its decoding step,
 * which hands the JPEG data to the decoder member.
 */
#include "convert/MjpegDecompressor.h"

#include "com/ClassRegistry.h"
#include "mapper/FilterMapper.h"

namespace sim {
namespace {

const ClassRegistrar s_registrar(CLSID_MjpegDec, "MjpegDec", CreateMjpegDecompressor);

// What it offers, best first.
const GUID* const s_apOutputSubtypes[] = {&MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_RGB32};
const int kOutputSubtypes =
    static_cast<int>(sizeof(s_apOutputSubtypes) / sizeof(*s_apOutputSubtypes));

} // namespace

CMjpegDecompressor::CMjpegDecompressor(HRESULT* phr)
    : CMjpegToRgbTransform(nullptr, CLSID_MjpegDec, s_apOutputSubtypes, kOutputSubtypes, phr)
{
}

bool CMjpegDecompressor::DecodeJpeg(const BYTE* pJpeg, LONG cbJpeg, const VideoPicture& input,
                                    const RgbFrameLayout& output, BYTE* pBitmap)
{
    // Size comes from the input and depth and stride from the output, so a JPEG whose header
    // disagrees with the input's size fails.
    return m_decoder.Decode(pJpeg, cbJpeg, input.lWidth, input.lHeight, output.wBitCount,
                            output.lStride, pBitmap);
}

HRESULT CreateMjpegDecompressor(IUnknown*, REFIID riid, void** ppv)
{
    if (!ppv) {
        return E_POINTER;
    }
    *ppv = nullptr;
    // Checked at each creation rather than at registration: under another profile the class stays
    // registered but answers as if it were not, with `*ppv` already null.
    if (ConverterProfile() != SIM_CONVERTERS_WINDOWS) {
        return REGDB_E_CLASSNOTREG;
    }
    return CreateKitObject<CMjpegDecompressor>(riid, ppv);
}

} // namespace sim
