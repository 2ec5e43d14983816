// The picture the virtual camera shows: colour bars and a grey scale drawn
// once per format, and on each frame a bar that moves with the frame number
// and the frame number itself in big digits. A frame costs one copy of the
// prepared background and a few small rectangles.
#pragma once

#include <memory>

#include "platform.h"

class CTestPattern {
public:
    CTestPattern();

    CTestPattern(const CTestPattern&) = delete;
    CTestPattern& operator=(const CTestPattern&) = delete;

    // Draws the background for frames of this layout. A subtype without a
    // drawing of its own gets a flat mid-grey image of `imageSize` bytes.
    HRESULT Prepare(REFGUID subtype, LONG width, LONG height, LONG imageSize);
    bool IsPreparedFor(REFGUID subtype, LONG width, LONG height, LONG imageSize) const;

    // Writes frame number `frame` into `pBuffer` and returns the number of
    // bytes written: the prepared image, cut to `cbBuffer`.
    LONG Draw(ULONG frame, BYTE* pBuffer, LONG cbBuffer) const;

    // Reads the frame number back from a whole frame of this layout, for
    // receivers that check order and timing; false when the frame shows
    // none (a flat image, or a 16-bit one).
    bool ReadNumber(const BYTE* pImage, ULONG* pFrame) const;

private:
    struct Colour {
        BYTE b;
        BYTE g;
        BYTE r;
    };

    // How the pixels of a subtype sit in memory; YUY2 packs two pixels in
    // one unit of Y U Y V, the others one pixel per unit.
    enum Packing { PACKING_NONE, PACKING_RGB24, PACKING_RGB32, PACKING_RGB565, PACKING_YUY2 };

    void SelectPacking(REFGUID subtype, LONG height);
    void EncodeUnit(Colour colour, BYTE* pUnit) const;
    void FillRect(BYTE* pImage, LONG x, LONG y, LONG width, LONG height, Colour colour) const;
    void DrawBackground(BYTE* pImage) const;
    void DrawNumber(BYTE* pImage, ULONG number) const;
    LONG DigitScale() const;
    bool IsLit(const BYTE* pImage, LONG x, LONG y) const;

    std::unique_ptr<BYTE[]> m_pBackground;
    GUID m_subtype;
    LONG m_lWidth;      // pixels
    LONG m_lHeight;     // rows, always positive
    LONG m_lImageSize;  // bytes of one frame
    LONG m_lStride;     // bytes of one row, a multiple of 4
    bool m_bTopDown;    // first row in memory is the top of the picture
    Packing m_ePacking; // PACKING_NONE: a flat grey image
    int m_nUnitPixels;
    int m_nUnitBytes;
};
