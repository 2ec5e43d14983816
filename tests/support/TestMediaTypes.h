// Media types for test pins: built, copied and freed the way the platform
// hands them out (task memory for the format block).
#pragma once

#include <vector>

#include "simdshow.h"

// `bytes` rounded up to a multiple of 4, as bitmap rows are laid out.
inline LONG AlignRow(LONG bytes)
{
    return (bytes + 3) & ~3;
}

// A video type with a VIDEOINFOHEADER block, its image size that of rows
// padded to 4 bytes; the caller frees it with FreeTestMediaType.
AM_MEDIA_TYPE MakeVideoType(REFGUID subtype, LONG width, LONG height, WORD bitCount,
                            REFERENCE_TIME avgTimePerFrame = 333333);
// The same as a 24-bit type whose block lives in `format`, which must
// outlive the type, and is named `formatType`; nothing to free.
AM_MEDIA_TYPE MakeVideoType(std::vector<BYTE>& format, const GUID& subtype, LONG width,
                            LONG height, const GUID& formatType = FORMAT_VideoInfo);
// A YUY2 or NV12 video type as a camera offers it: the four-character code
// in biCompression and the image size of its layout; freed as above.
AM_MEDIA_TYPE MakeYuvType(REFGUID subtype, LONG width, LONG height,
                          REFERENCE_TIME avgTimePerFrame = 333333);
// A type of another major type without a format block.
AM_MEDIA_TYPE MakeBareType(REFGUID majortype, REFGUID subtype);

void CopyTestMediaType(AM_MEDIA_TYPE* pTarget, const AM_MEDIA_TYPE& source);
void FreeTestMediaType(AM_MEDIA_TYPE* pmt);
// A copy in task memory, as IEnumMediaTypes::Next hands one out.
AM_MEDIA_TYPE* NewTestMediaType(const AM_MEDIA_TYPE& source);
void DeleteTestMediaType(AM_MEDIA_TYPE* pmt);

// The width of a VIDEOINFOHEADER type, or 0.
LONG VideoWidth(const AM_MEDIA_TYPE& mt);
