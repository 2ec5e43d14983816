// Base of the filters that decode MJPG video, each sample one JPEG image,
// into bottom-up RGB of the same size. It reads and records the input
// type and hands each sample's data to the derived filter's JPEG decoder
// (DecodeJpeg), which differs by host.
#pragma once

#include "RgbOutputTransform.h"

class CMjpegToRgbTransform : public CRgbOutputTransform {
public:
    CMjpegToRgbTransform(LPUNKNOWN pUnk, REFCLSID clsid, const GUID* const* apOutputSubtypes,
                         int nOutputSubtypes, HRESULT* phr);

    // A sample that is no JPEG image of the type's size is dropped
    // (S_FALSE), never decoded past its data.
    HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut) override;

protected:
    // MEDIATYPE_Video / MEDIASUBTYPE_MJPG with a VIDEOINFOHEADER naming the
    // 'MJPG' code, as the platform documents the MJPEG Decompressor's
    // input; nothing else.
    bool ReadInputPicture(const AM_MEDIA_TYPE& mt, VideoPicture* pPicture) override;
    HRESULT SetInputType(const AM_MEDIA_TYPE& mt) override;

    // Decodes `cbJpeg` bytes of one JPEG image of exactly `input`'s size
    // into a bitmap laid out as `output`; false when the data is no such
    // image. Called on the streaming thread only.
    virtual bool DecodeJpeg(const BYTE* pJpeg, LONG cbJpeg, const VideoPicture& input,
                            const RgbFrameLayout& output, BYTE* pBitmap) = 0;

private:
    // The input type's size; set and read as m_Output is.
    VideoPicture m_Input;
};
