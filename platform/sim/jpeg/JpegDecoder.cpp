/*
 * Decodes one JPEG image into a bottom-up BGR or BGRA bitmap, writing pixels only after the
 * arguments and the image's header have passed. One TurboJPEG handle serves successive calls, so
 * calls on the same object must not overlap.
 */
#include "JpegDecoder.h"

#include <turbojpeg.h>

namespace sim {

CJpegDecoder::CJpegDecoder() : m_hDecompress(nullptr) {}

CJpegDecoder::~CJpegDecoder()
{
    if (m_hDecompress) {
        tjDestroy(m_hDecompress);
    }
}

bool CJpegDecoder::Decode(const BYTE* pJpeg, LONG cbJpeg, LONG width, LONG height, WORD wBitCount,
                          LONG stride, BYTE* pBitmap)
{
    // A row must fit its stride: 640 pixels at 24 bits need 640 * 3 = 1920 bytes, so 1919 is
    // refused.
    if (!pJpeg || cbJpeg <= 0 || !pBitmap || width <= 0 || height <= 0 ||
        (wBitCount != 24 && wBitCount != 32) || stride < width * (wBitCount / 8)) {
        return false;
    }
    // A failed init leaves the handle null, so the next call tries again.
    if (!m_hDecompress) {
        m_hDecompress = tjInitDecompress();
        if (!m_hDecompress) {
            return false;
        }
    }
    const unsigned long cbData = static_cast<unsigned long>(cbJpeg);
    int imageWidth = 0;
    int imageHeight = 0;
    int subsampling = 0;
    int colorspace = 0;
    // tjDecompress2 would scale a larger picture down to fit, so a size mismatch has to be caught
    // here.
    if (tjDecompressHeader3(m_hDecompress, pJpeg, cbData, &imageWidth, &imageHeight, &subsampling,
                            &colorspace) != 0 ||
        imageWidth != width || imageHeight != height) {
        return false;
    }
    // The bitmap's first row is the picture's bottom one.
    return tjDecompress2(m_hDecompress, pJpeg, cbData, pBitmap, width, stride, height,
                         wBitCount == 24 ? TJPF_BGR : TJPF_BGRA,
                         TJFLAG_BOTTOMUP) == 0;
}

} // namespace sim
