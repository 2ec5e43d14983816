// The platform's MJPEG Decompressor (CLSID_MjpegDec): MJPG video in, each
// sample one JPEG image, bottom-up RGB24 or RGB32 of the same size out.
#pragma once

#include "JpegDecoder.h"
#include "MjpegToRgbTransform.h"
#include "com/LiveObject.h"
#include "kit/kit.h"

namespace sim {

class CMjpegDecompressor final : public CMjpegToRgbTransform {
public:
    // Offers RGB24 first, then RGB32.
    explicit CMjpegDecompressor(HRESULT* phr);

protected:
    bool DecodeJpeg(const BYTE* pJpeg, LONG cbJpeg, const VideoPicture& input,
                    const RgbFrameLayout& output, BYTE* pBitmap) override;

private:
    CJpegDecoder m_decoder; // streaming thread only
    CLiveObject m_liveObject{"MjpegDecompressor"};
};

// CoCreateInstance's creator of CLSID_MjpegDec: a class of the Windows
// converter profile only (REGDB_E_CLASSNOTREG otherwise), as Wine 8.0
// offers no such decoder for a camera's MJPG.
HRESULT CreateMjpegDecompressor(IUnknown* pOuter, REFIID riid, void** ppv);

} // namespace sim
