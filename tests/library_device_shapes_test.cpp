// The same capture scenarios through the loaded library on every device
// shape (capture pin only, behind the platform's Smart Tee; capture and
// preview pins sharing one format; capture and preview pins with a format
// each) and with each way a device takes a format change (refused unless
// stopped, as the platform's own capture filter does; or riding on the next
// sample while running).
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "FrameRecorder.h"
#include "LibraryTest.h"
#include "PlatformCounters.h"
#include "simctl.h"

namespace {

struct ShapeCase {
    const char* name;
    int nPinLayout;
    int nFormatChange;
    int nTeePreview; // how the Smart Tee treats a busy preview, where there is one
};

const ShapeCase kShapes[] = {
    {"CaptureOnlyRefusesWhileRunning", SIM_PINS_CAPTURE_ONLY, SIM_FORMAT_NOT_STOPPED,
     SIM_TEE_PREVIEW_DROPS},
    {"CaptureOnlyRefusesWhileRunningTeeWaits", SIM_PINS_CAPTURE_ONLY, SIM_FORMAT_NOT_STOPPED,
     SIM_TEE_PREVIEW_WAITS},
    {"CaptureOnlyDynamic", SIM_PINS_CAPTURE_ONLY, SIM_FORMAT_DYNAMIC, SIM_TEE_PREVIEW_DROPS},
    {"CaptureOnlyDynamicTeeWaits", SIM_PINS_CAPTURE_ONLY, SIM_FORMAT_DYNAMIC, SIM_TEE_PREVIEW_WAITS},
    {"SharedPreviewRefusesWhileRunning", SIM_PINS_CAPTURE_PREVIEW, SIM_FORMAT_NOT_STOPPED,
     SIM_TEE_PREVIEW_DROPS},
    {"SharedPreviewDynamic", SIM_PINS_CAPTURE_PREVIEW, SIM_FORMAT_DYNAMIC, SIM_TEE_PREVIEW_DROPS},
    {"IndependentPreviewRefusesWhileRunning", SIM_PINS_CAPTURE_PREVIEW_INDEPENDENT,
     SIM_FORMAT_NOT_STOPPED, SIM_TEE_PREVIEW_DROPS},
    {"IndependentPreviewDynamic", SIM_PINS_CAPTURE_PREVIEW_INDEPENDENT, SIM_FORMAT_DYNAMIC,
     SIM_TEE_PREVIEW_DROPS},
};

const REFERENCE_TIME kThirtyPerSecond = 333333;
const REFERENCE_TIME kFifteenPerSecond = 666666;

int64_t Resolution(int32_t width, int32_t height)
{
    return int64_t(uint64_t(uint32_t(width)) | (uint64_t(uint32_t(height)) << 32));
}

class ShapeTest : public LibraryTest, public ::testing::WithParamInterface<ShapeCase> {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        for (int nDevice : {0, 1}) {
            SimDeviceSetPinLayout(nDevice, GetParam().nPinLayout);
            SimDeviceSetFormatChangeMode(nDevice, GetParam().nFormatChange);
        }
        SimSetSmartTeePreview(GetParam().nTeePreview);
        ASSERT_TRUE(m_library.Load());
        ASSERT_EQ(1, m_library.CreateCapture(&FrameRecorder::Callback, m_recorder.Context(), 0, 7));
    }

    // The sink sees the capture pin's format: through the tee, or on a
    // preview pin that shares it. An independent preview pin keeps its own.
    bool SinkFollowsCapturePin() const
    {
        return GetParam().nPinLayout != SIM_PINS_CAPTURE_PREVIEW_INDEPENDENT;
    }
    bool TakesChangesWhileRunning() const { return GetParam().nFormatChange == SIM_FORMAT_DYNAMIC; }

