// The camera server's MJPG decoder filter: MJPG video in, each sample one
// JPEG image, bottom-up RGB24 of the same size out, decoded by the
// platform's imaging component. Created through CreateMjpegDecoder
// (MjpegDecoderClass.h).
#pragma once

#include "MjpegToRgbTransform.h"

class CMjpegDecoder : public CMjpegToRgbTransform {
public:
    CMjpegDecoder(LPUNKNOWN pUnk, HRESULT* phr);

protected:
    bool DecodeJpeg(const BYTE* pJpeg, LONG cbJpeg, const VideoPicture& input,
                    const RgbFrameLayout& output, BYTE* pBitmap) override;
};
