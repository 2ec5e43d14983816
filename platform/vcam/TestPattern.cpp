/*
 * Draws numbered test frames in several pixel layouts and reads the number back out of an
 * uncompressed one. Prepare chooses the layout and renders the still part, colour bars over a grey
 * scale, into a cached background. Draw copies that background, adds a moving bar and the frame
 * number, and for JPEG hands the result to the encoder. All drawing goes through FillRect, which
 * hides row order and pixel packing from its callers. A change of levels or focus drops the
 * background, and Draw then yields nothing until Prepare has run again.
 */
#include "TestPattern.h"

#include <new>

namespace {

// Digits 0 to 9, seven rows of five pixels each, the leftmost pixel in bit 4.
const BYTE kDigitRows[10][7] = {
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},
};
const int kDigitColumns = 5;
const int kDigitLines = 7;

// Frames of one sweep of the moving bar across the picture.
const ULONG kSweepFrames = 64;

// The largest picture drawn; bigger formats get a flat image.
const LONG kMaxSide = 8192;

LONG AlignRow(LONG bytes)
{
    // Rounds up to a multiple of four: five RGB24 pixels take 15 bytes and get a row of 16, while
    // 16 stays 16.
    return (bytes + 3) & ~3;
}

// RGB rows run bottom-up unless the height is negative; YUV is always
// top-down, and so is a JPEG image.
bool RowsTopDown(REFGUID subtype, LONG height)
{
    return height < 0 || subtype == MEDIASUBTYPE_YUY2 || subtype == MEDIASUBTYPE_NV12 ||
           subtype == MEDIASUBTYPE_MJPG;
}

} // namespace

CTestPattern::CTestPattern()
    : m_pfnEncodeJpeg(nullptr), m_subtype(GUID_NULL), m_lWidth(0), m_lHeight(0), m_lImageSize(0),
      m_lStride(0), m_bTopDown(false), m_bCompressed(false), m_ePacking(PACKING_NONE),
      m_nUnitPixels(1), m_nUnitBytes(0), m_nGainShift(0), m_nLevelOffset(0), m_nDefocus(0)
{
}

// The ramps are part of the cached background, so a new value discards it; setting the same value
// again costs nothing.
void CTestPattern::SetDefocus(int nDefocus)
{
    if (nDefocus != m_nDefocus) {
        m_nDefocus = nDefocus;
        m_pBackground.reset();
    }
}

// Gain and offset are baked into the background, so a change discards it. The overlays are drawn
// without them, which keeps the frame number pure black and white at any level.
void CTestPattern::SetLevels(int nGainShift, int nOffset)
{
    if (nGainShift != m_nGainShift || nOffset != m_nLevelOffset) {
        m_nGainShift = nGainShift;
        m_nLevelOffset = nOffset;
        m_pBackground.reset();
    }
}

// The gain is a power of two, halving for negative shifts. Clamping comes after the offset, so an
// overdriven level can come back into range: 191 with shift 1 and offset -200 gives 382, then 182.
CTestPattern::Colour CTestPattern::Shifted(Colour colour) const
{
    auto shift = [this](BYTE level) {
        const int scaled = m_nGainShift >= 0 ? level << m_nGainShift : level >> -m_nGainShift;
        const int shifted = scaled + m_nLevelOffset;
        return static_cast<BYTE>(shifted < 0 ? 0 : shifted > 255 ? 255 : shifted);
    };
    return Colour{shift(colour.b), shift(colour.g), shift(colour.r)};
}

// The height is stored without its sign and the row order is compared separately: for RGB, 480 and
// -480 are different formats, for YUY2 they are the same.
bool CTestPattern::IsPreparedFor(REFGUID subtype, LONG width, LONG height, LONG imageSize) const
{
    return m_pBackground && m_subtype == subtype && m_lWidth == width &&
           m_lHeight == (height < 0 ? -height : height) && m_lImageSize == imageSize &&
           m_bTopDown == RowsTopDown(subtype, height);
}

