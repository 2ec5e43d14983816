// Under Wine, the camera server's JPEG codecs on the platform's imaging
// component (Wine's windowscodecs): the virtual camera's picture, encoded
// as its MJPG frames are and decoded as the MJPG decoder filter does,
// keeps its colours and its frame number at every size the webcams
// stream; what is not such an image is refused, never read past its data
// nor written past the room it has.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "TestPatternCheck.h"
#include "platform/win/vcamserver/JpegDecoder.h"
#include "platform/win/vcamserver/JpegEncoder.h"
#include "tests/support/FrameNumberReader.h"
#include "vcam/TestPattern.h"

namespace {

const ULONG kFrameNumber = 1234;
// Through JPEG and back the colours stay within a few levels.
const int kTolerance = 3;

LONG Stride(LONG width)
{
    return (width * 3 + 3) & ~3;
}

// One MJPG frame of the camera's picture, at most a 24-bit frame's bytes.
std::vector<BYTE> EncodedFrame(LONG width, LONG height)
{
    CTestPattern pattern;
    pattern.UseJpegEncoder(EncodeJpeg);
    const LONG cbMost = Stride(width) * height;
    std::vector<BYTE> frame(size_t(cbMost), 0);
    if (FAILED(pattern.Prepare(MEDIASUBTYPE_MJPG, width, height, cbMost))) {
        ADD_FAILURE() << "no pattern of " << width << "x" << height;
        return {};
    }
    frame.resize(size_t(pattern.Draw(kFrameNumber, frame.data(), cbMost)));
    return frame;
}

struct Size {
    LONG width;
    LONG height;
};

class WicJpeg : public ::testing::TestWithParam<Size> {};

TEST_P(WicJpeg, ThePatternKeepsItsColoursAndNumberThroughEncodeAndDecode)
{
    const LONG width = GetParam().width;
    const LONG height = GetParam().height;
    const std::vector<BYTE> jpeg = EncodedFrame(width, height);
    ASSERT_GT(jpeg.size(), 4u);
    EXPECT_LT(jpeg.size(), size_t(Stride(width) * height)) << "no compression";
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8) << "no start of image";
    EXPECT_EQ(jpeg[jpeg.size() - 2], 0xFF);
    EXPECT_EQ(jpeg.back(), 0xD9) << "no end of image at the data's end";

    std::vector<BYTE> bitmap(size_t(Stride(width) * height), 0);
    ASSERT_TRUE(
        DecodeJpegToBitmap(jpeg.data(), LONG(jpeg.size()), width, height, Stride(width),
                           bitmap.data()));
    EXPECT_TRUE(LooksLikeTestPattern(bitmap.data(), width, height, kTolerance));
    EXPECT_EQ(ReadFrameNumber(bitmap.data(), width * height * 3, width, height),
              (long long)kFrameNumber);
}

INSTANTIATE_TEST_SUITE_P(Sizes, WicJpeg,
                         ::testing::Values(Size{320, 240}, Size{640, 480}, Size{1280, 720},
                                           Size{1920, 1080}),
                         [](const ::testing::TestParamInfo<Size>& info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

TEST(WicJpegErrors, WhatIsNoImageOfTheSizeIsRefused)
{
    const std::vector<BYTE> jpeg = EncodedFrame(320, 240);
    ASSERT_GT(jpeg.size(), 4u);
    const LONG cbJpeg = LONG(jpeg.size());
    std::vector<BYTE> bitmap(size_t(Stride(640) * 480), 0);
    BYTE* pBitmap = bitmap.data();
    const std::vector<BYTE> garbage(jpeg.size(), 0x5A);
    struct Case {
        const char* pWhat;
        const BYTE* pJpeg;
        LONG cbJpeg;
        LONG width;
        LONG height;
        LONG stride;
        BYTE* pBitmap;
    };
    const Case aCases[] = {
        {"another size", jpeg.data(), cbJpeg, 640, 480, Stride(640), pBitmap},
        {"the first half", jpeg.data(), cbJpeg / 2, 320, 240, Stride(320), pBitmap},
        {"no JPEG image", garbage.data(), cbJpeg, 320, 240, Stride(320), pBitmap},
        {"no data", jpeg.data(), 0, 320, 240, Stride(320), pBitmap},
        {"no image pointer", nullptr, cbJpeg, 320, 240, Stride(320), pBitmap},
        {"no bitmap", jpeg.data(), cbJpeg, 320, 240, Stride(320), nullptr},
        {"rows too short", jpeg.data(), cbJpeg, 320, 240, 320 * 3 - 1, pBitmap},
        {"no size", jpeg.data(), cbJpeg, 0, 240, Stride(320), pBitmap},
    };
    for (const Case& test : aCases) {
        EXPECT_FALSE(DecodeJpegToBitmap(test.pJpeg, test.cbJpeg, test.width, test.height,
                                        test.stride, test.pBitmap))
            << test.pWhat;
    }
}

TEST(WicJpegErrors, AnImageThatDoesNotFitIsNotWrittenPastItsRoom)
{
    const LONG width = 320;
    const LONG height = 240;
    std::vector<BYTE> picture(size_t(Stride(width) * height), 0x80);
    // Room for a few hundred bytes, with a guard after it.
    const LONG cbRoom = 300;
    std::vector<BYTE> out(size_t(cbRoom) + 64, 0xEE);
    EXPECT_EQ(EncodeJpeg(picture.data(), width, height, Stride(width), out.data(), cbRoom), 0);
    for (size_t i = size_t(cbRoom); i < out.size(); ++i) {
        ASSERT_EQ(out[i], 0xEE) << "written past the room at " << i;
    }
    EXPECT_EQ(EncodeJpeg(nullptr, width, height, Stride(width), out.data(), cbRoom), 0);
    EXPECT_EQ(EncodeJpeg(picture.data(), width, height, width * 3 - 1, out.data(), cbRoom), 0);
    EXPECT_EQ(EncodeJpeg(picture.data(), width, height, Stride(width), nullptr, cbRoom), 0);
    EXPECT_EQ(EncodeJpeg(picture.data(), 0, height, Stride(width), out.data(), cbRoom), 0);
}

} // namespace
