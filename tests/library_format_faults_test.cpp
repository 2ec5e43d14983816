// Faults format control once had, one row each, through the loaded
// library: the device shape that showed the fault, and the scenario that
// must now hold on it.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

#include "FrameRecorder.h"
#include "LibraryTest.h"
#include "PlatformCounters.h"
#include "simctl.h"

namespace {

const REFERENCE_TIME kThirtyPerSecond = 333333;
const REFERENCE_TIME kFifteenPerSecond = 666666;

class FormatFaultTest;

struct FaultCase {
    const char* name;
    // The device shape and platform, before the library loads.
    void (*arrange)();
    // What must hold, on the capture open in slot 0.
    void (*scenario)(FormatFaultTest& test);
};

void PrintTo(const FaultCase& fault, std::ostream* pStream)
{
    *pStream << fault.name;
}

class FormatFaultTest : public LibraryTest, public ::testing::WithParamInterface<FaultCase> {
public:
    // Frames of this size arrive: the next three, each with it.
    ::testing::AssertionResult FramesOf(int32_t width, int32_t height)
    {
        if (!m_recorder.WaitForRunOf(width, height)) {
            return ::testing::AssertionFailure() << "no frames of " << width << "x" << height;
        }
        return ::testing::AssertionSuccess();
    }

    CaptureLibrary& Library() { return m_library; }

protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        GetParam().arrange();
        ASSERT_TRUE(m_library.Load());
        ASSERT_EQ(1, m_library.CreateCapture(&FrameRecorder::Callback, m_recorder.Context(), 0, 0));
    }

    FrameRecorder m_recorder;
};

TEST_P(FormatFaultTest, NoLongerHappens)
{
    GetParam().scenario(*this);
    m_library.ClearCapture(0);
}

// Wine's own capture filter enumerates its current format alone and lists
// every size in its capabilities: both sizes are reached, stopped and
// running, and the capabilities are never read past their count.
void ArrangeCurrentFormatOnly()
{
    SimDeviceSetTypeListing(0, SIM_TYPES_CURRENT_ONLY);
}

void BothSizesFromTheCapabilities(FormatFaultTest& test)
{
    const LONG lPast = SimOperationCalls("IAMStreamConfig::GetStreamCaps past the count");
    test.Library().SetVideoResolution(0, 24, 640, 480, 30);
    EXPECT_EQ(640, DeviceStats(0).currentWidth);
    test.Library().StartCapture(0);
    EXPECT_TRUE(test.FramesOf(640, 480));
    test.Library().SetVideoResolution(0, 24, 320, 240, 30);
    EXPECT_EQ(320, DeviceStats(0).currentWidth);
    EXPECT_TRUE(test.FramesOf(320, 240));
    EXPECT_EQ(lPast, SimOperationCalls("IAMStreamConfig::GetStreamCaps past the count"));
}

// A USB 2.0 webcam whose YUY2 640x480 stops at 15 fps while MJPG reaches
// 30, on Windows with its converters: 30 fps comes through MJPG, 15
// through YUY2, and a size offered in MJPG alone through MJPG.
void ArrangeSlowUncompressedWebcam(int nDevice)
{
    SimSetConverterProfile(SIM_CONVERTERS_WINDOWS);
    SimDeviceApplyPreset(nDevice, SIM_PRESET_WEBCAM_SLOW_UNCOMPRESSED);
}

void ArrangeSlowUncompressedWebcam()
{
    ArrangeSlowUncompressedWebcam(0);
}

void TheTypeThatReachesTheRate(FormatFaultTest& test)
{
    struct Step {
        int32_t width;
        int32_t height;
        int32_t fps;
        REFERENCE_TIME avgTimePerFrame;
        const char* converter;
    };
    const Step aSteps[] = {{640, 480, 30, kThirtyPerSecond, "MjpegDecompressor"},
                           {640, 480, 15, kFifteenPerSecond, "YuvToRgbConverter"},
                           {320, 240, 30, kThirtyPerSecond, "MjpegDecompressor"},
                           {640, 480, 10, 1000000, "YuvToRgbConverter"}};
    test.Library().StartCapture(0);
    for (const Step& step : aSteps) {
        SCOPED_TRACE(step.fps);
        test.Library().SetVideoResolution(0, 24, step.width, step.height, step.fps);
        const SimDeviceStats stats = DeviceStats(0);
        EXPECT_EQ(step.width, stats.currentWidth);
        EXPECT_EQ(step.avgTimePerFrame, stats.currentAvgTimePerFrame);
        EXPECT_EQ(1, SimLiveObjects(step.converter));
        EXPECT_TRUE(test.FramesOf(step.width, step.height));
    }
}

