/*
 * Samples one pixel in the middle of each bar and each grey step and compares it with the expected
 * colour, instead of checking the whole picture. PixelAt hides the bottom-up row order, so the
 * sampling works in picture coordinates.
 */
#include "TestPatternCheck.h"

namespace {

struct Bgr {
    unsigned char b;
    unsigned char g;
    unsigned char r;
};

bool Near(unsigned char actual, unsigned char expected, int tolerance)
{
    // Widened to int so that the difference can go negative; both signs are then tested against
    // the tolerance.
    const int difference = int(actual) - int(expected);
    return difference <= tolerance && -difference <= tolerance;
}

bool Matches(const unsigned char* pPixel, Bgr expected, int tolerance)
{
    return Near(pPixel[0], expected.b, tolerance) && Near(pPixel[1], expected.g, tolerance) &&
           Near(pPixel[2], expected.r, tolerance);
}

// The pixel at picture row `y` (from the top) and column `x`.
const unsigned char* PixelAt(const unsigned char* pPixels, int32_t width, int32_t height,
                             int32_t x, int32_t y)
{
    // Rows are padded to a multiple of four bytes: a width of 65 gives 195 bytes of pixels and a
    // stride of 196.
    const int32_t stride = (width * 3 + 3) & ~3;
    return pPixels + (height - 1 - y) * stride + x * 3;
}

} // namespace

bool LooksLikeTestPattern(const unsigned char* pPixels, int32_t width, int32_t height,
                          int tolerance)
{
    if (!pPixels || width < 64 || height < 64) {
        return false;
    }
    static const Bgr kBars[7] = {
        {191, 191, 191}, {0, 191, 191}, {191, 191, 0}, {0, 191, 0},
        {191, 0, 191},   {0, 0, 191},   {191, 0, 0},
    };
    int barMisses = 0;
    for (int32_t bar = 0; bar < 7; bar++) {
        // Odd fourteenths of the width are the bars' centres: at width 640 the first sample is at
        // x = 45 and the last at 594.
        const int32_t x = width * (2 * bar + 1) / 14;
        if (!Matches(PixelAt(pPixels, width, height, x, height / 3), kBars[bar], tolerance)) {
            barMisses++;
        }
    }
    int stepMisses = 0;
    for (int32_t step = 0; step < 8; step++) {
        const int32_t x = width * (2 * step + 1) / 16;
        // Integer division gives the levels 0, 36, 72, 109, 145, 182, 218 and 255.
        const unsigned char level = static_cast<unsigned char>(step * 255 / 7);
        if (!Matches(PixelAt(pPixels, width, height, x, height - 1), Bgr{level, level, level},
                     tolerance)) {
            stepMisses++;
        }
    }
    return barMisses <= 1 && stepMisses <= 1;
}
