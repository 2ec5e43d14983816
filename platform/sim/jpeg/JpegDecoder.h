// JPEG decompression for the simulated platform's MJPEG Decompressor,
// through libjpeg-turbo's TurboJPEG API.
#pragma once

#include "simdshow.h"

namespace sim {

class CJpegDecoder {
public:
    CJpegDecoder();
    ~CJpegDecoder();
    CJpegDecoder(const CJpegDecoder&) = delete;
    CJpegDecoder& operator=(const CJpegDecoder&) = delete;

    // Decodes `cbJpeg` bytes of one JPEG image into a bottom-up bitmap of
    // `wBitCount` (24: BGR, 32: BGR and a byte of 0xFF) pixels, rows `stride`
    // bytes apart. False when the data is no JPEG image of exactly
    // `width` x `height` pixels, or the decoder could not be made; the
    // bitmap is then left as it was or partly written.
    bool Decode(const BYTE* pJpeg, LONG cbJpeg, LONG width, LONG height, WORD wBitCount,
                LONG stride, BYTE* pBitmap);

private:
    void* m_hDecompress; // the TurboJPEG handle, made at the first use
};

} // namespace sim
