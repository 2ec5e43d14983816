#include "JpegEncoder.h"

#include <turbojpeg.h>

#include <cstring>

namespace sim {
namespace {

// High enough that the frame counter's black and white cells read back
// after decoding; a camera's own encoder works at similar settings.
const int kQuality = 85;

} // namespace

LONG EncodeJpeg(const BYTE* pPixels, LONG width, LONG height, LONG stride, BYTE* pOut, LONG cbOut)
{
    if (!pPixels || !pOut || width <= 0 || height <= 0 || stride < width * 3 || cbOut <= 0) {
        return 0;
    }
    tjhandle hCompress = tjInitCompress();
    if (!hCompress) {
        return 0;
    }
    // Into the library's own buffer, which grows as it needs: a fixed one
    // that is too small ends in an error inside the library.
    unsigned char* pJpeg = nullptr;
    unsigned long cbJpeg = 0;
    const int result = tjCompress2(hCompress, pPixels, width, stride, height, TJPF_BGR, &pJpeg,
                                   &cbJpeg, TJSAMP_420, kQuality, 0);
    LONG length = 0;
    if (result == 0 && cbJpeg <= static_cast<unsigned long>(cbOut)) {
        memcpy(pOut, pJpeg, cbJpeg);
        length = static_cast<LONG>(cbJpeg);
    }
    tjFree(pJpeg);
    tjDestroy(hCompress);
    return length;
}

} // namespace sim