void CTestPattern::SelectPacking(REFGUID subtype, LONG height)
{
    // Start from no packing, so that an unlisted subtype, or MJPG without an encoder, ends up as a
    // flat image.
    m_ePacking = PACKING_NONE;
    m_nUnitPixels = 1;
    m_nUnitBytes = 0;
    m_bCompressed = false;
    m_bTopDown = RowsTopDown(subtype, height);
    if (subtype == MEDIASUBTYPE_MJPG && m_pfnEncodeJpeg) {
        // A JPEG frame is first drawn as RGB24, which the encoder then takes as its input.
        m_ePacking = PACKING_RGB24;
        m_nUnitBytes = 3;
        m_bCompressed = true;
    } else if (subtype == MEDIASUBTYPE_NV12) {
        m_ePacking = PACKING_NV12;
        // Counts the luma plane alone; the chroma plane is sized in PictureSize and written by
        // FillChroma.
        m_nUnitBytes = 1;
    } else if (subtype == MEDIASUBTYPE_RGB24) {
        m_ePacking = PACKING_RGB24;
        m_nUnitBytes = 3;
    } else if (subtype == MEDIASUBTYPE_RGB32) {
        m_ePacking = PACKING_RGB32;
        m_nUnitBytes = 4;
    } else if (subtype == MEDIASUBTYPE_RGB565) {
        m_ePacking = PACKING_RGB565;
        m_nUnitBytes = 2;
    } else if (subtype == MEDIASUBTYPE_YUY2) {
        m_ePacking = PACKING_YUY2;
        // Two neighbouring pixels share one U and one V, so the smallest piece that can be written
        // is four bytes for two pixels.
        m_nUnitPixels = 2;
        m_nUnitBytes = 4;
    }
}

// Bytes of the drawn picture: its rows, and for NV12 the chroma plane's.
LONG CTestPattern::PictureSize() const
{
    // The chroma plane has half as many rows, rounded up: 480 lines make 720 rows, 5 lines make 8.
    const LONGLONG rows = m_ePacking == PACKING_NV12 ? m_lHeight + (m_lHeight + 1) / 2 : m_lHeight;
    const LONGLONG size = static_cast<LONGLONG>(m_lStride) * rows;
    // Zero stands for a size that a LONG cannot hold; Prepare treats it as a picture that cannot
    // be drawn.
    return size > 0x7FFFFFFF ? 0 : static_cast<LONG>(size);
}

HRESULT CTestPattern::Prepare(REFGUID subtype, LONG width, LONG height, LONG imageSize)
{
    if (imageSize < 0) {
        return E_INVALIDARG;
    }
    // The old images go before anything can fail, so running out of memory leaves the pattern
    // unprepared. A negative image size is refused earlier and leaves the previous state as it
    // was.
    m_pBackground.reset();
    m_pPicture.reset();
    const LONG rows = height < 0 ? -height : height;
    m_subtype = subtype;
    m_lWidth = width;
    m_lHeight = rows;
    m_lImageSize = imageSize;
    SelectPacking(subtype, height);
    m_lStride = 0;
    if (m_ePacking != PACKING_NONE && width > 0 && rows > 0 && width <= kMaxSide &&
        rows <= kMaxSide) {
        // Whole units only: a YUY2 row of 5 pixels holds two units, 8 bytes, and the odd last
        // column is not stored.
        m_lStride = AlignRow(width / m_nUnitPixels * m_nUnitBytes);
    }
    // Only a picture that fits the image is drawn; anything else shows grey.
    // A compressed picture has a size of its own.
    const LONG pictureSize = PictureSize();
    if (m_lStride == 0 || pictureSize == 0 || (!m_bCompressed && pictureSize > imageSize)) {
        m_ePacking = PACKING_NONE;
        m_bCompressed = false;
    }
    // For JPEG, imageSize limits the encoded output and says nothing about the size of the raw
    // picture, so the background is sized by the picture itself.
    const LONG backgroundSize = m_bCompressed ? pictureSize : imageSize;
    // At least one byte is allocated, so that even an image of size 0 has a background, which is
    // what marks the pattern as prepared.
    std::unique_ptr<BYTE[]> pImage(new (std::nothrow)
                                       BYTE[backgroundSize > 0 ? backgroundSize : 1]);
    if (m_bCompressed) {
        // A scratch copy for Draw: the overlays must go onto raw pixels before encoding, and the
        // background has to stay free of them.
        m_pPicture.reset(new (std::nothrow) BYTE[backgroundSize]);
    }
    if (!pImage || (m_bCompressed && !m_pPicture)) {
        m_pPicture.reset();
        return E_OUTOFMEMORY;
    }
    // Row padding and any bytes behind the picture keep this value, since drawing touches just the
    // pixels.
    memset(pImage.get(), 0x80, backgroundSize);
    if (m_ePacking != PACKING_NONE) {
        DrawBackground(pImage.get());
    }
    m_pBackground = std::move(pImage);
    return S_OK;
}

