/*
 * Reads the JPEG header to size the bitmap, then decompresses into it; the outputs stay untouched
 * if the header cannot be read.
 */
#include "JpegCheck.h"

#include <turbojpeg.h>

bool DecodeJpegForCheck(const BYTE* pJpeg, size_t cbJpeg, std::vector<BYTE>* pBitmap,
                        LONG* pWidth, LONG* pHeight)
{
    tjhandle hDecompress = tjInitDecompress();
    if (!hDecompress) {
        return false;
    }
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colorspace = 0;
    bool bDecoded = false;
    if (tjDecompressHeader3(hDecompress, pJpeg, static_cast<unsigned long>(cbJpeg), &width,
                            &height, &subsampling, &colorspace) == 0 &&
        width > 0 && height > 0) {
        // Rounds each row up to a multiple of 4: width 5 gives 15 bytes, padded to 16.
        const int stride = (width * 3 + 3) & ~3;
        pBitmap->assign(static_cast<size_t>(stride) * height, 0);
        bDecoded = tjDecompress2(hDecompress, pJpeg, static_cast<unsigned long>(cbJpeg),
                                 pBitmap->data(), width, stride, height, TJPF_BGR,
                                 TJFLAG_BOTTOMUP) == 0;
        *pWidth = width;
        *pHeight = height;
    }
    tjDestroy(hDecompress);
    return bDecoded;
}
