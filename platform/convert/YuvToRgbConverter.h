// The YUV to RGB converter filter: YUY2 or NV12 in, RGB24 or RGB32 of the
// same size out, rows turned bottom-up, each frame converted as it passes.
// Created through CreateYuvToRgbConverter (YuvToRgbConverterClass.h).
#pragma once

#include "RgbOutputTransform.h"

class CYuvToRgbConverter : public CRgbOutputTransform {
public:
    // Offers RGB24 first, then RGB32.
    CYuvToRgbConverter(LPUNKNOWN pUnk, HRESULT* phr);

    // A frame shorter than its layout is dropped (S_FALSE) rather than
    // read past its end.
    HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut) override;

protected:
    // YUY2 or NV12 video in a VIDEOINFOHEADER; anything else is refused.
    bool ReadInputPicture(const AM_MEDIA_TYPE& mt, VideoPicture* pPicture) override;
    HRESULT SetInputType(const AM_MEDIA_TYPE& mt) override;

private:
    // The agreed input layout; set and read as m_Output is.
    YuvFrameLayout m_Input;
};
