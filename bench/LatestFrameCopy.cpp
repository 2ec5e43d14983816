// The newest-frame copy into RGBA32, as a polling reader calls it: the
// copy out of the capture's mailbox of a frame the streaming thread has
// just stored, against a plain memcpy of the same bytes (the RGBA32
// picture), at 640x480 and 1920x1080.
#include "Benchmarks.h"

#include <cstring>
#include <vector>

#include "Measure.h"
#include "channel/LatestFrame.h"

namespace {

const int kRounds = 41;

struct CopyTimes {
    double copy;   // ns, the median _CopyLatestFrame into RGBA32
    double memcpy; // ns, the median memcpy of as many bytes
    bool bCopied;
};

CopyTimes Measure(int32_t width, int32_t height)
{
    const int32_t stride = (width * 3 + 3) & ~3;
    std::vector<unsigned char> picture(size_t(stride) * height);
    for (size_t at = 0; at < picture.size(); at++) {
        picture[at] = (unsigned char)(at * 7);
    }
    DSCAPTURE_FRAME frame{};
    frame.pixels = picture.data();
    frame.size = stride * height;
    frame.stride = stride;
    frame.width = width;
    frame.height = height;
    frame.deviceNumber = 1;

    const size_t bytes = size_t(width) * height * 4;
    std::vector<unsigned char> out(bytes);
    std::vector<unsigned char> from(bytes, 1);
    LatestFrame latest;
    std::vector<double> copies;
    std::vector<double> copiesOfMemcpy;
    bool bCopied = true;
    for (int round = 0; round < kRounds + 1; round++) {
        frame.frameNumber = round + 1;
        latest.Store(frame);
        DSCAPTURE_FRAME copied{};
        double began = SecondsNow();
        const int32_t result =
            latest.Copy(DSCAPTURE_RGBA32, out.data(), 0, int32_t(bytes), &copied);
        const double copy = (SecondsNow() - began) * 1e9;
        bCopied = bCopied && result == DSCAPTURE_OK && (copied.flags & DSCAPTURE_FRAME_NEW);
        from[size_t(round)] = (unsigned char)round;
        began = SecondsNow();
        std::memcpy(out.data(), from.data(), bytes);
        const double plain = (SecondsNow() - began) * 1e9;
        // The first round warms the caches up.
        if (round > 0) {
            copies.push_back(copy);
            copiesOfMemcpy.push_back(plain);
        }
    }
    return {Median(copies), Median(copiesOfMemcpy), bCopied && out[0] != 0xAB};
}

} // namespace

void MeasureLatestFrameCopy(BenchReport& report)
{
    for (const auto& size : {std::pair<int32_t, int32_t>{640, 480}, {1920, 1080}}) {
        const CopyTimes times = Measure(size.first, size.second);
        const double ratio = times.memcpy > 0 ? times.copy / times.memcpy : 0.0;
        report.Figure(Format("newest frame into RGBA32, %dx%d", size.first, size.second),
                      Format("%.2f x a memcpy (%.0f us against %.0f us)", ratio, times.copy / 1000,
                             times.memcpy / 1000),
                      "<= 2 x", times.bCopied && ratio > 0 && ratio <= 2.0);
    }
}
