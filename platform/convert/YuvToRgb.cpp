#include "YuvToRgb.h"

namespace {

BYTE Clip(int value)
{
    return static_cast<BYTE>(value < 0 ? 0 : value > 255 ? 255 : value);
}

// Writes one pixel of luma `y` and chroma `u`, `v` as B, G, R (and 0xFF).
inline void PutPixel(int y, int u, int v, BYTE* pPixel, int nPixelBytes)
{
    const int c = 298 * (y - 16);
    const int d = u - 128;
    const int e = v - 128;
    pPixel[0] = Clip((c + 516 * d + 128) >> 8);
    pPixel[1] = Clip((c - 100 * d - 208 * e + 128) >> 8);
    pPixel[2] = Clip((c + 409 * e + 128) >> 8);
    if (nPixelBytes == 4) {
        pPixel[3] = 0xFF;
    }
}

// One row of pixel pairs: luma at pY[0] and pY[lumaStep], chroma shared.
void ConvertRow(const BYTE* pY, int lumaStep, int pairStep, const BYTE* pU, const BYTE* pV,
                int chromaStep, LONG width, BYTE* pOut, int nPixelBytes)
{
    for (LONG x = 0; x < width; x += 2) {
        PutPixel(pY[0], *pU, *pV, pOut, nPixelBytes);
        PutPixel(pY[lumaStep], *pU, *pV, pOut + nPixelBytes, nPixelBytes);
        pY += pairStep;
        pU += chromaStep;
        pV += chromaStep;
        pOut += 2 * nPixelBytes;
    }
}

} // namespace

void ConvertYuvToRgb(const YuvFrameLayout& source, const BYTE* pSource,
                     const RgbFrameLayout& destination, BYTE* pDestination)
{
    const int nPixelBytes = destination.wBitCount / 8;
    const LONG rows = source.lHeight;
    for (LONG row = 0; row < rows; ++row) {
        BYTE* pOut = pDestination + static_cast<size_t>(rows - 1 - row) * destination.lStride;
        if (source.subtype == MEDIASUBTYPE_NV12) {
            // Luma plane, then interleaved U V samples, one per two by two
            // pixels.
            const BYTE* pY = pSource + static_cast<size_t>(row) * source.lStride;
            const BYTE* pUV = pSource + static_cast<size_t>(rows) * source.lStride +
                              static_cast<size_t>(row / 2) * source.lStride;
            ConvertRow(pY, 1, 2, pUV, pUV + 1, 2, source.lWidth, pOut, nPixelBytes);
        } else {
            // Y0 U Y1 V for each pair of pixels.
            const BYTE* pUnit = pSource + static_cast<size_t>(row) * source.lStride;
            ConvertRow(pUnit, 2, 4, pUnit + 1, pUnit + 3, 4, source.lWidth, pOut, nPixelBytes);
        }
    }
}
