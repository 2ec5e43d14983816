// JPEG compression for the simulated platform's cameras, through
// libjpeg-turbo's TurboJPEG API.
#pragma once

#include "simdshow.h"

namespace sim {

// Compresses a top-down picture of 24-bit BGR pixels, rows `stride` bytes
// apart, into a baseline JPEG image with 4:2:0 chroma, as webcams send;
// answers its length, or 0 when it does not fit `cbOut` bytes or fails.
LONG EncodeJpeg(const BYTE* pPixels, LONG width, LONG height, LONG stride, BYTE* pOut, LONG cbOut);

} // namespace sim
