// The pixel conversion of the YUV to RGB converter: studio-range BT.601
// YCbCr to 8-bit RGB, in the integer form the platform's documentation
// gives ("Recommended 8-Bit YUV Formats for Video Rendering": converting
// 8-bit YUV to RGB888). Source rows run top-down, destination rows
// bottom-up, so the first source row becomes the last destination row.
#pragma once

#include "YuvVideoFormat.h"

// Converts one whole frame of `source` into `pDestination` laid out as
// `destination` (the same width and height); BGR, with 0xFF in the fourth
// byte of a 32-bit pixel.
void ConvertYuvToRgb(const YuvFrameLayout& source, const BYTE* pSource,
                     const RgbFrameLayout& destination, BYTE* pDestination);