// Studio-range BT.601.
CTestPattern::Yuv CTestPattern::ToYuv(Colour colour)
{
    // Widened to int for fixed-point sums in 256ths, where the added 128 rounds. White gives a
    // luma of 16 + (56228 >> 8) = 235 and black gives 16.
    const int r = colour.r;
    const int g = colour.g;
    const int b = colour.b;
    return Yuv{static_cast<BYTE>(16 + ((66 * r + 129 * g + 25 * b + 128) >> 8)),
               static_cast<BYTE>(128 + ((-38 * r - 74 * g + 112 * b + 128) >> 8)),
               static_cast<BYTE>(128 + ((112 * r - 94 * g - 18 * b + 128) >> 8))};
}

// Writes exactly m_nUnitBytes bytes, at most four, and nothing for PACKING_NONE.
void CTestPattern::EncodeUnit(Colour colour, BYTE* pUnit) const
{
    switch (m_ePacking) {
    case PACKING_RGB24:
        pUnit[0] = colour.b;
        pUnit[1] = colour.g;
        pUnit[2] = colour.r;
        break;
    case PACKING_RGB32:
        pUnit[0] = colour.b;
        pUnit[1] = colour.g;
        pUnit[2] = colour.r;
        pUnit[3] = 0xFF;
        break;
    case PACKING_RGB565: {
        // Five bits of red, six of green, five of blue, stored low byte first: red 191 alone packs
        // to 0xB800 and is written as 00 B8.
        const WORD packed =
            static_cast<WORD>(((colour.r >> 3) << 11) | ((colour.g >> 2) << 5) | (colour.b >> 3));
        pUnit[0] = static_cast<BYTE>(packed & 0xFF);
        pUnit[1] = static_cast<BYTE>(packed >> 8);
        break;
    }
    case PACKING_YUY2: {
        // The same colour for both pixels of the unit.
        const Yuv yuv = ToYuv(colour);
        pUnit[0] = yuv.y;
        pUnit[1] = yuv.u;
        pUnit[2] = yuv.y;
        pUnit[3] = yuv.v;
        break;
    }
    case PACKING_NV12:
        // The luma plane's byte; FillChroma writes the other plane.
        pUnit[0] = ToYuv(colour).y;
        break;
    case PACKING_NONE:
        break;
    }
}

