// JPEG compression for the cameras' MJPG frames through the platform's
// imaging component (IWICImagingFactory, CLSID_WICJpegEncoder), which
// Windows has and Wine ships.
#pragma once

#include "platform.h"

// Compresses a top-down picture of 24-bit BGR pixels, rows `stride` bytes
// apart, into one JPEG image at `pOut`; answers its length, or 0 when it
// does not fit `cbOut` bytes or the codec fails. A PFN_VCAM_ENCODE_JPEG,
// called on a camera's streaming thread, which it puts in COM for the call.
LONG EncodeJpeg(const BYTE* pPixels, LONG width, LONG height, LONG stride, BYTE* pOut, LONG cbOut);
