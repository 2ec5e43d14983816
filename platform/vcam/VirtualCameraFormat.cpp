/*
 * Converts between the camera's configured formats and DirectShow media types. Going out, a format
 * becomes a media type whose image size, bit rate and header fields are all computed from the one
 * format entry. Coming in, a client's media type is reduced to its bitmap header and frame time,
 * then looked up among the configured formats. The frame interval limits used in that lookup
 * depend on the configuration's rate and frame time modes. Nothing is kept between calls, so
 * results depend on the arguments alone.
 */
#include "VirtualCameraFormat.h"

namespace {

// The largest side and format block the camera describes.
const LONG kMaxSide = 16384;
const LONG kMaxFormatBlock = 65536;

bool IsRgbSubtype(REFGUID subtype)
{
    return subtype == MEDIASUBTYPE_RGB24 || subtype == MEDIASUBTYPE_RGB32 ||
           subtype == MEDIASUBTYPE_RGB565;
}

// Block size for `format` under `formattype`: -1 (or any negative) asks
// for the natural header of that type.
ULONG FormatBlockSize(const VirtualCameraFormat& format, REFGUID formattype)
{
    // An explicit size is used whatever the format type, so a positive size gives even FORMAT_None
    // a block.
    if (format.formatSize < 0) {
        if (formattype == FORMAT_VideoInfo2) {
            return sizeof(VIDEOINFOHEADER2);
        }
        return formattype == FORMAT_None ? 0 : sizeof(VIDEOINFOHEADER);
    }
    return format.formatSize > kMaxFormatBlock ? kMaxFormatBlock : format.formatSize;
}

void FillBitmapHeader(const VirtualCameraFormat& format, LONG imageSize, BITMAPINFOHEADER* pHeader)
{
    pHeader->biSize = sizeof(BITMAPINFOHEADER);
    pHeader->biWidth = format.width;
    // The sign is kept, since a negative height marks a top-down picture and the format lookup
    // compares it as it stands.
    pHeader->biHeight = format.height;
    pHeader->biPlanes = 1;
    pHeader->biBitCount = format.bitCount;
    // Uncompressed RGB says BI_RGB; the others give their four-character
    // code, which is the first field of their subtype.
    pHeader->biCompression = IsRgbSubtype(format.subtype) ? BI_RGB : format.subtype.Data1;
    pHeader->biSizeImage = static_cast<DWORD>(imageSize);
}

DWORD BitRate(LONG imageSize, REFERENCE_TIME avgTimePerFrame)
{
    // A frame time of zero means no rate is known, and dividing by it must be avoided.
    if (avgTimePerFrame <= 0) {
        return 0;
    }
    // Frame times are in 100 ns units, hence the factor 10000000. RGB24 at 320x240 is 230400
    // bytes, which at 333333 gives 55296055 bits per second. The product needs 64 bits; a rate too
    // large for the DWORD field is capped below.
    const LONGLONG bits = static_cast<LONGLONG>(imageSize) * 8 * 10000000 / avgTimePerFrame;
    return bits > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<DWORD>(bits);
}

} // namespace

// Answers the bytes of one picture, or 0 for sides that are not positive or exceed the limit, and
// for a size that does not fit a LONG.
LONG VirtualCameraImageSize(const VirtualCameraFormat& format)
{
    const LONG width = format.width;
    const LONG rows = format.height < 0 ? -format.height : format.height;
    if (width <= 0 || rows <= 0 || width > kMaxSide || rows > kMaxSide) {
        return 0;
    }
    // NV12: a plane of luma rows padded to 4 bytes, then half as many rows
    // of chroma pairs of the same stride.
    if (format.subtype == MEDIASUBTYPE_NV12) {
        const LONGLONG stride = (width + 3) & ~3;
        // Rounding the chroma rows up covers odd heights. 640x480 gives 640 * (480 + 240) = 460800
        // bytes.
        return static_cast<LONG>(stride * (rows + (rows + 1) / 2));
    }
    // A compressed format without a bit count gets room for 24-bit pixels.
    const LONGLONG bits = format.bitCount ? format.bitCount : 24;
    // Rows are padded to whole 32-bit words: 321 pixels of 24 bits are 963 bytes and take 964.
    const LONGLONG stride = (static_cast<LONGLONG>(width) * bits + 31) / 32 * 4;
    const LONGLONG size = stride * rows;
    return size > 0x7FFFFFFF ? 0 : static_cast<LONG>(size);
}

