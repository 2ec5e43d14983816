// The layout conversions of the newest-frame copy, both row converters
// (portable and vector, where the processor has it) against each other and
// against the layouts' definitions, at widths around the vector groups of
// sixteen pixels, with guard bytes around each row that must stay as they
// were: no converter reads or writes beyond a row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channel/PixelLayouts.h"

namespace {

const unsigned char kGuard = 0xA5;
const size_t kGuardBytes = 32;

struct RowsCase {
    const char* name;
    const RowConverters* pRows;
};

std::vector<RowsCase> Converters()
{
    std::vector<RowsCase> cases = {{"Portable", &PortableRows()}};
    if (VectorRows()) {
        cases.push_back({"Vector", VectorRows()});
    }
    return cases;
}

class PixelLayoutsTest : public ::testing::TestWithParam<RowsCase> {};

TEST_P(PixelLayoutsTest, EveryLayoutAtEveryWidthMatchesItsDefinition)
{
    const int32_t kOrders[] = {DSCAPTURE_BGR24, DSCAPTURE_RGB24, DSCAPTURE_BGRA32, DSCAPTURE_RGBA32};
    for (LONG width : {1, 2, 5, 15, 16, 17, 31, 32, 33, 47, 64, 350}) {
        const LONG height = 3;
        const LONG sourceStride = (width * 3 + 3) & ~3;
        // The picture with guards before and after it; every byte differs
        // from its neighbours, so a swapped or shifted byte shows.
        std::vector<BYTE> source(kGuardBytes * 2 + size_t(sourceStride) * height, kGuard);
        BYTE* pPicture = source.data() + kGuardBytes;
        for (LONG at = 0; at < sourceStride * height; at++) {
            pPicture[at] = BYTE(at * 7 + 1);
        }
        DSCAPTURE_FRAME frame{};
        frame.pixels = pPicture;
        frame.width = width;
        frame.height = height;
        frame.stride = sourceStride;
        frame.size = sourceStride * height;
        for (int32_t order : kOrders) {
            for (int32_t direction : {0, int32_t(DSCAPTURE_TOP_DOWN)}) {
                const LONG layout = order | direction;
                SCOPED_TRACE("width " + std::to_string(width) + " layout " + std::to_string(layout));
                const LONG bytes = LayoutPixelBytes(layout);
                const LONG destStride = width * bytes + 5;
                std::vector<BYTE> dest(kGuardBytes * 2 + size_t(destStride) * height, kGuard);
                ConvertFrame(frame, layout, dest.data() + kGuardBytes, destStride, *GetParam().pRows);
                const bool bSwap = order == DSCAPTURE_RGB24 || order == DSCAPTURE_RGBA32;
                for (LONG row = 0; row < height; row++) {
                    // Both bottom-up here unless the copy is top-down.
                    const LONG sourceRow = direction ? height - 1 - row : row;
                    const BYTE* pFrom = pPicture + sourceRow * sourceStride;
                    const BYTE* pTo = dest.data() + kGuardBytes + row * destStride;
                    for (LONG x = 0; x < width; x++) {
                        const BYTE* p = pFrom + x * 3;
                        const BYTE expected[4] = {bSwap ? p[2] : p[0], p[1], bSwap ? p[0] : p[2], 0xFF};
                        ASSERT_EQ(0, memcmp(expected, pTo + x * bytes, size_t(bytes)))
                            << "row " << row << " pixel " << x;
                    }
                    for (LONG at = width * bytes; at < destStride; at++) {
                        ASSERT_EQ(kGuard, pTo[at]) << "written past row " << row;
                    }
                }
                for (size_t at = 0; at < kGuardBytes; at++) {
                    ASSERT_EQ(kGuard, dest[at]) << "written before the picture";
                    ASSERT_EQ(kGuard, dest[dest.size() - 1 - at]) << "written after the picture";
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Converters, PixelLayoutsTest, ::testing::ValuesIn(Converters()),
                         [](const ::testing::TestParamInfo<RowsCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(PixelLayoutsNames, OnlyTheFourOrdersAndTopDownAreLayouts)
{
    for (LONG layout : {0, 1, 2, 3, 0x100, 0x101, 0x102, 0x103}) {
        EXPECT_TRUE(IsKnownLayout(layout)) << layout;
    }
    for (LONG layout : {4, 0x104, 0x200, -1, 0x10000}) {
        EXPECT_FALSE(IsKnownLayout(layout)) << layout;
    }
}

} // namespace
