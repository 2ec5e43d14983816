// Recognises the virtual camera's picture in a 24-bit RGB frame: seven
// colour bars over the upper two thirds and a grey scale of eight steps
// below, rows stored bottom-up. The moving bar and the frame counter may
// hide a sample point or two, so one miss per row of samples is allowed.
#pragma once

#include <cstdint>

// `tolerance` is how far each colour component may lie from the camera's
// own: 0 for a picture the camera drew in RGB, a few levels for one that
// came through a YUV format and a converter.
bool LooksLikeTestPattern(const unsigned char* pPixels, int32_t width, int32_t height,
                          int tolerance = 0);
