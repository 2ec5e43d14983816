#include "YuvVideoFormat.h"

namespace {

// The largest side taken: keeps every size of a frame within a LONG.
const LONG kMaxSide = 16384;

// Rows of a DIB and of the uncompressed YUV formats are padded to 4 bytes.
LONG AlignRow(LONG bytes)
{
    return (bytes + 3) & ~3;
}

const VIDEOINFOHEADER* VideoInfo(const AM_MEDIA_TYPE& mt)
{
    if (mt.majortype != MEDIATYPE_Video || mt.formattype != FORMAT_VideoInfo ||
        mt.cbFormat < sizeof(VIDEOINFOHEADER) || !mt.pbFormat) {
        return nullptr;
    }
    return reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
}

} // namespace

bool ReadYuvFrameLayout(const AM_MEDIA_TYPE& mt, YuvFrameLayout* pLayout)
{
    const VIDEOINFOHEADER* pInfo = VideoInfo(mt);
    if (!pInfo) {
        return false;
    }
    const BITMAPINFOHEADER& header = pInfo->bmiHeader;
    const bool bYuy2 = mt.subtype == MEDIASUBTYPE_YUY2;
    const bool bNv12 = mt.subtype == MEDIASUBTYPE_NV12;
    if (!bYuy2 && !bNv12) {
        return false;
    }
    // The four-character code is the first field of its subtype's GUID.
    if (header.biCompression != mt.subtype.Data1 || header.biBitCount != (bYuy2 ? 16 : 12)) {
        return false;
    }
    const LONG width = header.biWidth;
    const LONG rows = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    // YUY2 shares chroma between two pixels of a row, NV12 between two by
    // two pixels.
    if (width <= 0 || rows <= 0 || width > kMaxSide || rows > kMaxSide || width % 2 != 0 ||
        (bNv12 && rows % 2 != 0)) {
        return false;
    }
    pLayout->subtype = mt.subtype;
    pLayout->lWidth = width;
    pLayout->lHeight = rows;
    if (bYuy2) {
        pLayout->lStride = AlignRow(width * 2);
        pLayout->lImageSize = pLayout->lStride * rows;
    } else {
        // The chroma plane right after the luma plane, half as many rows
        // of the same stride ("Recommended 8-Bit YUV Formats for Video
        // Rendering": NV12), each row padded to 4 bytes as the virtual
        // camera lays them out.
        pLayout->lStride = AlignRow(width);
        pLayout->lImageSize = pLayout->lStride * rows / 2 * 3;
    }
    pLayout->tAvgTimePerFrame = pInfo->AvgTimePerFrame;
    return true;
}

bool ReadRgbFrameLayout(const AM_MEDIA_TYPE& mt, RgbFrameLayout* pLayout)
{
    const VIDEOINFOHEADER* pInfo = VideoInfo(mt);
    if (!pInfo) {
        return false;
    }
    const BITMAPINFOHEADER& header = pInfo->bmiHeader;
    WORD bitCount = 0;
    if (mt.subtype == MEDIASUBTYPE_RGB24) {
        bitCount = 24;
    } else if (mt.subtype == MEDIASUBTYPE_RGB32) {
        bitCount = 32;
    } else {
        return false;
    }
    if (header.biCompression != BI_RGB || header.biBitCount != bitCount) {
        return false;
    }
    // Bottom-up only: a negative height would ask for top-down rows.
    if (header.biWidth <= 0 || header.biHeight <= 0 || header.biWidth > kMaxSide ||
        header.biHeight > kMaxSide) {
        return false;
    }
    pLayout->wBitCount = bitCount;
    pLayout->lWidth = header.biWidth;
    pLayout->lHeight = header.biHeight;
    pLayout->lStride = AlignRow(header.biWidth * (bitCount / 8));
    pLayout->lImageSize = pLayout->lStride * header.biHeight;
    if (header.biSizeImage != 0 && header.biSizeImage < static_cast<DWORD>(pLayout->lImageSize)) {
        return false;
    }
    return true;
}

HRESULT BuildRgbMediaType(const VideoPicture& input, REFGUID subtype, CMediaType* pmt)
{
    const WORD bitCount = subtype == MEDIASUBTYPE_RGB32 ? 32 : 24;
    if (subtype != MEDIASUBTYPE_RGB24 && subtype != MEDIASUBTYPE_RGB32) {
        return E_INVALIDARG;
    }
    pmt->InitMediaType();
    VIDEOINFOHEADER* pInfo =
        reinterpret_cast<VIDEOINFOHEADER*>(pmt->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    if (!pInfo) {
        return E_OUTOFMEMORY;
    }
    ZeroMemory(pInfo, sizeof(*pInfo));
    const LONG stride = AlignRow(input.lWidth * (bitCount / 8));
    const LONG imageSize = stride * input.lHeight;
    pInfo->AvgTimePerFrame = input.tAvgTimePerFrame;
    if (input.tAvgTimePerFrame > 0) {
        const LONGLONG bits = static_cast<LONGLONG>(imageSize) * 8 * 10000000 /
                              input.tAvgTimePerFrame;
        pInfo->dwBitRate = bits > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<DWORD>(bits);
    }
    BITMAPINFOHEADER& header = pInfo->bmiHeader;
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = input.lWidth;
    header.biHeight = input.lHeight;
    header.biPlanes = 1;
    header.biBitCount = bitCount;
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<DWORD>(imageSize);
    pmt->SetType(&MEDIATYPE_Video);
    pmt->SetSubtype(&subtype);
    pmt->SetFormatType(&FORMAT_VideoInfo);
    pmt->SetTemporalCompression(FALSE);
    pmt->SetSampleSize(static_cast<ULONG>(imageSize));
    return S_OK;
}
