// The layouts a copy of the newest frame is written in (DSCAPTURE_BGR24 to
// DSCAPTURE_RGBA32, each bottom-up or with DSCAPTURE_TOP_DOWN), and the
// conversion of a frame of BGR24 rows into one of them.
#pragma once

#include "platform.h"
#include "include/dscapture.h"

bool IsKnownLayout(LONG layout);
// 3 or 4.
LONG LayoutPixelBytes(LONG layout);

// Writes `width` pixels of BGR24 at `pSource` into `pDest` in one layout's
// byte order, reading and writing nothing beyond them.
typedef void (*PFN_CONVERT_ROW)(const BYTE* pSource, BYTE* pDest, LONG width);
// One row converter for each byte order, indexed by the layout without
// DSCAPTURE_TOP_DOWN.
struct RowConverters {
    PFN_CONVERT_ROW apfnRows[4];
};
// Byte by byte, for every processor.
const RowConverters& PortableRows();
// With the processor's vector shuffles (SSSE3), or null where it has none.
const RowConverters* VectorRows();

// Writes the picture of `source` (BGR24 rows, in the order its flags say)
// into `pDest` in `layout`, rows `destStride` bytes apart, with the
// fastest converters the processor has, or with `rows`.
void ConvertFrame(const DSCAPTURE_FRAME& source, LONG layout, BYTE* pDest, LONG destStride);
void ConvertFrame(const DSCAPTURE_FRAME& source, LONG layout, BYTE* pDest, LONG destStride,
                  const RowConverters& rows);
