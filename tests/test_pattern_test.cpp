// The virtual camera's test pattern on its own: colour bars, the moving bar
// and the frame number, bottom-up and top-down rows, the frame number read
// back from the picture, every other subtype filling its whole image, NV12's
// planes and MJPG frames as JPEG images of the picture. No camera, graph or
// device is involved: the pattern draws into the test's own buffers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "HResultCheck.h"
#include "JpegCheck.h"
#include "JpegEncoder.h"
#include "vcam/TestPattern.h"

namespace {

struct Pixel {
    BYTE b;
    BYTE g;
    BYTE r;
};

// The pixel at (x, y) from the top of a bottom-up 24-bit frame.
Pixel At(const std::vector<BYTE>& frame, LONG width, LONG height, LONG x, LONG y)
{
    const LONG stride = (width * 3 + 3) & ~3;
    const BYTE* p = &frame[static_cast<size_t>(height - 1 - y) * stride + x * 3];
    return Pixel{p[0], p[1], p[2]};
}

TEST(TestPatternTest, ShowsColourBarsAMovingBarAndTheFrameNumber)
{
    CTestPattern pattern;
    const LONG width = 320;
    const LONG height = 240;
    ASSERT_HR(S_OK, pattern.Prepare(MEDIASUBTYPE_RGB24, width, height, 230400));
    EXPECT_TRUE(pattern.IsPreparedFor(MEDIASUBTYPE_RGB24, width, height, 230400));
    EXPECT_FALSE(pattern.IsPreparedFor(MEDIASUBTYPE_RGB24, width, -height, 230400));
    std::vector<BYTE> frame0(230400);
    std::vector<BYTE> frame1(230400);
    std::vector<BYTE> frame8(230400);
    ASSERT_EQ(230400, pattern.Draw(0, frame0.data(), 230400));
    ASSERT_EQ(230400, pattern.Draw(1, frame1.data(), 230400));
    ASSERT_EQ(230400, pattern.Draw(8, frame8.data(), 230400));

    // Bars at three quarters: white first, blue last, in the upper part.
    const Pixel white = At(frame0, width, height, width / 14, height / 2);
    EXPECT_TRUE(white.r == 191 && white.g == 191 && white.b == 191);
    const Pixel blue = At(frame0, width, height, width * 13 / 14, height / 2);
    EXPECT_TRUE(blue.r == 0 && blue.g == 0 && blue.b == 191);
    // A grey scale along the bottom, black at the left and white at the right.
    const Pixel black = At(frame0, width, height, 20, height - 2);
    EXPECT_TRUE(black.r == 0 && black.g == 0 && black.b == 0);
    const Pixel full = At(frame0, width, height, width - 2, height - 2);
    EXPECT_TRUE(full.r == 255 && full.g == 255 && full.b == 255);
    // The counter sits in a black box at the top left.
    const Pixel box = At(frame0, width, height, 1, 1);
    EXPECT_TRUE(box.r == 0 && box.g == 0 && box.b == 0);

    // Frames differ from each other: the bar moves and the digits change.
    EXPECT_NE(frame0, frame1);
    EXPECT_NE(frame0, frame8);
    // The bar starts at the left edge, black with a white core, and moves
    // right: by frame 32 it is in the middle and the edge shows the bars.
    const Pixel edge0 = At(frame0, width, height, 0, height / 2);
    const Pixel core0 = At(frame0, width, height, 3, height / 2);
    EXPECT_TRUE(edge0.r == 0 && edge0.g == 0 && edge0.b == 0);
    EXPECT_TRUE(core0.r == 255 && core0.g == 255 && core0.b == 255);
    std::vector<BYTE> frame32(230400);
    ASSERT_EQ(230400, pattern.Draw(32, frame32.data(), 230400));
    EXPECT_EQ(191, At(frame32, width, height, 0, height / 2).r);
    EXPECT_EQ(0, At(frame32, width, height, width / 2 - 2, height / 2).g);

    // A buffer too small gets what fits, never more.
    std::vector<BYTE> small(1000, 0xAB);
    EXPECT_EQ(1000, pattern.Draw(3, small.data(), 1000));
    EXPECT_EQ(0, pattern.Draw(3, nullptr, 1000));
}

TEST(TestPatternTest, TopDownFramesStartWithTheTopRow)
{
    CTestPattern bottomUp;
    CTestPattern topDown;
    ASSERT_HR(S_OK, bottomUp.Prepare(MEDIASUBTYPE_RGB24, 320, 240, 230400));
    ASSERT_HR(S_OK, topDown.Prepare(MEDIASUBTYPE_RGB24, 320, -240, 230400));
    std::vector<BYTE> up(230400);
    std::vector<BYTE> down(230400);
    bottomUp.Draw(5, up.data(), 230400);
    topDown.Draw(5, down.data(), 230400);
    for (LONG row = 0; row < 240; ++row) {
        ASSERT_EQ(0, memcmp(&up[row * 960], &down[(239 - row) * 960], 960)) << "row " << row;
    }
}

TEST(TestPatternTest, TheFrameNumberReadsBackFromThePicture)
{
    struct LayoutCase {
        GUID subtype;
        LONG width;
        LONG height;
        LONG imageSize;
    };
    const LayoutCase layouts[] = {{MEDIASUBTYPE_RGB24, 320, 240, 230400},
                                  {MEDIASUBTYPE_RGB24, 640, -480, 921600},
                                  {MEDIASUBTYPE_RGB24, 160, 120, 57600},
                                  {MEDIASUBTYPE_RGB32, 320, 240, 307200},
                                  {MEDIASUBTYPE_YUY2, 320, 240, 153600},
                                  {MEDIASUBTYPE_NV12, 320, 240, 115200},
                                  {MEDIASUBTYPE_NV12, 160, 120, 28800}};
    const ULONG numbers[] = {0, 7, 10, 31, 64, 999, 123456789, 4294967295u};
    for (const LayoutCase& layout : layouts) {
        CTestPattern pattern;
        ASSERT_HR(S_OK, pattern.Prepare(layout.subtype, layout.width, layout.height,
                                        layout.imageSize));
        std::vector<BYTE> frame(size_t(layout.imageSize));
        for (ULONG number : numbers) {
            pattern.Draw(number, frame.data(), layout.imageSize);
            ULONG read = 1;
            EXPECT_TRUE(pattern.ReadNumber(frame.data(), &read)) << layout.width << " " << number;
            EXPECT_EQ(number, read) << layout.width;
        }
    }
    // A picture without the counter has no number to read.
    CTestPattern pattern;
    ASSERT_HR(S_OK, pattern.Prepare(MEDIASUBTYPE_RGB24, 320, 240, 230400));
    std::vector<BYTE> grey(230400, 0x80);
    ULONG read = 0;
    EXPECT_FALSE(pattern.ReadNumber(grey.data(), &read));
    std::vector<BYTE> black(230400, 0);
    EXPECT_FALSE(pattern.ReadNumber(black.data(), &read));
}

TEST(TestPatternTest, OtherSubtypesFillTheirWholeImage)
{
    struct SubtypeCase {
        GUID subtype;
        LONG imageSize;
    };
    for (const SubtypeCase& test : {SubtypeCase{MEDIASUBTYPE_YUY2, 153600},
                                    SubtypeCase{MEDIASUBTYPE_RGB32, 307200},
                                    SubtypeCase{MEDIASUBTYPE_RGB565, 153600},
                                    SubtypeCase{MEDIASUBTYPE_MJPG, 230400}}) {
        CTestPattern pattern;
        ASSERT_HR(S_OK, pattern.Prepare(test.subtype, 320, 240, test.imageSize));
        std::vector<BYTE> frame(test.imageSize + 16, 0xEE);
        EXPECT_EQ(test.imageSize, pattern.Draw(7, frame.data(), test.imageSize + 16));
        EXPECT_EQ(0xEE, frame[test.imageSize]);
        if (test.subtype == MEDIASUBTYPE_YUY2) {
            // Luma in the studio range everywhere.
            for (LONG i = 0; i < test.imageSize; i += 2) {
                ASSERT_TRUE(frame[i] >= 16 && frame[i] <= 235) << "byte " << i;
            }
        }
        // Without a JPEG encoder an MJPG frame is flat grey.
        if (test.subtype == MEDIASUBTYPE_MJPG) {
            EXPECT_EQ(0x80, frame[0]);
            EXPECT_EQ(0x80, frame[test.imageSize - 1]);
        }
    }
    // A 350-pixel row with its padding, and a picture too big for its image.
    CTestPattern padded;
    ASSERT_HR(S_OK, padded.Prepare(MEDIASUBTYPE_RGB24, 350, 10, 1052 * 10));
    CTestPattern mismatched;
    ASSERT_HR(S_OK, mismatched.Prepare(MEDIASUBTYPE_RGB24, 320, 240, 1000));
    std::vector<BYTE> frame(1052 * 10);
    EXPECT_EQ(1052 * 10, padded.Draw(0, frame.data(), 1052 * 10));
    EXPECT_EQ(1000, mismatched.Draw(0, frame.data(), 1052 * 10));
    EXPECT_EQ(0x80, frame[0]);
    CTestPattern empty;
    EXPECT_HR(E_INVALIDARG, empty.Prepare(MEDIASUBTYPE_RGB24, 320, 240, -1));
    EXPECT_EQ(0, empty.Draw(0, frame.data(), 100));
}

TEST(TestPatternTest, Nv12HasALumaPlaneThenInterleavedChroma)
{
    const LONG width = 320;
    const LONG height = 240;
    CTestPattern pattern;
    ASSERT_HR(S_OK, pattern.Prepare(MEDIASUBTYPE_NV12, width, height, width * height * 3 / 2));
    std::vector<BYTE> frame(size_t(width * height * 3 / 2) + 16, 0xEE);
    ASSERT_EQ(width * height * 3 / 2, pattern.Draw(40, frame.data(), LONG(frame.size())));
    EXPECT_EQ(0xEE, frame[size_t(width * height * 3 / 2)]);
    // Top-down: the first bar (grey at 191) on the left, the blue one on the
    // right, the grey scale's white at the bottom right; studio-range
    // BT.601 throughout.
    const BYTE* pChroma = frame.data() + width * height;
    auto luma = [&](LONG x, LONG y) { return frame[size_t(y * width + x)]; };
    auto chroma = [&](LONG x, LONG y) {
        return std::pair<BYTE, BYTE>(pChroma[(y / 2) * width + (x / 2) * 2],
                                     pChroma[(y / 2) * width + (x / 2) * 2 + 1]);
    };
    EXPECT_EQ(180, luma(width / 14, height / 2));
    EXPECT_EQ(std::make_pair(BYTE(128), BYTE(128)), chroma(width / 14, height / 2));
    EXPECT_EQ(35, luma(width * 13 / 14, height / 2));
    EXPECT_EQ(std::make_pair(BYTE(212), BYTE(115)), chroma(width * 13 / 14, height / 2));
    EXPECT_EQ(235, luma(width - 2, height - 2));
    EXPECT_EQ(16, luma(20, height - 2));
    for (size_t i = 0; i < size_t(width * height); ++i) {
        ASSERT_TRUE(frame[i] >= 16 && frame[i] <= 235) << "byte " << i;
    }
}

// The sizes webcams offer, each compressed as a camera's frame and decoded
// apart from the platform: a JPEG image of the picture, shorter than the
// largest frame, from which the frame number reads back at 24 bits.
TEST(TestPatternTest, MjpgFramesAreJpegImagesOfThePictureWithTheirNumber)
{
    struct Size {
        LONG width;
        LONG height;
    };
    for (const Size size : {Size{160, 120}, Size{320, 240}, Size{640, 480}, Size{1280, 720},
                            Size{1920, 1080}}) {
        SCOPED_TRACE(size.width);
        const LONG imageSize = size.width * size.height * 3;
        CTestPattern jpeg;
        jpeg.UseJpegEncoder(sim::EncodeJpeg);
        ASSERT_HR(S_OK, jpeg.Prepare(MEDIASUBTYPE_MJPG, size.width, size.height, imageSize));
        CTestPattern rgb;
        ASSERT_HR(S_OK, rgb.Prepare(MEDIASUBTYPE_RGB24, size.width, size.height, imageSize));
        std::vector<BYTE> frame(static_cast<size_t>(imageSize));
        std::vector<BYTE> expected(static_cast<size_t>(imageSize));
        for (ULONG number : {0u, 9u, 1234u, 4294967295u}) {
            const LONG length = jpeg.Draw(number, frame.data(), imageSize);
            ASSERT_GT(length, 4);
            EXPECT_LT(length, imageSize / 4);
            // Start and end of image.
            EXPECT_EQ(0xFF, frame[0]);
            EXPECT_EQ(0xD8, frame[1]);
            EXPECT_EQ(0xFF, frame[size_t(length) - 2]);
            EXPECT_EQ(0xD9, frame[size_t(length) - 1]);
            ULONG read = 0;
            EXPECT_FALSE(jpeg.ReadNumber(frame.data(), &read));

            std::vector<BYTE> decoded;
            LONG width = 0;
            LONG height = 0;
            ASSERT_TRUE(DecodeJpegForCheck(frame.data(), size_t(length), &decoded, &width, &height));
            ASSERT_EQ(size.width, width);
            ASSERT_EQ(size.height, height);
            ASSERT_EQ(size_t(imageSize), decoded.size());
            EXPECT_TRUE(rgb.ReadNumber(decoded.data(), &read));
            EXPECT_EQ(number, read);
            // The same picture as drawn uncompressed, within JPEG's losses.
            rgb.Draw(number, expected.data(), imageSize);
            long long difference = 0;
            for (size_t i = 0; i < decoded.size(); ++i) {
                difference += std::abs(int(decoded[i]) - int(expected[i]));
            }
            EXPECT_LT(difference / imageSize, 4) << "mean difference per byte";
        }
        // Too little room for the image: no frame at all.
        EXPECT_EQ(0, jpeg.Draw(5, frame.data(), 64));
    }
}

} // namespace
