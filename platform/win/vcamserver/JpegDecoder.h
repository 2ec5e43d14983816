// JPEG decompression for the MJPG decoder filter through the platform's
// imaging component (IWICImagingFactory, CLSID_WICJpegDecoder), which
// Windows has and Wine ships.
#pragma once

#include "platform.h"

// Decodes `cbJpeg` bytes of one JPEG image into a bottom-up bitmap of
// 24-bit BGR pixels, rows `stride` bytes apart. False when the data is no
// JPEG image of exactly `width` x `height` pixels or the codec fails; the
// bitmap is then left as it was or partly written. Puts the calling
// thread in COM for the call.
bool DecodeJpegToBitmap(const BYTE* pJpeg, LONG cbJpeg, LONG width, LONG height, LONG stride,
                        BYTE* pBitmap);