// Rates no camera can have, asked of a capture running behind the
// platform's Smart Tee (the default camera, a capture pin alone): the
// capture goes on untouched, never stopped for them.
void ArrangeNothing() {}

void ImpossibleRatesCostNothing(FormatFaultTest& test)
{
    test.Library().StartCapture(0);
    ASSERT_TRUE(test.FramesOf(320, 240));
    const int nStops = RecordEntries("FilterGraph Stop");
    const LONG nSetFormat = DeviceStats(0).setFormatCalls;
    for (double fps : {-30.0, 4e7, 1e9}) {
        test.Library().SetFrameRate(0, fps);
    }
    test.Library().SetVideoResolution(0, 24, 320, 240, -30);
    EXPECT_EQ(nStops, RecordEntries("FilterGraph Stop"));
    EXPECT_EQ(nSetFormat, DeviceStats(0).setFormatCalls);
    EXPECT_EQ(kThirtyPerSecond, DeviceStats(0).currentAvgTimePerFrame);
    EXPECT_TRUE(test.FramesOf(320, 240));
}

// The size and rate a running capture already has, asked again: the
// device is asked nothing and the capture is not stopped; the rate stays.
void TheSameRequestAsksNothing(FormatFaultTest& test)
{
    test.Library().StartCapture(0);
    test.Library().SetVideoResolution(0, 24, 320, 240, 15);
    ASSERT_EQ(kFifteenPerSecond, DeviceStats(0).currentAvgTimePerFrame);
    ASSERT_TRUE(test.FramesOf(320, 240));
    const int nStops = RecordEntries("FilterGraph Stop");
    const LONG nSetFormat = DeviceStats(0).setFormatCalls;
    test.Library().SetVideoResolution(0, 24, 320, 240, 15);
    test.Library().SetFrameRate(0, 15.0);
    EXPECT_EQ(nStops, RecordEntries("FilterGraph Stop"));
    EXPECT_EQ(nSetFormat, DeviceStats(0).setFormatCalls);
    EXPECT_EQ(kFifteenPerSecond, DeviceStats(0).currentAvgTimePerFrame);
    EXPECT_TRUE(test.FramesOf(320, 240));
}

// A device that comes up at 15 fps, and a size asked at a rate its type
// cannot reach: the library records the rate the device runs at, so a
// request for 30 reaches the device, and one for the rate it has does not.
void ArrangeFifteenPerSecond()
{
    const SimFormat aFormats[] = {
        {MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, 320, 240, 24, kFifteenPerSecond, -1},
        {MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, 640, 480, 24, kThirtyPerSecond, -1},
    };
    SimDeviceSetFormats(0, aFormats, 2);
    ArrangeSlowUncompressedWebcam(1);
}

void TheRateTheDeviceRunsAtIsRecorded(FormatFaultTest& test)
{
    test.Library().SetFrameRate(0, 30.0);
    EXPECT_EQ(kThirtyPerSecond, DeviceStats(0).currentAvgTimePerFrame);

    // MJPG 320x240 runs at 30 fps at most.
    FrameRecorder other;
    ASSERT_EQ(1, test.Library().CreateCapture(&FrameRecorder::Callback, other.Context(), 1, 0));
    test.Library().SetVideoResolution(1, 24, 320, 240, 60);
    EXPECT_EQ(320, DeviceStats(1).currentWidth);
    EXPECT_EQ(kThirtyPerSecond, DeviceStats(1).currentAvgTimePerFrame);
    const LONG nSetFormat = DeviceStats(1).setFormatCalls;
    test.Library().SetFrameRate(1, 30.0);
    EXPECT_EQ(nSetFormat, DeviceStats(1).setFormatCalls);
    test.Library().ClearCapture(1);
}

// Wine's own capture filter puts no frame time in its types and gives each
// size one rate: a request for another rate, of a size, a mode or the rate
// alone, stopped or running, records the rate the device runs at, and a
// rate asked where the type's own is already recorded asks the device
// nothing.
void ArrangeUntimedTypes()
{
    SimDeviceSetTypeListing(0, SIM_TYPES_CURRENT_ONLY);
    SimDeviceSetFrameTimes(0, SIM_FRAME_TIMES_UNTIMED);
}

