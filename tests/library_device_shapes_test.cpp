// The same capture scenarios through the loaded library on every device
// shape (capture pin only, behind the platform's Smart Tee; capture and
// preview pins sharing one format; capture and preview pins with a format
// each; webcams without RGB, with and without the platform's converters),
// with each way a device takes a format change (refused unless
// stopped, as the platform's own capture filter does; or riding on the next
// sample while running), and with each way it ends its streaming thread at
// a stop (leaving it to return by itself, or waiting for its exit, as
// sources built on the SDK's source base do).
#include <gtest/gtest.h>

#include <algorithm>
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
    int nPreset = SIM_PRESET_DEFAULT;       // the device's formats, applied before the above
    int nConverters = SIM_CONVERTERS_NONE;  // the platform's converters
    int nStreamThread = SIM_THREAD_LEAVES_LOOP;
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
    {"SdkSourceCaptureOnly", SIM_PINS_CAPTURE_ONLY, SIM_FORMAT_NOT_STOPPED, SIM_TEE_PREVIEW_DROPS,
     SIM_PRESET_DEFAULT, SIM_CONVERTERS_NONE, SIM_THREAD_JOINED},
    {"SdkSourceSharedPreview", SIM_PINS_CAPTURE_PREVIEW, SIM_FORMAT_NOT_STOPPED,
     SIM_TEE_PREVIEW_DROPS, SIM_PRESET_DEFAULT, SIM_CONVERTERS_NONE, SIM_THREAD_JOINED},
};

// Webcams as they are sold: YUY2, NV12 and MJPG at five sizes, or YUY2 and
// NV12 only, no RGB24, a capture pin and a still pin, changes refused while
// running; on Windows with the platform's converters, under Wine 8.0
// without any.
const ShapeCase kWebcamShapes[] = {
    {"WebcamMjpgWithConverters", SIM_PINS_CAPTURE_STILL, SIM_FORMAT_NOT_STOPPED,
     SIM_TEE_PREVIEW_DROPS, SIM_PRESET_WEBCAM, SIM_CONVERTERS_WINDOWS},
    {"WebcamMjpgWithConvertersTeeWaits", SIM_PINS_CAPTURE_STILL, SIM_FORMAT_NOT_STOPPED,
     SIM_TEE_PREVIEW_WAITS, SIM_PRESET_WEBCAM, SIM_CONVERTERS_WINDOWS},
    {"WebcamMjpgWithoutConverters", SIM_PINS_CAPTURE_STILL, SIM_FORMAT_NOT_STOPPED,
     SIM_TEE_PREVIEW_WAITS, SIM_PRESET_WEBCAM, SIM_CONVERTERS_NONE},
    {"WebcamUncompressedWithConverters", SIM_PINS_CAPTURE_STILL, SIM_FORMAT_NOT_STOPPED,
     SIM_TEE_PREVIEW_DROPS, SIM_PRESET_WEBCAM_UNCOMPRESSED, SIM_CONVERTERS_WINDOWS},
    {"WebcamUncompressedWithoutConverters", SIM_PINS_CAPTURE_STILL, SIM_FORMAT_NOT_STOPPED,
     SIM_TEE_PREVIEW_WAITS, SIM_PRESET_WEBCAM_UNCOMPRESSED, SIM_CONVERTERS_NONE},
    {"WebcamUncompressedCaptureOnlyWithConverters", SIM_PINS_CAPTURE_ONLY, SIM_FORMAT_NOT_STOPPED,
     SIM_TEE_PREVIEW_DROPS, SIM_PRESET_WEBCAM_UNCOMPRESSED, SIM_CONVERTERS_WINDOWS},
};

const REFERENCE_TIME kThirtyPerSecond = 333333;
const REFERENCE_TIME kFifteenPerSecond = 666666;

int64_t Resolution(int32_t width, int32_t height)
{
    return int64_t(uint64_t(uint32_t(width)) | (uint64_t(uint32_t(height)) << 32));
}

// A platform operation made to fail in the middle of a change.
struct FailedChange {
    const char* name;
    const char* operation;
};