HRESULT BuildVirtualCameraMediaType(const VirtualCameraFormat& format,
                                    REFERENCE_TIME avgTimePerFrame, REFGUID formattype,
                                    CMediaType* pmt)
{
    if (!pmt) {
        return E_POINTER;
    }
    pmt->InitMediaType();
    const LONG imageSize = VirtualCameraImageSize(format);
    pmt->SetType(&MEDIATYPE_Video);
    pmt->SetSubtype(&format.subtype);
    pmt->SetFormatType(&formattype);
    pmt->SetTemporalCompression(FALSE);
    pmt->SetSampleSize(static_cast<ULONG>(imageSize));
    // Each compressed frame has a length of its own, at most the image size.
    if (format.subtype == MEDIASUBTYPE_MJPG) {
        // Must follow SetSampleSize, which marks the samples as fixed in size; the size set there
        // remains as the upper bound.
        pmt->SetVariableSize();
    }

    // Both header kinds are prepared and the block takes what fits of the
    // one its label names; the rest of a larger block stays zero.
    VIDEOINFOHEADER vih;
    ZeroMemory(&vih, sizeof(vih));
    vih.dwBitRate = BitRate(imageSize, avgTimePerFrame);
    vih.AvgTimePerFrame = avgTimePerFrame;
    FillBitmapHeader(format, imageSize, &vih.bmiHeader);
    VIDEOINFOHEADER2 vih2;
    ZeroMemory(&vih2, sizeof(vih2));
    vih2.dwBitRate = vih.dwBitRate;
    vih2.AvgTimePerFrame = avgTimePerFrame;
    vih2.dwPictAspectRatioX = static_cast<DWORD>(format.width > 0 ? format.width : 0);
    // The aspect fields are unsigned, so a top-down height loses its sign here, unlike in the
    // bitmap header.
    vih2.dwPictAspectRatioY =
        static_cast<DWORD>(format.height < 0 ? -format.height : format.height);
    FillBitmapHeader(format, imageSize, &vih2.bmiHeader);
    const BYTE* pHeader = reinterpret_cast<const BYTE*>(&vih);
    ULONG headerSize = sizeof(vih);
    if (formattype == FORMAT_VideoInfo2) {
        pHeader = reinterpret_cast<const BYTE*>(&vih2);
        headerSize = sizeof(vih2);
    }

    const ULONG blockSize = FormatBlockSize(format, formattype);
    // A type without a block is still a success; VirtualCameraVideoHeader later answers null for
    // it.
    if (blockSize == 0) {
        return S_OK;
    }
    BYTE* pBlock = pmt->AllocFormatBuffer(blockSize);
    if (!pBlock) {
        return E_OUTOFMEMORY;
    }
    ZeroMemory(pBlock, blockSize);
    // The smaller size bounds the copy: a 200-byte block takes the 88 bytes of a VIDEOINFOHEADER
    // and 112 zeros, while a 48-byte block ends just before the bitmap header.
    CopyMemory(pBlock, pHeader, blockSize < headerSize ? blockSize : headerSize);
    return S_OK;
}

