// The frame layouts the YUV to RGB converter reads and writes, taken from
// media types with a VIDEOINFOHEADER block, and the RGB types it offers.
#pragma once

#include "platform.h"

// The size and rate of a video type's pictures, whatever their format.
struct VideoPicture {
    LONG lWidth;
    LONG lHeight;
    REFERENCE_TIME tAvgTimePerFrame;
};

// A YUY2 or NV12 frame. YUV frames are top-down whatever the sign of
// biHeight ("BITMAPINFOHEADER structure": for YUV bitmaps the sign is
// ignored, and either sign should be accepted).
struct YuvFrameLayout {
    GUID subtype;     // MEDIASUBTYPE_YUY2 or MEDIASUBTYPE_NV12
    LONG lWidth;      // pixels, even
    LONG lHeight;     // rows, positive (even for NV12)
    LONG lStride;     // bytes of a row, padded to 4: YUY2's packed row, NV12's luma
                      // (and chroma) row
    LONG lImageSize;  // bytes of a whole frame
    REFERENCE_TIME tAvgTimePerFrame;
};

// A bottom-up RGB frame (positive biHeight), rows padded to 4 bytes.
struct RgbFrameLayout {
    WORD wBitCount;  // 24 or 32
    LONG lWidth;
    LONG lHeight;
    LONG lStride;
    LONG lImageSize;
};

// False for anything but a YUY2 or NV12 video type of a size it can hold.
bool ReadYuvFrameLayout(const AM_MEDIA_TYPE& mt, YuvFrameLayout* pLayout);
// False for anything but a bottom-up RGB24 or RGB32 video type whose
// declared image size, if any, holds the frame.
bool ReadRgbFrameLayout(const AM_MEDIA_TYPE& mt, RgbFrameLayout* pLayout);
// The RGB type of `subtype` (RGB24 or RGB32) for frames of `input`'s size
// and rate.
HRESULT BuildRgbMediaType(const VideoPicture& input, REFGUID subtype, CMediaType* pmt);