    // Until `count` more frames have come, every one with a geometry that
    // agrees with its size and the camera's next frame number, and the last
    // with this width and height.
    ::testing::AssertionResult FramesOf(int32_t width, int32_t height, int count = 3)
    {
        const int nStart = m_recorder.Calls();
        if (!m_recorder.WaitForCalls(nStart + count)) {
            return ::testing::AssertionFailure() << "no " << count << " frames after " << nStart;
        }
        const std::vector<FrameCall> calls = m_recorder.All();
        for (size_t n = nStart; n < calls.size(); ++n) {
            const FrameCall& call = calls[n];
            if (call.size != call.width * call.height * 3 || call.deviceNumber != 1 || call.tag != 7) {
                return ::testing::AssertionFailure()
                       << "frame " << n << ": " << call.width << "x" << call.height << ", "
                       << call.size << " bytes, device " << call.deviceNumber;
            }
            if (call.frameNumber < 0 ||
                (n > size_t(nStart) && call.frameNumber != calls[n - 1].frameNumber + 1)) {
                return ::testing::AssertionFailure() << "frame " << n << " shows number "
                                                     << call.frameNumber << " after "
                                                     << calls[n - 1].frameNumber;
            }
        }
        const FrameCall last = calls.back();
        if (last.width != width || last.height != height) {
            return ::testing::AssertionFailure()
                   << "frames of " << last.width << "x" << last.height << ", not " << width << "x"
                   << height;
        }
        return ::testing::AssertionSuccess();
    }

    // Frames of the size the sink is expected to see after a change to
    // 640x480 that the device took.
    ::testing::AssertionResult FramesAfterChange()
    {
        return SinkFollowsCapturePin() ? FramesOf(640, 480) : FramesOf(320, 240);
    }

    FrameRecorder m_recorder;
    FrameRecorder m_other; // of a second capture
};

TEST_P(ShapeTest, ResolutionBeforeTheFirstStart)
{
    m_library.SetVideoResolution(0, 24, 640, 480, 30);
    EXPECT_EQ(Resolution(640, 480), m_library.GetResolution(0));
    EXPECT_EQ(640, DeviceStats(0).currentWidth);
    m_library.StartCapture(0);
    EXPECT_TRUE(FramesAfterChange());
    m_library.StopCapture(0);
    m_library.ClearCapture(0);
}

TEST_P(ShapeTest, ResolutionAfterAStopAndBack)
{
    m_library.StartCapture(0);
    ASSERT_TRUE(FramesOf(320, 240));
    m_library.StopCapture(0);
    m_library.SetVideoResolution(0, 24, 640, 480, 30);
    m_library.StartCapture(0);
    EXPECT_TRUE(FramesAfterChange());
    m_library.StopCapture(0);
    m_library.SetVideoResolution(0, 24, 320, 240, 30);
    m_library.StartCapture(0);
    EXPECT_TRUE(FramesOf(320, 240));
    m_library.ClearCapture(0);
}

TEST_P(ShapeTest, ResolutionWhileRunning)
{
    m_library.StartCapture(0);
    ASSERT_TRUE(FramesOf(320, 240));
    m_library.SetVideoResolution(0, 24, 640, 480, 30);
    EXPECT_EQ(Resolution(640, 480), m_library.GetResolution(0));
    if (!TakesChangesWhileRunning()) {
        // Refused: nothing changes and the frames go on.
        EXPECT_EQ(320, DeviceStats(0).currentWidth);
        EXPECT_TRUE(FramesOf(320, 240));
    } else if (GetParam().nPinLayout != SIM_PINS_CAPTURE_ONLY) {
        EXPECT_TRUE(FramesAfterChange());
    } else {
        // The tee's preview buffers are those of its 320x240 connection: the
        // larger frames are lost, never delivered under the old geometry.
        const LONG nDelivered = DeviceStats(0).framesDelivered;
        const int nCalls = m_recorder.Calls();
        while (DeviceStats(0).framesDelivered < nDelivered + 5) {
            ASSERT_FALSE(m_recorder.WaitForCalls(nCalls + 2, std::chrono::milliseconds(20)))
                << "frames too large for the preview's buffers arrived";
        }
        // Stopped, the device's pin and the sink are connected again with
        // the current format.
        m_library.StopCapture(0);
        m_library.SetVideoResolution(0, 24, 640, 480, 30);
        m_library.StartCapture(0);
        EXPECT_TRUE(FramesOf(640, 480));
    }
    m_library.ClearCapture(0);
}

