#include "TestMediaTypes.h"

AM_MEDIA_TYPE MakeVideoType(REFGUID subtype, LONG width, LONG height, WORD bitCount,
                            REFERENCE_TIME avgTimePerFrame)
{
    AM_MEDIA_TYPE mt;
    ZeroMemory(&mt, sizeof(mt));
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = subtype;
    mt.bFixedSizeSamples = TRUE;
    // A negative height marks a top-down picture, so the size uses its absolute value while
    // biHeight keeps the sign.
    const LONG rows = height < 0 ? -height : height;
    // Rounds each row up to whole 32-bit units: 5 pixels of 24 bits give (120 + 31) / 32 * 4 = 16
    // bytes, not 15.
    mt.lSampleSize = static_cast<ULONG>((width * bitCount + 31) / 32 * 4 * rows);
    mt.formattype = FORMAT_VideoInfo;
    mt.cbFormat = sizeof(VIDEOINFOHEADER);
    mt.pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(sizeof(VIDEOINFOHEADER)));
    VIDEOINFOHEADER* pVih = reinterpret_cast<VIDEOINFOHEADER*>(mt.pbFormat);
    ZeroMemory(pVih, sizeof(*pVih));
    pVih->AvgTimePerFrame = avgTimePerFrame;
    pVih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    pVih->bmiHeader.biWidth = width;
    pVih->bmiHeader.biHeight = height;
    pVih->bmiHeader.biPlanes = 1;
    pVih->bmiHeader.biBitCount = bitCount;
    pVih->bmiHeader.biSizeImage = mt.lSampleSize;
    return mt;
}

AM_MEDIA_TYPE MakeVideoType(std::vector<BYTE>& format, const GUID& subtype, LONG width,
                            LONG height, const GUID& formatType)
{
    AM_MEDIA_TYPE mt = MakeVideoType(subtype, width, height, 24);
    // The block is copied before it is freed, and pbFormat then points into the vector, so
    // FreeTestMediaType must not be called on this type.
    format.assign(mt.pbFormat, mt.pbFormat + mt.cbFormat);
    CoTaskMemFree(mt.pbFormat);
    mt.pbFormat = format.data();
    mt.formattype = formatType;
    return mt;
}

AM_MEDIA_TYPE MakeYuvType(REFGUID subtype, LONG width, LONG height,
                          REFERENCE_TIME avgTimePerFrame)
{
    const bool bNv12 = subtype == MEDIASUBTYPE_NV12;
    AM_MEDIA_TYPE mt = MakeVideoType(subtype, width, height, bNv12 ? 12 : 16, avgTimePerFrame);
    VIDEOINFOHEADER* pInfo = reinterpret_cast<VIDEOINFOHEADER*>(mt.pbFormat);
    pInfo->bmiHeader.biCompression = subtype.Data1;
    // NV12: the luma rows, then chroma rows of the same stride below them.
    const LONG rows = height < 0 ? -height : height;
    const LONG size = bNv12 ? AlignRow(width) * rows * 3 / 2 : AlignRow(width * 2) * rows;
    pInfo->bmiHeader.biSizeImage = static_cast<DWORD>(size);
    mt.lSampleSize = static_cast<ULONG>(size);
    return mt;
}

AM_MEDIA_TYPE MakeBareType(REFGUID majortype, REFGUID subtype)
{
    AM_MEDIA_TYPE mt;
    ZeroMemory(&mt, sizeof(mt));
    mt.majortype = majortype;
    mt.subtype = subtype;
    mt.formattype = FORMAT_None;
    mt.lSampleSize = 1024;
    return mt;
}

void CopyTestMediaType(AM_MEDIA_TYPE* pTarget, const AM_MEDIA_TYPE& source)
{
    *pTarget = source;
    // The assignment copied the pointer without a reference of its own, and FreeTestMediaType
    // would release it.
    pTarget->pUnk = nullptr;
    if (source.cbFormat && source.pbFormat) {
        pTarget->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(source.cbFormat));
        memcpy(pTarget->pbFormat, source.pbFormat, source.cbFormat);
    } else {
        pTarget->cbFormat = 0;
        pTarget->pbFormat = nullptr;
    }
}

void FreeTestMediaType(AM_MEDIA_TYPE* pmt)
{
    if (pmt->pbFormat) {
        CoTaskMemFree(pmt->pbFormat);
    }
    if (pmt->pUnk) {
        pmt->pUnk->Release();
    }
    // Zeroed, so a second call on the same type finds nothing to free.
    ZeroMemory(pmt, sizeof(*pmt));
}

AM_MEDIA_TYPE* NewTestMediaType(const AM_MEDIA_TYPE& source)
{
    AM_MEDIA_TYPE* pmt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    CopyTestMediaType(pmt, source);
    return pmt;
}

void DeleteTestMediaType(AM_MEDIA_TYPE* pmt)
{
    if (pmt) {
        FreeTestMediaType(pmt);
        CoTaskMemFree(pmt);
    }
}

LONG VideoWidth(const AM_MEDIA_TYPE& mt)
{
    if (mt.formattype != FORMAT_VideoInfo || !mt.pbFormat || mt.cbFormat < sizeof(VIDEOINFOHEADER)) {
        return 0;
    }
    return reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader.biWidth;
}