class ShapeTest : public LibraryTest, public ::testing::WithParamInterface<ShapeCase> {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        SimSetConverterProfile(GetParam().nConverters);
        for (int nDevice : {0, 1}) {
            SimDeviceApplyPreset(nDevice, GetParam().nPreset);
            SimDeviceSetPinLayout(nDevice, GetParam().nPinLayout);
            SimDeviceSetFormatChangeMode(nDevice, GetParam().nFormatChange);
            SimDeviceSetStreamingThread(nDevice, GetParam().nStreamThread);
        }
        SimSetSmartTeePreview(GetParam().nTeePreview);
        ASSERT_TRUE(m_library.Load());
        ASSERT_EQ(1, m_library.CreateCapture(&FrameRecorder::Callback, m_recorder.Context(), 0, 7));
    }

    bool TakesChangesWhileRunning() const { return GetParam().nFormatChange == SIM_FORMAT_DYNAMIC; }
    // The running device takes the change and the sink, straight behind it,
    // gets it with the next sample; nothing is rendered again.
    bool ChangesRideOnTheStream() const
    {
        return TakesChangesWhileRunning() && GetParam().nPinLayout != SIM_PINS_CAPTURE_ONLY;
    }

    // One of the sizes the cameras here deliver in RGB (the two every
    // camera offers, and the webcam's HD one it opens in), with the byte
    // count the platform defines for it.
    static bool IsOfferedFrame(const FrameCall& call)
    {
        return (call.width == 320 && call.height == 240 && call.size == 230400) ||
               (call.width == 640 && call.height == 480 && call.size == 921600) ||
               (call.width == 1280 && call.height == 720 && call.size == 2764800);
    }

    // Until `count` more frames have come, every one in one of the sizes
    // the cameras deliver with the size the platform defines for it,
    // and a later frame number than the one before (a camera held up by a
    // slow machine loses frames on its own pace, numbers and all), and the
    // last with this width and height.
    ::testing::AssertionResult FramesOf(int32_t width, int32_t height, int count = 3)
    {
        const int nStart = m_recorder.Calls();
        if (!m_recorder.WaitForCalls(nStart + count)) {
            return ::testing::AssertionFailure() << "no " << count << " frames after " << nStart;
        }
        const std::vector<FrameCall> calls = m_recorder.All();
        for (size_t n = nStart; n < calls.size(); ++n) {
            const FrameCall& call = calls[n];
            if (!IsOfferedFrame(call) || call.deviceNumber != 1 || call.tag != 7) {
                return ::testing::AssertionFailure()
                       << "frame " << n << ": " << call.width << "x" << call.height << ", "
                       << call.size << " bytes, device " << call.deviceNumber;
            }
            if (call.frameNumber < 0 ||
                (n > size_t(nStart) && call.frameNumber <= calls[n - 1].frameNumber)) {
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

    struct Size {
        int32_t width;
        int32_t height;
    };

    // After a change to 640x480 that the device took the sink sees it,
    // whichever pin feeds it: through the tee, or a preview pin, sharing
    // the capture pin's format or with one of its own.
    ::testing::AssertionResult FramesAfterChange() { return FramesOf(640, 480); }

    std::vector<FrameCall> Since(int nCall) const
    {
        const std::vector<FrameCall> calls = m_recorder.All();
        return std::vector<FrameCall>(calls.begin() + std::min<size_t>(size_t(nCall), calls.size()),
                                      calls.end());
    }

    // After a change asked of the running capture (the call has returned):
    // frames of the new size come, each readable at the size it came with,
    // and none of the old size after the first of the new. A change that
    // rides on the stream may still be preceded by a frame that was on its
    // way; one the library made by stopping the capture never is.
    ::testing::AssertionResult FramesAfterRunningChange(Size before, Size after)
    {
        const int nReturned = m_recorder.Calls();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        int nNew = 0;
        while (nNew < 3) {
            if (std::chrono::steady_clock::now() > deadline || !m_recorder.WaitForMoreCalls(1)) {
                return ::testing::AssertionFailure() << "no frames of " << after.width << "x"
                                                     << after.height << " after the change";
            }
            const FrameCall last = m_recorder.Last();
            nNew = last.width == after.width && last.height == after.height ? nNew + 1 : 0;
        }
        const bool bStrict = !ChangesRideOnTheStream();
        bool bNewSeen = false;
        const std::vector<FrameCall> calls = Since(nReturned);
        for (size_t n = 0; n < calls.size(); ++n) {
            const FrameCall& call = calls[n];
            const bool bNew = call.width == after.width && call.height == after.height;
            const bool bOld = call.width == before.width && call.height == before.height;
            if (!IsOfferedFrame(call) || call.frameNumber < 0) {
                return ::testing::AssertionFailure()
                       << "frame " << n << " after the change: " << call.width << "x"
                       << call.height << ", " << call.size << " bytes, number "
                       << call.frameNumber;
            }
            if (!bNew && (!bOld || bNewSeen || bStrict)) {
                return ::testing::AssertionFailure()
                       << "frame " << n << " after the change is " << call.width << "x"
                       << call.height;
            }
            bNewSeen = bNewSeen || bNew;
        }
        return ::testing::AssertionSuccess();
    }

    // Changes that fail, refused by the device or impossible to render,
    // asked of the capture running at 320x240 and 30 fps: it goes on as it
    // was, and a rate that failed is not recorded.
    void ExpectFailedChangesLeaveItRunning()
    {
        for (const FailedChange failure :
             {FailedChange{"refused", "IAMStreamConfig::SetFormat"},
              FailedChange{"not rendered", "ICaptureGraphBuilder2::RenderStream"}}) {
            SCOPED_TRACE(failure.name);
            if (ChangesRideOnTheStream() &&
                std::string(failure.operation) == "ICaptureGraphBuilder2::RenderStream") {
                continue; // nothing is rendered for such a change
            }
            m_library.StartCapture(0);
            ASSERT_TRUE(FramesOf(320, 240));
            SimInjectFailure(failure.operation, E_FAIL, 0, 1);
            m_library.SetVideoResolution(0, 24, 640, 480, 30);
            SimClearFailures();
            EXPECT_EQ(320, DeviceStats(0).currentWidth);
            EXPECT_EQ(Resolution(640, 480), m_library.GetResolution(0));
            EXPECT_TRUE(FramesAfterRunningChange(Size{320, 240}, Size{320, 240}));

            SimInjectFailure(failure.operation, E_FAIL, 0, 1);
            m_library.SetFrameRate(0, 15.0);
            SimClearFailures();
            EXPECT_EQ(kThirtyPerSecond, DeviceStats(0).currentAvgTimePerFrame);
            EXPECT_TRUE(FramesAfterRunningChange(Size{320, 240}, Size{320, 240}));
            // Not recorded: the same rate asked again reaches the device.
            m_library.SetFrameRate(0, 15.0);
            EXPECT_EQ(kFifteenPerSecond, DeviceStats(0).currentAvgTimePerFrame);
            EXPECT_TRUE(FramesAfterRunningChange(Size{320, 240}, Size{320, 240}));
            m_library.SetFrameRate(0, 30.0);
            m_library.StopCapture(0);
        }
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

// A change asked of a running capture is followed by the frames whatever
// the device's way: taken on the running pin and carried by the next
// sample, or refused until stopped, and then the library stops the
// capture, makes the change and runs it again.
TEST_P(ShapeTest, ResolutionWhileRunning)
{
    m_library.StartCapture(0);
    ASSERT_TRUE(FramesOf(320, 240));
    m_library.SetVideoResolution(0, 24, 640, 480, 30);
    EXPECT_EQ(Resolution(640, 480), m_library.GetResolution(0));
    EXPECT_EQ(640, DeviceStats(0).currentWidth);
    EXPECT_TRUE(FramesAfterRunningChange(Size{320, 240}, Size{640, 480}));
    m_library.SetVideoResolution(0, 24, 320, 240, 30);
    EXPECT_EQ(320, DeviceStats(0).currentWidth);
    EXPECT_TRUE(FramesAfterRunningChange(Size{640, 480}, Size{320, 240}));
    m_library.ClearCapture(0);
}

TEST_P(ShapeTest, FrameRateStoppedAndRunning)
{
    m_library.SetFrameRate(0, 15.0);
    EXPECT_EQ(kFifteenPerSecond, DeviceStats(0).currentAvgTimePerFrame);
    m_library.StartCapture(0);
    ASSERT_TRUE(FramesOf(320, 240));
    m_library.SetFrameRate(0, 30.0);
    EXPECT_EQ(kThirtyPerSecond, DeviceStats(0).currentAvgTimePerFrame);
    EXPECT_TRUE(FramesAfterRunningChange(Size{320, 240}, Size{320, 240}));
    // Recorded: asking again does not reach the device.
    const LONG nSetFormat = DeviceStats(0).setFormatCalls;
    m_library.SetFrameRate(0, 30.0);
    EXPECT_EQ(nSetFormat, DeviceStats(0).setFormatCalls);
    m_library.StopCapture(0);
    m_library.SetFrameRate(0, 15.0);
    EXPECT_EQ(kFifteenPerSecond, DeviceStats(0).currentAvgTimePerFrame);
    m_library.StartCapture(0);
    EXPECT_TRUE(FramesOf(320, 240));
    m_library.ClearCapture(0);
}

// A size and a rate set on a stopped capture, and the capture started at
// once: the change is complete when the call returns, so the very first
// frame has the new geometry.
TEST_P(ShapeTest, AChangeFollowedAtOnceByAStart)
{
    m_library.StartCapture(0);
    ASSERT_TRUE(FramesOf(320, 240));
    m_library.StopCapture(0);
    const int nStopped = m_recorder.Calls();
    m_library.SetVideoResolution(0, 24, 640, 480, 15);
    m_library.StartCapture(0);
    EXPECT_TRUE(FramesOf(640, 480));
    for (const FrameCall& call : Since(nStopped)) {
        EXPECT_EQ(640, call.width);
        EXPECT_EQ(480, call.height);
    }
    EXPECT_EQ(kFifteenPerSecond, DeviceStats(0).currentAvgTimePerFrame);

    m_library.StopCapture(0);
    const int nStoppedAgain = m_recorder.Calls();
    m_library.SetVideoResolution(0, 24, 320, 240, 30);
    m_library.StartCapture(0);
    EXPECT_TRUE(FramesOf(320, 240));
    for (const FrameCall& call : Since(nStoppedAgain)) {
        EXPECT_EQ(320, call.width);
    }
    EXPECT_EQ(kThirtyPerSecond, DeviceStats(0).currentAvgTimePerFrame);
    m_library.ClearCapture(0);
}

// A change that fails, refused by the device or impossible to render,
// leaves the capture running as it was.
class FailedChangeTest : public ShapeTest {};

TEST_P(FailedChangeTest, LeavesTheCaptureRunningAsItWas)
{
    ExpectFailedChangesLeaveItRunning();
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
    const int nOtherCalls = m_other.Calls();
    ASSERT_EQ(1, m_library.CreateCapture(&FrameRecorder::Callback, m_other.Context(), 1, 7));
    m_library.StartCapture(1);
    if (GetParam().nStreamThread == SIM_THREAD_JOINED) {
        // The detach stops each running capture, and such a camera's stop
        // waits for its thread's exit, which the loader lock holds back: on
        // the platform this FreeLibrary would never return. Reported once
        // per running capture, and everything is let go all the same.
        ASSERT_TRUE(m_other.WaitForCalls(nOtherCalls + 1)) << "the new capture streams";
        const LONG lFaults = SimLoaderLockFaults();
        m_library.Unload();
        EXPECT_EQ(lFaults + 2, SimLoaderLockFaults());
        EXPECT_EQ(2, RecordEntries("loader lock fault: a wait for a thread to end"));
        m_baseline.loaderLockFaults += 2;
    }
}

// A webcam opens in the format it comes up in. With the platform's
// converters the sink gets RGB24 of that size, and of the sizes the library
// asks for; without them (Wine 8.0, measured: a YUY2-only camera does not
// connect to an RGB24-only sink) the capture opens, the device streams into
// the Smart Tee, and no frame reaches the callback.
class WebcamShapeTest : public ShapeTest {
protected:
    Size OpeningSize() const
    {
        return GetParam().nPreset == SIM_PRESET_WEBCAM ? Size{1280, 720} : Size{640, 480};
    }

    ::testing::AssertionResult NoFramesWhileTheDeviceStreams()
    {
        const LONG nDelivered = DeviceStats(0).framesDelivered;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (DeviceStats(0).framesDelivered < nDelivered + 3) {
            if (std::chrono::steady_clock::now() > deadline) {
                return ::testing::AssertionFailure() << "the device did not stream";
            }
            if (m_recorder.WaitForCalls(1, std::chrono::milliseconds(10))) {
                return ::testing::AssertionFailure() << "a frame reached the callback";
            }
        }
        return ::testing::AssertionSuccess();
    }
};

TEST_P(WebcamShapeTest, OpensAndStreamsInItsOwnFormatAndTheSizesAskedFor)
{
    EXPECT_EQ(OpeningSize().width, DeviceStats(0).currentWidth);
    m_library.StartCapture(0);
    if (GetParam().nConverters == SIM_CONVERTERS_NONE) {
        EXPECT_TRUE(NoFramesWhileTheDeviceStreams());
        m_library.StopCapture(0);
        m_library.ClearCapture(0);
        return;
    }
    EXPECT_TRUE(FramesOf(OpeningSize().width, OpeningSize().height));
    m_library.StopCapture(0);
    for (const Size size : {Size{320, 240}, Size{640, 480}}) {
        SCOPED_TRACE(size.width);
        m_library.SetVideoResolution(0, 24, size.width, size.height, 30);
        EXPECT_EQ(Resolution(size.width, size.height), m_library.GetResolution(0));
        m_library.StartCapture(0);
        EXPECT_TRUE(FramesOf(size.width, size.height));
        m_library.StopCapture(0);
    }
    m_library.ClearCapture(0);
}

// The library's sizes and rates on a webcam, stopped and running. With the
// platform's converters each request reaches the camera as its own YUY2 or
// NV12 type of the size and the frames come as RGB24 of that size; running,
// the capture is stopped for each change (the camera refuses changes while
// running, and a tee and a converter stand between it and the sink), and no
// frame comes in a size it does not have. Without converters the capture
// never reached the camera's stream: requests are recorded, nothing more.
TEST_P(WebcamShapeTest, SizesAndRatesStoppedAndRunning)
{
    if (GetParam().nConverters == SIM_CONVERTERS_NONE) {
        const SimDeviceStats before = DeviceStats(0);
        m_library.SetVideoResolution(0, 24, 320, 240, 15);
        m_library.StartCapture(0);
        m_library.SetVideoResolution(0, 24, 640, 480, 10);
        m_library.SetFrameRate(0, 5.0);
        EXPECT_EQ(Resolution(640, 480), m_library.GetResolution(0));
        EXPECT_EQ(before.setFormatCalls, DeviceStats(0).setFormatCalls);
        EXPECT_EQ(OpeningSize().width, DeviceStats(0).currentWidth);
        EXPECT_TRUE(NoFramesWhileTheDeviceStreams());
        m_library.ClearCapture(0);
        return;
    }
    // One chain at a time: the tee and the converter of the old format
    // are gone once the new chain runs. The sizes' own types are YUY2.
    auto oneChain = [] {
        return SimLiveObjects("SmartTee") == 1 && SimLiveObjects("YuvToRgbConverter") == 1;
    };
    // Set, then started at once: the very first frame has the size.
    m_library.SetVideoResolution(0, 24, 320, 240, 30);
    m_library.StartCapture(0);
    EXPECT_TRUE(FramesOf(320, 240));
    for (const FrameCall& call : Since(0)) {
        EXPECT_EQ(320, call.width);
        EXPECT_EQ(240, call.height);
    }
    EXPECT_TRUE(oneChain());
    m_library.SetVideoResolution(0, 24, 640, 480, 30);
    EXPECT_EQ(640, DeviceStats(0).currentWidth);
    EXPECT_TRUE(FramesAfterRunningChange(Size{320, 240}, Size{640, 480}));
    EXPECT_TRUE(oneChain());
    m_library.SetFrameRate(0, 15.0);
    EXPECT_EQ(kFifteenPerSecond, DeviceStats(0).currentAvgTimePerFrame);
    EXPECT_TRUE(FramesAfterRunningChange(Size{640, 480}, Size{640, 480}));
    // The size's own type carries its own rate, 30 fps.
    m_library.SetVideoResolution(0, 24, 320, 240, 30);
    EXPECT_EQ(320, DeviceStats(0).currentWidth);
    EXPECT_EQ(kThirtyPerSecond, DeviceStats(0).currentAvgTimePerFrame);
    EXPECT_TRUE(FramesAfterRunningChange(Size{640, 480}, Size{320, 240}));
    EXPECT_TRUE(oneChain());
    m_library.ClearCapture(0);
}

INSTANTIATE_TEST_SUITE_P(Devices, WebcamShapeTest, ::testing::ValuesIn(kWebcamShapes),
                         [](const ::testing::TestParamInfo<ShapeCase>& info) {
                             return std::string(info.param.name);
                         });

// A change that fails on a webcam behind the platform's converters, once
// the capture runs at 320x240.
class WebcamFailedChangeTest : public WebcamShapeTest {};

TEST_P(WebcamFailedChangeTest, LeavesTheCaptureRunningAsItWas)
{
    m_library.SetVideoResolution(0, 24, 320, 240, 30);
    ExpectFailedChangesLeaveItRunning();
    m_library.ClearCapture(0);
}

std::vector<ShapeCase> WebcamShapesWithConverters()
{
    std::vector<ShapeCase> shapes;
    for (const ShapeCase& shape : kWebcamShapes) {
        if (shape.nConverters != SIM_CONVERTERS_NONE) {
            shapes.push_back(shape);
        }
    }
    return shapes;
}

INSTANTIATE_TEST_SUITE_P(Devices, WebcamFailedChangeTest,
                         ::testing::ValuesIn(WebcamShapesWithConverters()),
                         [](const ::testing::TestParamInfo<ShapeCase>& info) {
                             return std::string(info.param.name);
                         });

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

INSTANTIATE_TEST_SUITE_P(Devices, FailedChangeTest, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<ShapeCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