TEST_P(ShapeTest, FrameRateStoppedAndRunning)
{
    m_library.SetFrameRate(0, 15.0);
    EXPECT_EQ(kFifteenPerSecond, DeviceStats(0).currentAvgTimePerFrame);
    m_library.StartCapture(0);
    ASSERT_TRUE(FramesOf(320, 240));
    m_library.SetFrameRate(0, 30.0);
    EXPECT_EQ(TakesChangesWhileRunning() ? kThirtyPerSecond : kFifteenPerSecond,
              DeviceStats(0).currentAvgTimePerFrame);
    EXPECT_TRUE(FramesOf(320, 240));
    // Refused while running, taken once stopped: the recorded rate was left
    // as it was, so asking again reaches the device.
    m_library.StopCapture(0);
    m_library.SetFrameRate(0, 30.0);
    EXPECT_EQ(kThirtyPerSecond, DeviceStats(0).currentAvgTimePerFrame);
    m_library.StartCapture(0);
    EXPECT_TRUE(FramesOf(320, 240));
    m_library.ClearCapture(0);
}

// The fixture's end unloads the library with whatever is still open and
// checks that nothing of the platform is left.
TEST_P(ShapeTest, StopClearAndUnloadWithCapturesOpen)
{
    ASSERT_EQ(1, m_library.CreateCapture(&FrameRecorder::Callback, m_other.Context(), 1, 7));
    m_library.StartCapture(0);
    m_library.StartCapture(1);
    ASSERT_TRUE(FramesOf(320, 240));
    ASSERT_TRUE(m_other.WaitForCalls(1));
    m_library.StopCapture(1);
    m_library.ClearCapture(1);
    m_library.StopCapture(0);
    m_library.SetVideoResolution(0, 24, 640, 480, 30);
    m_library.StartCapture(0);
    EXPECT_TRUE(FramesAfterChange());
    ASSERT_EQ(1, m_library.CreateCapture(&FrameRecorder::Callback, m_other.Context(), 1, 7));
    m_library.StartCapture(1);
}

// A camera whose first type is YUY2: on a capture pin alone, the tee takes
// YUY2 and the platform has no converter to RGB24 for the sink, so the
// build ends in VFW_E_CANNOT_CONNECT (measured under Wine 8.0) and the
// capture, though open, delivers nothing. A preview pin of its own meets
// the sink with its RGB24 type instead.
struct Yuy2FirstCase {
    const char* name;
    int nPinLayout;
    bool bDelivers;
};

class Yuy2FirstTest : public LibraryTest, public ::testing::WithParamInterface<Yuy2FirstCase> {};

TEST_P(Yuy2FirstTest, OpensAndDeliversOnlyWhereTheSinkMeetsRgb)
{
    const SimFormat aFormats[] = {
        {MEDIASUBTYPE_YUY2, FORMAT_VideoInfo, 320, 240, 16, kThirtyPerSecond, -1},
        {MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, 320, 240, 24, kThirtyPerSecond, -1},
    };
    SimDeviceSetFormats(0, aFormats, 2);
    SimDeviceSetPinLayout(0, GetParam().nPinLayout);
    FrameRecorder recorder;
    ASSERT_TRUE(m_library.Load());
    ASSERT_EQ(1, m_library.CreateCapture(&FrameRecorder::Callback, recorder.Context(), 0, 0));
    m_library.StartCapture(0);
    if (GetParam().bDelivers) {
        EXPECT_TRUE(recorder.WaitForCalls(3));
        EXPECT_EQ(320, recorder.Last().width);
    } else {
        // The device streams into the tee; none of it reaches the sink.
        const LONG nDelivered = DeviceStats(0).framesDelivered;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (DeviceStats(0).framesDelivered < nDelivered + 3 &&
               std::chrono::steady_clock::now() < deadline) {
            EXPECT_FALSE(recorder.WaitForCalls(1, std::chrono::milliseconds(10)));
        }
        EXPECT_GE(DeviceStats(0).framesDelivered, nDelivered + 3) << "the device did not stream";
        EXPECT_EQ(0, recorder.Calls());
    }
    m_library.StopCapture(0);
    m_library.ClearCapture(0);
}

INSTANTIATE_TEST_SUITE_P(Devices, Yuy2FirstTest,
                         ::testing::Values(Yuy2FirstCase{"CaptureOnly", SIM_PINS_CAPTURE_ONLY, false},
                                           Yuy2FirstCase{"SharedPreview", SIM_PINS_CAPTURE_PREVIEW, true}),
                         [](const ::testing::TestParamInfo<Yuy2FirstCase>& info) {
                             return std::string(info.param.name);
                         });

INSTANTIATE_TEST_SUITE_P(Devices, ShapeTest, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<ShapeCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
