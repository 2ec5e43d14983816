// The platform's MJPEG Decompressor (CLSID_MjpegDec): MJPG video in, each
// sample one JPEG image, bottom-up RGB24 or RGB32 of the same size out.
#pragma once

#include "JpegDecoder.h"
#include "RgbOutputTransform.h"
#include "com/LiveObject.h"
#include "kit/kit.h"

namespace sim {

class CMjpegDecompressor final : public CRgbOutputTransform {
public:
    // Offers RGB24 first, then RGB32.
    explicit CMjpegDecompressor(HRESULT* phr);

    // A sample that is no JPEG image of the type's size is dropped
    // (S_FALSE), never decoded past its data.
    HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut) override;

protected:
    // MEDIATYPE_Video / MEDIASUBTYPE_MJPG with a VIDEOINFOHEADER naming the
    // 'MJPG' code, as the platform documents its input; nothing else.
    bool ReadInputPicture(const AM_MEDIA_TYPE& mt, VideoPicture* pPicture) override;
    HRESULT SetInputType(const AM_MEDIA_TYPE& mt) override;

private:
    // The input type's size; set and read as m_Output is.
    VideoPicture m_Input;
    CJpegDecoder m_decoder; // streaming thread only
    CLiveObject m_liveObject{"MjpegDecompressor"};
};

// CoCreateInstance's creator of CLSID_MjpegDec: a class of the Windows
// converter profile only (REGDB_E_CLASSNOTREG otherwise), as Wine 8.0
// offers no such decoder for a camera's MJPG.
HRESULT CreateMjpegDecompressor(IUnknown* pOuter, REFIID riid, void** ppv);

} // namespace sim
