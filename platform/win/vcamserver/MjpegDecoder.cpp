/*
 * Hands each JPEG sample to the imaging component's decoder, with the size taken from the input
 * and the stride from the output layout.
 */
#include "MjpegDecoder.h"

#include "JpegDecoder.h"
#include "MjpegDecoderClass.h"

CMjpegDecoder::CMjpegDecoder(LPUNKNOWN pUnk, HRESULT* phr)
    : CMjpegToRgbTransform(pUnk, CLSID_MjpegDecoder, g_apMjpegDecoderOutputSubtypes,
                           kMjpegDecoderOutputSubtypes, phr)
{
}

bool CMjpegDecoder::DecodeJpeg(const BYTE* pJpeg, LONG cbJpeg, const VideoPicture& input,
                               const RgbFrameLayout& output, BYTE* pBitmap)
{
    // The decoder writes three bytes a pixel, so any other depth fails before it is called.
    return output.wBitCount == 24 &&
           DecodeJpegToBitmap(pJpeg, cbJpeg, input.lWidth, input.lHeight, output.lStride,
                              pBitmap);
}
