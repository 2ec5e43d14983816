// Layout conversion of a frame, and the portable row converters.
#include "channel/PixelLayouts.h"

#include <cstring>

namespace {

// Rewrites a picture of BGR24 rows in one of four pixel byte orders, turning it over where source
// and destination run in opposite directions. The layout's low two bits, kept by this mask, pick
// the row converter; the DSCAPTURE_TOP_DOWN bit decides only the order in which source rows are
// read. Converters handle one row and know nothing of strides, which ConvertFrame applies between
// rows.
const LONG kOrderMask = 0x3;

void CopyBgr24(const BYTE* pSource, BYTE* pDest, LONG width)
{
    memcpy(pDest, pSource, size_t(width) * 3);
}

void SwapToRgb24(const BYTE* pSource, BYTE* pDest, LONG width)
{
    for (LONG x = 0; x < width; x++, pSource += 3, pDest += 3) {
        pDest[0] = pSource[2];
        pDest[1] = pSource[1];
        pDest[2] = pSource[0];
    }
}

void WidenToBgra32(const BYTE* pSource, BYTE* pDest, LONG width)
{
    for (LONG x = 0; x < width; x++, pSource += 3, pDest += 4) {
        pDest[0] = pSource[0];
        pDest[1] = pSource[1];
        pDest[2] = pSource[2];
        pDest[3] = 0xFF;
    }
}

void WidenToRgba32(const BYTE* pSource, BYTE* pDest, LONG width)
{
    for (LONG x = 0; x < width; x++, pSource += 3, pDest += 4) {
        pDest[0] = pSource[2];
        pDest[1] = pSource[1];
        pDest[2] = pSource[0];
        pDest[3] = 0xFF;
    }
}

// The order must follow the values DSCAPTURE_BGR24 (0) to DSCAPTURE_RGBA32 (3), which index it.
const RowConverters kPortableRows = {{CopyBgr24, SwapToRgb24, WidenToBgra32, WidenToRgba32}};

const RowConverters& BestRows()
{
    const RowConverters* pRows = VectorRows();
    return pRows ? *pRows : kPortableRows;
}

} // namespace

bool IsKnownLayout(LONG layout)
{
    // 0x103 passes, as top-down RGBA32; 0x4 and 0x200 leave a bit over and fail.
    return (layout & ~(kOrderMask | DSCAPTURE_TOP_DOWN)) == 0;
}

LONG LayoutPixelBytes(LONG layout)
{
    const LONG order = layout & kOrderMask;
    return order == DSCAPTURE_BGRA32 || order == DSCAPTURE_RGBA32 ? 4 : 3;
}

const RowConverters& PortableRows()
{
    return kPortableRows;
}

void ConvertFrame(const DSCAPTURE_FRAME& source, LONG layout, BYTE* pDest, LONG destStride)
{
    ConvertFrame(source, layout, pDest, destStride, BestRows());
}

void ConvertFrame(const DSCAPTURE_FRAME& source, LONG layout, BYTE* pDest, LONG destStride,
                  const RowConverters& rows)
{
    // The mask keeps the index within 0 to 3 even for a layout nobody checked.
    const PFN_CONVERT_ROW pfnRow = rows.apfnRows[layout & kOrderMask];
    const bool bSourceTopDown = (source.flags & DSCAPTURE_FRAME_TOP_DOWN) != 0;
    const bool bDestTopDown = (layout & DSCAPTURE_TOP_DOWN) != 0;
    // Rows in the other order are read from the last one up.
    const BYTE* pRow = source.pixels;
    ptrdiff_t step = source.stride;
    // With no rows, height - 1 would move the pointer to before the picture. At 480 rows of 1920
    // bytes, reading starts at byte 479 * 1920 = 919680 and steps by -1920.
    if (bSourceTopDown != bDestTopDown && source.height > 0) {
        pRow += ptrdiff_t(source.stride) * (source.height - 1);
        step = -step;
    }
    for (LONG y = 0; y < source.height; y++, pRow += step, pDest += destStride) {
        pfnRow(pRow, pDest, source.width);
    }
}