void TheRateOfAnUntimedTypeIsTheDevices(FormatFaultTest& test)
{
    auto reportedFps = [&test]() {
        DSCAPTURE_CAPTURE_MODE mode = {};
        EXPECT_EQ(DSCAPTURE_OK, test.Library().GetCaptureMode(0, &mode));
        return mode.fps;
    };
    EXPECT_EQ(30.0, reportedFps());
    test.Library().SetVideoResolution(0, 24, 640, 480, 15);
    EXPECT_EQ(640, DeviceStats(0).currentWidth);
    EXPECT_NEAR(30.0, reportedFps(), 0.01);
    test.Library().StartCapture(0);
    EXPECT_TRUE(test.FramesOf(640, 480));
    EXPECT_EQ(DSCAPTURE_OK, test.Library().SetCaptureMode(0, 320, 240, 15.0, 0));
    EXPECT_TRUE(test.FramesOf(320, 240));
    EXPECT_NEAR(30.0, reportedFps(), 0.01);
    test.Library().SetFrameRate(0, 5.0);
    EXPECT_NEAR(30.0, reportedFps(), 0.01);
    EXPECT_EQ(kThirtyPerSecond, DeviceStats(0).currentAvgTimePerFrame);
    const LONG nSetFormat = DeviceStats(0).setFormatCalls;
    test.Library().SetFrameRate(0, 30.0);
    EXPECT_EQ(nSetFormat, DeviceStats(0).setFormatCalls);
    EXPECT_EQ(30.0, reportedFps());
    EXPECT_TRUE(test.FramesOf(320, 240));
}

// A camera with a preview pin of its own, whose format is its own too: the
// builder feeds the sink from the preview pin, and that is the pin sizes
// and rates go to, stopped and running.
void ArrangeOwnPreviewPin()
{
    SimDeviceSetPinLayout(0, SIM_PINS_CAPTURE_PREVIEW_INDEPENDENT);
}

void TheStreamTheSinkGetsIsConfigured(FormatFaultTest& test)
{
    test.Library().SetVideoResolution(0, 24, 640, 480, 30);
    test.Library().StartCapture(0);
    EXPECT_TRUE(test.FramesOf(640, 480));
    test.Library().SetVideoResolution(0, 24, 320, 240, 15);
    EXPECT_TRUE(test.FramesOf(320, 240));
    EXPECT_EQ(kFifteenPerSecond, DeviceStats(0).currentAvgTimePerFrame);
}

// Both renders of a failed change fail (a converter out of memory, say):
// the capture still delivers, in the size it had; and when every render
// fails, a stop and a start bring the frames back.
void TheCaptureSurvivesFailedRenders(FormatFaultTest& test)
{
    test.Library().StartCapture(0);
    ASSERT_TRUE(test.FramesOf(320, 240));
    SimInjectFailure("ICaptureGraphBuilder2::RenderStream", E_OUTOFMEMORY, 0, 2);
    test.Library().SetVideoResolution(0, 24, 640, 480, 30);
    SimClearFailures();
    EXPECT_EQ(320, DeviceStats(0).currentWidth);
    EXPECT_TRUE(test.FramesOf(320, 240));

    SimInjectFailure("ICaptureGraphBuilder2::RenderStream", E_OUTOFMEMORY, 0, 3);
    test.Library().SetVideoResolution(0, 24, 640, 480, 30);
    SimClearFailures();
    test.Library().StopCapture(0);
    test.Library().StartCapture(0);
    EXPECT_TRUE(test.FramesOf(320, 240));
    test.Library().SetVideoResolution(0, 24, 640, 480, 30);
    EXPECT_TRUE(test.FramesOf(640, 480));
}

const FaultCase kFaults[] = {
    {"DoubleRenderFailure", ArrangeNothing, TheCaptureSurvivesFailedRenders},
    {"DeviceWithItsOwnPreviewPin", ArrangeOwnPreviewPin, TheStreamTheSinkGetsIsConfigured},
    {"SameSizeAtANonDefaultRate", ArrangeNothing, TheSameRequestAsksNothing},
    {"DeviceRateDiffersFromTheRecord", ArrangeFifteenPerSecond, TheRateTheDeviceRunsAtIsRecorded},
    {"NegativeAndHugeRates", ArrangeNothing, ImpossibleRatesCostNothing},
    {"EnumeratorOffersOnlyTheCurrentFormat", ArrangeCurrentFormatOnly,
     BothSizesFromTheCapabilities},
    {"UncompressedModesAreSlow", ArrangeSlowUncompressedWebcam, TheTypeThatReachesTheRate},
    {"UntimedTypesOfOneRate", ArrangeUntimedTypes, TheRateOfAnUntimedTypeIsTheDevices},
};

INSTANTIATE_TEST_SUITE_P(Table, FormatFaultTest, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
