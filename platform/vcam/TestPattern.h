// The picture the virtual camera shows: colour bars and a grey scale drawn
// once per format, and on each frame a bar that moves with the frame number
// and the frame number itself in big digits. A frame costs one copy of the
// prepared background and a few small rectangles; an MJPG frame is that
// picture drawn in 24-bit BGR and compressed by the host's JPEG encoder.
#pragma once

#include <memory>

#include "VirtualCameraConfig.h"

class CTestPattern {
public:
    CTestPattern();

    CTestPattern(const CTestPattern&) = delete;
    CTestPattern& operator=(const CTestPattern&) = delete;

    // MJPG frames from the next Prepare on are compressed with this
    // encoder; without one (null) they are a flat grey image.
    void UseJpegEncoder(PFN_VCAM_ENCODE_JPEG pfnEncodeJpeg) { m_pfnEncodeJpeg = pfnEncodeJpeg; }

    // Draws the background for frames of this layout. A subtype without a
    // drawing of its own gets a flat mid-grey image of `imageSize` bytes;
    // for MJPG `imageSize` is the most a compressed frame may take.
    HRESULT Prepare(REFGUID subtype, LONG width, LONG height, LONG imageSize);
    bool IsPreparedFor(REFGUID subtype, LONG width, LONG height, LONG imageSize) const;

    // Scales every level of the background (bars and grey scale) by 2 to
    // the power `nGainShift`, as a longer or shorter exposure gathers more
    // or less light, then shifts it by `nOffset` out of 255, as the
    // camera's brightness does, clipped to 0..255; the moving bar and the
    // frame number keep full black and white, so they still read. New
    // levels take a new Prepare.
    void SetLevels(int nGainShift, int nOffset);
    // Blurs the background's edges as a lens out of focus does: `nDefocus`
    // from 0 (sharp) to 256 (as far out as the focus goes). A new value
    // takes a new Prepare.
    void SetDefocus(int nDefocus);

    // Writes frame number `frame` into `pBuffer` and returns the number of
    // bytes written: the prepared image, cut to `cbBuffer`; or the JPEG
    // image, 0 when it does not fit.
    LONG Draw(ULONG frame, BYTE* pBuffer, LONG cbBuffer);

    // Reads the frame number back from a whole frame of this layout, for
    // receivers that check order and timing; false when the frame shows
    // none (a flat image, a 16-bit RGB one, or a compressed one).
    bool ReadNumber(const BYTE* pImage, ULONG* pFrame) const;

private:
    struct Colour {
        BYTE b;
        BYTE g;
        BYTE r;
    };

    // How the pixels of a subtype sit in memory; YUY2 packs two pixels in
    // one unit of Y U Y V; NV12 has a plane of Y, one byte a pixel, then a
    // plane of U V pairs, one pair for each square of four pixels; the
    // others one pixel per unit.
    enum Packing {
        PACKING_NONE,
        PACKING_RGB24,
        PACKING_RGB32,
        PACKING_RGB565,
        PACKING_YUY2,
        PACKING_NV12
    };
    struct Yuv {
        BYTE y;
        BYTE u;
        BYTE v;
    };
    static Yuv ToYuv(Colour colour);
    Colour Shifted(Colour colour) const;

    void SelectPacking(REFGUID subtype, LONG height);
    void EncodeUnit(Colour colour, BYTE* pUnit) const;
    void FillRect(BYTE* pImage, LONG x, LONG y, LONG width, LONG height, Colour colour) const;
    void FillChroma(BYTE* pImage, LONG left, LONG top, LONG right, LONG bottom,
                    Colour colour) const;
    LONG PictureSize() const;
    void DrawOverlays(BYTE* pImage, ULONG frame) const;
    void DrawBackground(BYTE* pImage) const;
    // `count` regions of equal width across rows `top` to `top + height`.
    void DrawBand(BYTE* pImage, LONG top, LONG height, const Colour* pColours, LONG count) const;
    void DrawNumber(BYTE* pImage, ULONG number) const;
    LONG DigitScale() const;
    bool IsLit(const BYTE* pImage, LONG x, LONG y) const;

    PFN_VCAM_ENCODE_JPEG m_pfnEncodeJpeg;
    std::unique_ptr<BYTE[]> m_pBackground;
    std::unique_ptr<BYTE[]> m_pPicture; // a compressed frame's picture before encoding
    GUID m_subtype;
    LONG m_lWidth;      // pixels
    LONG m_lHeight;     // rows, always positive
    LONG m_lImageSize;  // bytes of one frame; for MJPG the most it may take
    LONG m_lStride;     // bytes of one row (NV12: of each plane), a multiple of 4
    bool m_bTopDown;    // first row in memory is the top of the picture
    bool m_bCompressed; // the picture is BGR, encoded into each frame
    Packing m_ePacking; // PACKING_NONE: a flat grey image
    int m_nUnitPixels;
    int m_nUnitBytes;
    int m_nGainShift;
    int m_nLevelOffset;
    int m_nDefocus;
};
