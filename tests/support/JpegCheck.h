// Decodes a JPEG image for checks, straight through libjpeg-turbo, apart
// from anything the simulated platform decodes with.
#pragma once

#include <vector>

#include "simdshow.h"

// The image as a bottom-up 24-bit BGR bitmap, rows padded to 4 bytes, with
// its size; false when it is no JPEG image.
bool DecodeJpegForCheck(const BYTE* pJpeg, size_t cbJpeg, std::vector<BYTE>* pBitmap,
                        LONG* pWidth, LONG* pHeight);