// The header returned points into the media type's own block, so it lasts only as long as that
// block. On null the frame time is left untouched. The size checks come before the casts because a
// block may be shorter than its label promises.
const BITMAPINFOHEADER* VirtualCameraVideoHeader(const AM_MEDIA_TYPE& mt,
                                                 REFERENCE_TIME* pAvgTimePerFrame)
{
    if (!mt.pbFormat) {
        return nullptr;
    }
    if (mt.formattype == FORMAT_VideoInfo && mt.cbFormat >= sizeof(VIDEOINFOHEADER)) {
        const VIDEOINFOHEADER* pvih = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
        if (pAvgTimePerFrame) {
            *pAvgTimePerFrame = pvih->AvgTimePerFrame;
        }
        return &pvih->bmiHeader;
    }
    if (mt.formattype == FORMAT_VideoInfo2 && mt.cbFormat >= sizeof(VIDEOINFOHEADER2)) {
        const VIDEOINFOHEADER2* pvih = reinterpret_cast<const VIDEOINFOHEADER2*>(mt.pbFormat);
        if (pAvgTimePerFrame) {
            *pAvgTimePerFrame = pvih->AvgTimePerFrame;
        }
        return &pvih->bmiHeader;
    }
    return nullptr;
}

namespace {

// An untimed camera runs each format at its own rate alone.
bool RunsOwnRateOnly(const VirtualCameraConfig& config, const VirtualCameraFormat& format)
{
    return config.nFrameTimes == VCAM_FRAME_TIMES_UNTIMED && format.avgTimePerFrame > 0;
}

} // namespace

// With rates limited to the format, a YUY2 entry of 666666 runs no faster than 15 fps. An entry
// faster than the camera's own minimum gets that minimum instead.
REFERENCE_TIME VirtualCameraMinFrameInterval(const VirtualCameraConfig& config,
                                             const VirtualCameraFormat& format)
{
    if (RunsOwnRateOnly(config, format) || (config.nFrameRates == VCAM_RATES_UP_TO_FORMAT &&
                                            format.avgTimePerFrame > kVirtualCameraMinFrameInterval)) {
        return format.avgTimePerFrame;
    }
    return kVirtualCameraMinFrameInterval;
}

REFERENCE_TIME VirtualCameraMaxFrameInterval(const VirtualCameraConfig& config,
                                             const VirtualCameraFormat& format)
{
    return RunsOwnRateOnly(config, format) ? format.avgTimePerFrame : kVirtualCameraMaxFrameInterval;
}

REFERENCE_TIME VirtualCameraToldFrameTime(const VirtualCameraConfig& config,
                                          REFERENCE_TIME avgTimePerFrame)
{
    return config.nFrameTimes == VCAM_FRAME_TIMES_UNTIMED ? 0 : avgTimePerFrame;
}

// Answers the position of the first format equal in subtype, signed height, width and bit count,
// or -1. The frame time reported is the one asked for, or the format's own when the type says 0.
int FindVirtualCameraFormat(const VirtualCameraConfig& config, const AM_MEDIA_TYPE& mt,
                            REFERENCE_TIME* pAvgTimePerFrame)
{
    if (mt.majortype != MEDIATYPE_Video) {
        return -1;
    }
    REFERENCE_TIME avgTimePerFrame = 0;
    const BITMAPINFOHEADER* pHeader = VirtualCameraVideoHeader(mt, &avgTimePerFrame);
    if (!pHeader) {
        return -1;
    }
    for (int i = 0; i < config.nFormats; ++i) {
        const VirtualCameraFormat& format = config.aFormats[i];
        if (format.subtype != mt.subtype || format.width != pHeader->biWidth ||
            format.height != pHeader->biHeight || format.bitCount != pHeader->biBitCount) {
            continue;
        }
        if (config.nFrameTimes == VCAM_FRAME_TIMES_UNTIMED) {
            // Zero skips the range check and makes the format's own time the answer, so an untimed
            // camera accepts whatever rate is asked.
            avgTimePerFrame = 0;
        }
        if (avgTimePerFrame != 0 &&
            (avgTimePerFrame < VirtualCameraMinFrameInterval(config, format) ||
             avgTimePerFrame > VirtualCameraMaxFrameInterval(config, format))) {
            // The first matching entry decides: a rate outside its range ends the search. With
            // rates limited to the format, asking 333333 of an entry of 666666 is refused here.
            return -1;
        }
        if (pAvgTimePerFrame) {
            *pAvgTimePerFrame = avgTimePerFrame != 0 ? avgTimePerFrame : format.avgTimePerFrame;
        }
        return i;
    }
    return -1;
}
