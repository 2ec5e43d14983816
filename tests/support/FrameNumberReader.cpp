/*
 * Picks the reader prepared for the frame's exact size and has it read the number back. The
 * readers are built during static initialisation and reached only as const afterwards, so lookups
 * take no lock.
 */
#include "FrameNumberReader.h"

#include <iterator>

#include "vcam/TestPattern.h"

namespace {

// One reader per size, made before any test runs, reading only afterwards.
struct NumberReaders {
    struct Size {
        int32_t width;
        int32_t height;
    };
    static constexpr Size kSizes[] = {{160, 120}, {320, 240}, {640, 480}, {1280, 720}, {1920, 1080}};
    NumberReaders()
    {
        for (size_t n = 0; n < std::size(kSizes); ++n) {
            readers[n].Prepare(MEDIASUBTYPE_RGB24, kSizes[n].width, kSizes[n].height,
                               kSizes[n].width * kSizes[n].height * 3);
        }
    }
    const CTestPattern* For(int32_t width, int32_t height) const
    {
        for (size_t n = 0; n < std::size(kSizes); ++n) {
            if (kSizes[n].width == width && kSizes[n].height == height) {
                return &readers[n];
            }
        }
        return nullptr;
    }
    CTestPattern readers[std::size(kSizes)];
};
const NumberReaders g_readers;

} // namespace

long long ReadFrameNumber(const unsigned char* pixels, int32_t size, int32_t width,
                          int32_t height)
{
    const CTestPattern* pReader = g_readers.For(width, height);
    ULONG number = 0;
    // The size must match exactly, 230400 bytes for 320x240, so a padded or truncated buffer gives
    // -1.
    if (pixels && pReader && size == width * height * 3 && pReader->ReadNumber(pixels, &number)) {
        // Widening from ULONG keeps every number non-negative, leaving -1 free to mean none.
        return number;
    }
    return -1;
}