// Coordinates count from the top left of the visible picture, whatever the row order in memory.
// Parts outside the picture are clipped, so callers may pass rectangles that overhang or are
// empty.
void CTestPattern::FillRect(BYTE* pImage, LONG x, LONG y, LONG width, LONG height,
                            Colour colour) const
{
    LONG left = x < 0 ? 0 : x;
    LONG top = y < 0 ? 0 : y;
    LONG right = x + width > m_lWidth ? m_lWidth : x + width;
    LONG bottom = y + height > m_lHeight ? m_lHeight : y + height;
    // Whole units only: a YUY2 rectangle widens to even pixel columns.
    left /= m_nUnitPixels;
    // From here left and right count units. In YUY2, x 3 with width 2 covers units 1 and 2, which
    // are pixels 2 to 5.
    right = (right + m_nUnitPixels - 1) / m_nUnitPixels;
    // With an odd YUY2 width the rounding up above could reach one unit past the row; this limit
    // stops it.
    const LONG units = m_lWidth / m_nUnitPixels;
    if (right > units) {
        right = units;
    }
    if (left >= right || top >= bottom) {
        return;
    }
    BYTE unit[4];
    EncodeUnit(colour, unit);
    // The first row unit by unit, every other one a copy of it.
    const size_t offset = static_cast<size_t>(left) * m_nUnitBytes;
    const size_t length = static_cast<size_t>(right - left) * m_nUnitBytes;
    const BYTE* pFirst = nullptr;
    for (LONG row = top; row < bottom; ++row) {
        // Bottom-up images keep the top visible row last in memory.
        const LONG line = m_bTopDown ? row : m_lHeight - 1 - row;
        BYTE* pRow = pImage + static_cast<size_t>(line) * m_lStride + offset;
        if (pFirst) {
            memcpy(pRow, pFirst, length);
            continue;
        }
        for (size_t byte = 0; byte < length; ++byte) {
            pRow[byte] = unit[byte % m_nUnitBytes];
        }
        pFirst = pRow;
    }
    if (m_ePacking == PACKING_NV12) {
        // An NV12 unit is one pixel, so the unit columns passed here are still pixel columns.
        FillChroma(pImage, left, top, right, bottom, colour);
    }
}

// The U V pairs whose square's top left pixel lies in the rectangle.
void CTestPattern::FillChroma(BYTE* pImage, LONG left, LONG top, LONG right, LONG bottom,
                              Colour colour) const
{
    const Yuv yuv = ToYuv(colour);
    BYTE* pPlane = pImage + static_cast<size_t>(m_lStride) * m_lHeight;
    // Rounding both ends up gives each chroma row to one of two adjoining rectangles: rows 3 to 6
    // take chroma rows 2 and 3, whose squares start at rows 4 and 6. An odd width needs one byte
    // more than its luma, which the four-byte row alignment provides.
    for (LONG row = (top + 1) / 2; row < (bottom + 1) / 2; ++row) {
        BYTE* pRow = pPlane + static_cast<size_t>(row) * m_lStride;
        for (LONG pair = (left + 1) / 2; pair < (right + 1) / 2; ++pair) {
            pRow[2 * pair] = yuv.u;
            pRow[2 * pair + 1] = yuv.v;
        }
    }
}

// Colours are listed blue first, so {0, 191, 191} is yellow. Levels are shifted before packing, so
// gain and offset act on RGB values in every layout.
void CTestPattern::DrawBackground(BYTE* pImage) const
{
    // Seven colour bars at three quarters of full level over the upper two
    // thirds, then a grey scale of eight steps from black to white.
    static const Colour kBars[7] = {
        {191, 191, 191}, {0, 191, 191}, {191, 191, 0}, {0, 191, 0},
        {191, 0, 191},   {0, 0, 191},   {191, 0, 0},
    };
    const LONG barsHeight = m_lHeight * 2 / 3;
    Colour aBars[7];
    for (LONG bar = 0; bar < 7; ++bar) {
        aBars[bar] = Shifted(kBars[bar]);
    }
    DrawBand(pImage, 0, barsHeight, aBars, 7);
    Colour aSteps[8];
    for (LONG step = 0; step < 8; ++step) {
        // Integer steps that hit both ends exactly: 0, 36, 72, 109, 145, 182, 218, 255.
        const BYTE level = static_cast<BYTE>(step * 255 / 7);
        aSteps[step] = Shifted(Colour{level, level, level});
    }
    // The grey scale takes whatever height the bars left, so rounding leaves no undrawn line
    // between or below them.
    DrawBand(pImage, barsHeight, m_lHeight - barsHeight, aSteps, 8);
}

// Out of focus, each edge between two regions spreads into a ramp from one
// colour to the other, `m_nDefocus` 256ths of the picture's width across at
// most a sixteenth of it, so that ramps never meet.
void CTestPattern::DrawBand(BYTE* pImage, LONG top, LONG height, const Colour* pColours,
                            LONG count) const
{
    for (LONG n = 0; n < count; ++n) {
        // Each region starts where the one before ends, so no column is missed: at width 640,
        // seven bars start at 0, 91, 182, 274 and so on.
        const LONG left = m_lWidth * n / count;
        const LONG right = m_lWidth * (n + 1) / count;
        FillRect(pImage, left, top, right - left, height, pColours[n]);
    }
    // Half the ramp, hence 512 instead of 256: defocus 16 at width 640 gives a radius of 20 and a
    // ramp of 40 pixels. The cap there is 40 on each side, so ramps on the 80-pixel grey steps
    // touch without overlapping.
    LONG radius = static_cast<LONG>(static_cast<LONGLONG>(m_nDefocus) * m_lWidth / 512);
    if (radius > m_lWidth / 16) {
        radius = m_lWidth / 16;
    }
    if (radius < 1) {
        return;
    }
    auto blend = [](BYTE from, BYTE to, LONG part, LONG whole) {
        return static_cast<BYTE>(from + (static_cast<int>(to) - from) * part / whole);
    };
    for (LONG n = 1; n < count; ++n) {
        const LONG edge = m_lWidth * n / count;
        const Colour& from = pColours[n - 1];
        const Colour& to = pColours[n];
        for (LONG x = edge - radius; x < edge + radius; ++x) {
            // Samples at pixel centres, so the ramp is symmetrical and stops short of both
            // colours: radius 2 gives 1/8, 3/8, 5/8 and 7/8.
            const LONG part = 2 * (x - edge + radius) + 1;
            const LONG whole = 4 * radius;
            FillRect(pImage, x, top, 1, height,
                     Colour{blend(from.b, to.b, part, whole), blend(from.g, to.g, part, whole),
                            blend(from.r, to.r, part, whole)});
        }
    }
}

// Big enough to read in a small snapshot, small enough for ten digits.
LONG CTestPattern::DigitScale() const
{
    // At 640 by 480 the height allows 12 and the width 10, so the scale is 10. Ten digits then
    // need 62 * 10 = 620 pixels, which fit.
    const LONG scale = m_lHeight / 40 < m_lWidth / 64 ? m_lHeight / 40 : m_lWidth / 64;
    return scale < 1 ? 1 : scale;
}

// A digit's cell is white or black; the first byte of a unit (blue, or
// luma for YUY2) tells which.
bool CTestPattern::IsLit(const BYTE* pImage, LONG x, LONG y) const
{
    const LONG line = m_bTopDown ? y : m_lHeight - 1 - y;
    // White and black are 235 and 16 in luma, 255 and 0 in RGB, so the middle value separates them
    // with room for small changes.
    return pImage[static_cast<size_t>(line) * m_lStride +
                  static_cast<size_t>(x / m_nUnitPixels) * m_nUnitBytes] >= 128;
}

// The reverse of DrawNumber, and it must use the same scale, margins and cell width. The image has
// to be a whole picture in the prepared format, as its size cannot be checked here. On failure
// *pFrame is left alone.
bool CTestPattern::ReadNumber(const BYTE* pImage, ULONG* pFrame) const
{
    // The first byte of an RGB565 pixel mixes blue with part of green, and a JPEG buffer holds no
    // pixels to sample.
    if (!m_pBackground || !pImage || m_ePacking == PACKING_NONE || m_ePacking == PACKING_RGB565 ||
        m_bCompressed) {
        return false;
    }
    const LONG scale = DigitScale();
    const LONG cell = (kDigitColumns + 1) * scale;
    ULONG number = 0;
    int count = 0;
    for (; count < 10; ++count) {
        const LONG left = 2 * scale + count * cell;
        if (left + kDigitColumns * scale > m_lWidth) {
            break;
        }
        BYTE rows[kDigitLines] = {};
        for (int line = 0; line < kDigitLines; ++line) {
            for (int column = 0; column < kDigitColumns; ++column) {
                // Samples the middle of each scaled pixel, away from edges that may have blurred.
                if (IsLit(pImage, left + column * scale + scale / 2,
                          (line + 1) * scale + scale / 2)) {
                    rows[line] |= static_cast<BYTE>(0x10 >> column);
                }
            }
        }
        int digit = 0;
        while (digit < 10 && memcmp(rows, kDigitRows[digit], kDigitLines) != 0) {
            ++digit;
        }
        // Past the last digit lies the picture, which reads as no digit.
        if (digit == 10) {
            break;
        }
        number = number * 10 + static_cast<ULONG>(digit);
    }
    if (count == 0) {
        return false;
    }
    *pFrame = number;
    return true;
}

void CTestPattern::DrawNumber(BYTE* pImage, ULONG number) const
{
    // Digits come out last first, so 120 is stored as 0, 2, 1 and drawn from the end. Ten places
    // hold any 32-bit number, and the do loop gives 0 its one digit.
    char digits[10];
    int count = 0;
    do {
        digits[count++] = static_cast<char>(number % 10);
        number /= 10;
    } while (number != 0 && count < 10);

    const LONG scale = DigitScale();
    const LONG cell = (kDigitColumns + 1) * scale;
    const Colour black{0, 0, 0};
    const Colour white{255, 255, 255};
    // A black panel under the digits keeps them readable over any background. One digit at scale
    // 10 gets a panel 80 wide and 90 high.
    FillRect(pImage, 0, 0, count * cell + 2 * scale, (kDigitLines + 2) * scale, black);
    for (int position = 0; position < count; ++position) {
        const BYTE* pRows = kDigitRows[static_cast<int>(digits[count - 1 - position])];
        const LONG left = 2 * scale + position * cell;
        for (int line = 0; line < kDigitLines; ++line) {
            for (int column = 0; column < kDigitColumns; ++column) {
                if (pRows[line] & (0x10 >> column)) {
                    FillRect(pImage, left + column * scale, (line + 1) * scale, scale, scale,
                             white);
                }
            }
        }
    }
}

void CTestPattern::DrawOverlays(BYTE* pImage, ULONG frame) const
{
    LONG barWidth = m_lWidth / 40;
    if (barWidth < 2) {
        barWidth = 2;
    }
    const LONG travel = m_lWidth > barWidth ? m_lWidth - barWidth : 0;
    // Dividing by one less than the sweep lets its last frame reach the right edge: at width 640
    // the bar is 16 wide, frame 0 puts it at 0, frame 63 at 624, and frame 64 starts again at 0.
    const LONG x = static_cast<LONG>(static_cast<LONGLONG>(frame % kSweepFrames) * travel /
                                     (kSweepFrames - 1));
    FillRect(pImage, x, 0, barWidth, m_lHeight, Colour{0, 0, 0});
    // A white core with black sides shows up on light and dark regions alike.
    FillRect(pImage, x + barWidth / 4, 0, barWidth / 2, m_lHeight, Colour{255, 255, 255});
    // Drawn last, so that the bar never covers the digits as it passes the corner.
    DrawNumber(pImage, frame);
}

// Returns the number of bytes put into the buffer, or 0 if there is no background or no usable
// buffer.
LONG CTestPattern::Draw(ULONG frame, BYTE* pBuffer, LONG cbBuffer)
{
    if (!m_pBackground || !pBuffer || cbBuffer <= 0) {
        return 0;
    }
    if (m_bCompressed) {
        const LONG pictureSize = PictureSize();
        // A fresh copy for each frame wipes out the bar and number of the one before.
        memcpy(m_pPicture.get(), m_pBackground.get(), pictureSize);
        DrawOverlays(m_pPicture.get(), frame);
        return m_pfnEncodeJpeg(m_pPicture.get(), m_lWidth, m_lHeight, m_lStride, pBuffer,
                               cbBuffer < m_lImageSize ? cbBuffer : m_lImageSize);
    }
    const LONG length = cbBuffer < m_lImageSize ? cbBuffer : m_lImageSize;
    memcpy(pBuffer, m_pBackground.get(), length);
    // The overlays need the whole picture in the buffer.
    if (m_ePacking == PACKING_NONE || length < m_lImageSize) {
        return length;
    }
    DrawOverlays(pBuffer, frame);
    return length;
}
