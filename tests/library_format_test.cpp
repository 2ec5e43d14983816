// Format control through the loaded library: the resolution and frame rate
// requests as the device sees them, and the frames that follow.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "LibraryTest.h"
#include "FrameRecorder.h"
#include "PlatformCounters.h"
#include "simctl.h"

namespace {

// Drives the capture library against a simulated device and checks two things: the format requests
// the device saw and the frames that came out. Most tests open a capture, make one or two requests
// and compare the device's counters with the snapshot taken right after opening. The library's own
// record shows up as well: GetResolution returns the requested size even when the device kept
// another, and a rate already recorded causes no further format call. Repeating a request
// therefore reveals whether the first one was recorded.
int64_t Resolution(int32_t width, int32_t height)
{
    // Width fills the low 32 bits and height the high 32, so 640 by 480 gives 0x000001E000000280.
    // The casts to uint32_t matter for negative sizes: without them the sign bits of -320 would
    // overwrite the height half.
    return int64_t(uint64_t(uint32_t(width)) | (uint64_t(uint32_t(height)) << 32));
}

class FormatTest : public LibraryTest {
protected:
    // Loads the library and opens a capture on device 0.
    void Open()
    {
        ASSERT_TRUE(m_library.Load());
        ASSERT_EQ(1, m_library.CreateCapture(&FrameRecorder::Callback, m_recorder.Context(), 0, 0));
        // Taken after the capture exists, so format calls made while creating it are already in
        // the baseline and the tests count only their own requests.
        m_before = DeviceStats(0);
    }

    // Waits until frames of the given geometry arrive.
    bool WaitForGeometry(int32_t width, int32_t height)
    {
        // Bounds the whole search, since a stream that keeps delivering the old geometry would
        // otherwise loop forever. It is checked between waits, not during them.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            if (!m_recorder.WaitForMoreCalls(1)) {
                return false;
            }
            const FrameCall call = m_recorder.Last();
            if (call.width == width && call.height == height) {
                // The geometry alone is not enough: the buffer must hold three bytes per pixel,
                // 230400 for 320 by 240. A wrong size fails at once instead of waiting for another
                // frame.
                return call.size == width * height * 3;
            }
        }
        return false;
    }

    FrameRecorder m_recorder;
    SimDeviceStats m_before{};
};

// A device that takes changes while running, on its preview pin: the
// change rides on the next sample, and the graph is never stopped for it.
TEST_F(FormatTest, ARunningCaptureSwitchesBetweenTheTwoSizes)
{
    SimDeviceSetPinLayout(0, SIM_PINS_CAPTURE_PREVIEW);
    SimDeviceSetFormatChangeMode(0, SIM_FORMAT_DYNAMIC);
    Open();
    m_library.StartCapture(0);
    ASSERT_TRUE(WaitForGeometry(320, 240));
    const int nStops = RecordEntries("FilterGraph Stop");
    m_library.SetVideoResolution(0, 24, 640, 480, 30);
    EXPECT_TRUE(WaitForGeometry(640, 480));
    EXPECT_EQ(Resolution(640, 480), m_library.GetResolution(0));
    m_library.SetVideoResolution(0, 24, 320, 240, 30);
    EXPECT_TRUE(WaitForGeometry(320, 240));
    EXPECT_EQ(nStops, RecordEntries("FilterGraph Stop"));
    m_library.ClearCapture(0);
}

// A device that refuses changes while running, as the platform's own
// capture filter does: the library stops the capture, makes the change and
// runs it again, all within the call, for a size and for a rate.
TEST_F(FormatTest, ADeviceThatRefusesChangesWhileRunningIsStoppedForThem)
{
    SimDeviceSetFormatChangeMode(0, SIM_FORMAT_NOT_STOPPED);
    Open();
    m_library.StartCapture(0);
    ASSERT_TRUE(WaitForGeometry(320, 240));
    const int nStops = RecordEntries("FilterGraph Stop");
    const int nRuns = RecordEntries("FilterGraph Run");
    m_library.SetVideoResolution(0, 24, 640, 480, 30);
    EXPECT_EQ(nStops + 1, RecordEntries("FilterGraph Stop"));
    EXPECT_EQ(nRuns + 1, RecordEntries("FilterGraph Run"));
    const int nChanged = m_recorder.Calls();
    EXPECT_TRUE(WaitForGeometry(640, 480));
    EXPECT_EQ(640, m_recorder.All()[size_t(nChanged)].width) << "a frame of the old size came";

    m_library.SetFrameRate(0, 10.0);
    EXPECT_EQ(1000000, DeviceStats(0).currentAvgTimePerFrame);
    EXPECT_EQ(nStops + 2, RecordEntries("FilterGraph Stop"));
    EXPECT_EQ(nRuns + 2, RecordEntries("FilterGraph Run"));
    EXPECT_TRUE(WaitForGeometry(640, 480));
    m_library.ClearCapture(0);
}

// Asking a running capture for the size and rate it has costs no gap: the
// graph is not stopped for it.
TEST_F(FormatTest, ARunningCaptureAskedForWhatItHasGoesOn)
{
    SimDeviceSetFormatChangeMode(0, SIM_FORMAT_NOT_STOPPED);
    Open();
    m_library.StartCapture(0);
    ASSERT_TRUE(WaitForGeometry(320, 240));
    const int nStops = RecordEntries("FilterGraph Stop");
    m_library.SetVideoResolution(0, 24, 320, 240, 30);
    EXPECT_EQ(nStops, RecordEntries("FilterGraph Stop"));
    m_library.SetVideoResolution(0, 24, 640, 480, 30);
    EXPECT_EQ(nStops + 1, RecordEntries("FilterGraph Stop"));
    ASSERT_TRUE(WaitForGeometry(640, 480));
    m_library.SetVideoResolution(0, 24, 640, 480, 30);
    m_library.SetFrameRate(0, 15.0);
    m_library.SetFrameRate(0, 15.0);
    EXPECT_EQ(nStops + 2, RecordEntries("FilterGraph Stop"));
    EXPECT_EQ(666666, DeviceStats(0).currentAvgTimePerFrame);
    EXPECT_TRUE(WaitForGeometry(640, 480));
    m_library.ClearCapture(0);
}

// A stopped capture stays stopped through a change, and no change asks the
// graph to reconnect a pin: the platform would do that after the call.
TEST_F(FormatTest, AStoppedCaptureStaysStopped)
{
    Open();
    const int nRuns = RecordEntries("FilterGraph Run");
    const LONG nReconnects = SimOperationCalls("IFilterGraph::Reconnect");
    m_library.SetVideoResolution(0, 24, 640, 480, 15);
    m_library.SetFrameRate(0, 10.0);
    EXPECT_EQ(640, DeviceStats(0).currentWidth);
    EXPECT_EQ(1000000, DeviceStats(0).currentAvgTimePerFrame);
    EXPECT_EQ(nRuns, RecordEntries("FilterGraph Run"));
    EXPECT_EQ(nReconnects, SimOperationCalls("IFilterGraph::Reconnect"));
    EXPECT_EQ(0, m_recorder.Calls());
    m_library.ClearCapture(0);
}

// Pairs a rate with the frame time expected for it, in units of 100 ns: 10000000 divided by the
// rate, with the fraction cut off. 15 gives 666666.67 and so 666666, not 666667.
struct RateCase {
    double fps;
    REFERENCE_TIME avgTimePerFrame;
};

class FrameRateTest : public FormatTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(FrameRateTest, TheDeviceIsAskedForTheMatchingFrameTime)
{
    Open();
    // 30 is already recorded for a new capture: go through another rate.
    if (GetParam().fps == 30.0) {
        // Any usable rate other than 30 would do here. Without this step the request for 30 would
        // match the record, and the device would never be asked.
        m_library.SetFrameRate(0, 12.0);
    }
    m_library.SetFrameRate(0, GetParam().fps);
    const SimDeviceStats after = DeviceStats(0);
    EXPECT_EQ(GetParam().avgTimePerFrame, after.lastSetAvgTimePerFrame);
    // The line above checks what was asked for; this one checks that the device adopted it.
    EXPECT_EQ(GetParam().avgTimePerFrame, after.currentAvgTimePerFrame);
    m_library.ClearCapture(0);
}

INSTANTIATE_TEST_SUITE_P(Conversion, FrameRateTest,
                         ::testing::Values(RateCase{30, 333333}, RateCase{25, 400000},
                                           RateCase{15, 666666}, RateCase{10, 1000000},
                                           RateCase{7.5, 1333333}, RateCase{5, 2000000},
                                           RateCase{1, 10000000}));

TEST_F(FormatTest, ThirtyOnANewCaptureTouchesNothing)
{
    Open();
    m_library.SetFrameRate(0, 30.0);
    // Neither half of this request reaches the format calls: 1 by 1 is not a size the library
    // passes on, and 30 is already the recorded rate.
    m_library.SetVideoResolution(0, 24, 1, 1, 30);
    const SimDeviceStats after = DeviceStats(0);
    EXPECT_EQ(m_before.getFormatCalls, after.getFormatCalls);
    EXPECT_EQ(m_before.setFormatCalls, after.setFormatCalls);
    m_library.ClearCapture(0);
}

TEST_F(FormatTest, AnUnsupportedSizeIsRecordedButTheRateStillChanges)
{
    Open();
    m_library.SetVideoResolution(0, 24, 800, 600, 15);
    EXPECT_EQ(Resolution(800, 600), m_library.GetResolution(0));
    const SimDeviceStats after = DeviceStats(0);
    // The single extra call is the rate step. The size step makes none, which is why the device
    // still reports a width of 320 below.
    EXPECT_EQ(m_before.setFormatCalls + 1, after.setFormatCalls);
    EXPECT_EQ(666666, after.lastSetAvgTimePerFrame);
    EXPECT_EQ(320, after.currentWidth);
    m_library.ClearCapture(0);
}

struct RefusedRequest {
    int32_t bits;
    int32_t width;
    int32_t height;
};

class RefusedResolutionTest : public FormatTest,
                              public ::testing::WithParamInterface<RefusedRequest> {};

// The rate is 30, already recorded for a new capture, so the rate step stays silent and any
// SetFormat call counted here could only come from the size.
TEST_P(RefusedResolutionTest, OnlyTheRequestedSizeIsRecorded)
{
    Open();
    const RefusedRequest request = GetParam();
    m_library.SetVideoResolution(0, request.bits, request.width, request.height, 30);
    EXPECT_EQ(Resolution(request.width, request.height), m_library.GetResolution(0));
    EXPECT_EQ(m_before.setFormatCalls, DeviceStats(0).setFormatCalls);
    m_library.ClearCapture(0);
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedResolutionTest,
                         ::testing::Values(RefusedRequest{24, 320, 480},  // 320 demands 240
                                           RefusedRequest{24, 640, 240},
                                           RefusedRequest{16, 640, 480},  // bit depth
                                           RefusedRequest{32, 320, 240},
                                           RefusedRequest{24, -320, -240},
                                           RefusedRequest{24, 0, 0}));

// The size comes at the rate asked with it, whatever the rate last set,
// in one change.
TEST_F(FormatTest, ASizeComesAtTheRateAskedWithIt)
{
    Open();
    m_library.SetFrameRate(0, 15.0);
    ASSERT_EQ(666666, DeviceStats(0).currentAvgTimePerFrame);
    const LONG nSetFormat = DeviceStats(0).setFormatCalls;
    m_library.SetVideoResolution(0, 24, 640, 480, 15);
    const SimDeviceStats after = DeviceStats(0);
    EXPECT_EQ(640, after.currentWidth);
    EXPECT_EQ(480, after.currentHeight);
    EXPECT_EQ(666666, after.currentAvgTimePerFrame);
    EXPECT_EQ(nSetFormat + 1, after.setFormatCalls);
    m_library.SetVideoResolution(0, 24, 320, 240, 10);
    EXPECT_EQ(320, DeviceStats(0).currentWidth);
    EXPECT_EQ(1000000, DeviceStats(0).currentAvgTimePerFrame);
    m_library.ClearCapture(0);
}

TEST_F(FormatTest, ACurrentFormatWithoutAVideoInfoHeaderTakesTheRateUnset)
{
    // With this format type the library reads the current format once, sets nothing and still
    // records the rate, unlike the short format block in the next test, where the rate stays
    // unrecorded.
    SimDeviceSetCurrentFormatType(0, &FORMAT_VideoInfo2);
    Open();
    m_library.SetFrameRate(0, 15.0);
    SimDeviceStats after = DeviceStats(0);
    EXPECT_EQ(m_before.getFormatCalls + 1, after.getFormatCalls);
    EXPECT_EQ(m_before.setFormatCalls, after.setFormatCalls);
    // 15 is recorded now: asking again touches nothing.
    m_library.SetFrameRate(0, 15.0);
    EXPECT_EQ(after.getFormatCalls, DeviceStats(0).getFormatCalls);
    m_library.ClearCapture(0);
}

TEST_F(FormatTest, ACurrentFormatTooShortForItsHeaderIsNotWrittenInto)
{
    // Leaves 80 of the header's 88 bytes. The frame time field would still fit, so the refusal
    // rests on the length of the whole header.
    SimDeviceSetCurrentFormatSize(0, LONG(sizeof(VIDEOINFOHEADER) - 8));
    Open();
    m_library.SetFrameRate(0, 15.0);
    SimDeviceStats after = DeviceStats(0);
    EXPECT_EQ(m_before.getFormatCalls + 1, after.getFormatCalls);
    EXPECT_EQ(m_before.setFormatCalls, after.setFormatCalls);
    // Not recorded: asking again reads the format again.
    m_library.SetFrameRate(0, 15.0);
    EXPECT_EQ(after.getFormatCalls + 1, DeviceStats(0).getFormatCalls);
    m_library.ClearCapture(0);
}

// Rates no device can have: not above zero, not a number, or a frame time
// below one unit of 100 ns or beyond a REFERENCE_TIME. Neither alone nor
// with a size do they reach the device.
TEST_F(FormatTest, UnusableRatesAreRefusedBeforeTheDevice)
{
    Open();
    const double kUnusable[] = {0.0,     -0.0,   std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(),
                                1e-300,  -1e-300, -5.0, -30.0, 4e7, 1e9, 1.5e7};
    for (double fps : kUnusable) {
        m_library.SetFrameRate(0, fps);
    }
    m_library.SetVideoResolution(0, 24, 800, 600, -30);
    EXPECT_EQ(m_before.getFormatCalls, DeviceStats(0).getFormatCalls);
    EXPECT_EQ(m_before.setFormatCalls, DeviceStats(0).setFormatCalls);
    // A size asked with such a rate comes at the type's own rate.
    m_library.SetVideoResolution(0, 24, 640, 480, -30);
    EXPECT_EQ(640, DeviceStats(0).currentWidth);
    EXPECT_EQ(333333, DeviceStats(0).currentAvgTimePerFrame);
    m_library.ClearCapture(0);
}

// 10,000,000 fps is a frame time of one unit: the fastest rate there is,
// which the device itself refuses.
TEST_F(FormatTest, TheFastestExpressibleRateIsLeftToTheDevice)
{
    Open();
    m_library.SetFrameRate(0, 1e7);
    const SimDeviceStats after = DeviceStats(0);
    EXPECT_EQ(m_before.setFormatCalls + 1, after.setFormatCalls);
    EXPECT_EQ(1, after.lastSetAvgTimePerFrame);
    EXPECT_EQ(m_before.setFormatAccepted, after.setFormatAccepted);
    EXPECT_EQ(333333, after.currentAvgTimePerFrame);
    m_library.ClearCapture(0);
}

// One way for a rate change to fail: the operation, the result it gives and how many calls it
// affects. The FindInterface rows need 2 because each change looks up Interleaved and then Video;
// failing only the first would leave the second to succeed.
struct LookupFailure {
    const char* name;
    const char* operation;
    HRESULT hr;
    int count;
};

class FormatFailureTest : public FormatTest, public ::testing::WithParamInterface<LookupFailure> {};

TEST_P(FormatFailureTest, AFailedRateChangeIsNotRecorded)
{
    Open();
    // Injected after Open, so creating the capture is not affected.
    SimInjectFailure(GetParam().operation, GetParam().hr, 0, GetParam().count);
    m_library.SetFrameRate(0, 10.0);
    SimClearFailures();
    // Read after the failed attempt, because that attempt may itself have counted as a SetFormat
    // call. The retry must then add exactly one.
    const SimDeviceStats afterFailure = DeviceStats(0);
    // 10 was not recorded, so asking again reaches the device.
    m_library.SetFrameRate(0, 10.0);
    EXPECT_EQ(afterFailure.setFormatCalls + 1, DeviceStats(0).setFormatCalls);
    EXPECT_EQ(1000000, DeviceStats(0).currentAvgTimePerFrame);
    m_library.ClearCapture(0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FormatFailureTest,
    ::testing::Values(
        LookupFailure{"NoStreamConfig", "ICaptureGraphBuilder2::FindInterface", E_NOINTERFACE, 2},
        // The lookup wants S_OK: a success code is no stream configuration,
        // and the interface that came with it is let go.
        LookupFailure{"LookupAnswersSFalse", "ICaptureGraphBuilder2::FindInterface", S_FALSE, 2},
        LookupFailure{"GetFormatFails", "IAMStreamConfig::GetFormat", E_FAIL, 1},
        LookupFailure{"SetFormatFails", "IAMStreamConfig::SetFormat", E_FAIL, 1},
        LookupFailure{"SetFormatAnswersSFalse", "IAMStreamConfig::SetFormat", S_FALSE, 1}),
    [](const ::testing::TestParamInfo<LookupFailure>& info) { return info.param.name; });

// The device's capture pin carries video, not interleaved streams: the
// Interleaved lookup finds nothing (as under Wine 8.0) and the Video one
// the pin's stream configuration. Each change asks both, in that order.
TEST_F(FormatTest, TheLookupFallsBackFromInterleavedToVideo)
{
    Open();
    const LONG lInterleaved = SimOperationCalls("ICaptureGraphBuilder2::FindInterface(Interleaved)");
    const LONG lVideo = SimOperationCalls("ICaptureGraphBuilder2::FindInterface(Video)");
    m_library.SetFrameRate(0, 10.0);
    EXPECT_EQ(1000000, DeviceStats(0).currentAvgTimePerFrame);
    EXPECT_EQ(lInterleaved + 1, SimOperationCalls("ICaptureGraphBuilder2::FindInterface(Interleaved)"));
    EXPECT_EQ(lVideo + 1, SimOperationCalls("ICaptureGraphBuilder2::FindInterface(Video)"));

    // The resolution change looks the same way; the size it sets carries
    // the rate, so no rate step follows.
    m_library.SetVideoResolution(0, 24, 640, 480, 10);
    EXPECT_EQ(lInterleaved + 2, SimOperationCalls("ICaptureGraphBuilder2::FindInterface(Interleaved)"));
    EXPECT_EQ(lVideo + 2, SimOperationCalls("ICaptureGraphBuilder2::FindInterface(Video)"));
    EXPECT_EQ(640, DeviceStats(0).currentWidth);
    m_library.ClearCapture(0);
}

TEST_F(FormatTest, ACaptureWithoutABoundDeviceOnlyRecordsTheSize)
{
    ASSERT_TRUE(m_library.Load());
    // Only one bind fails, the one made by the next CreateCapture. That call still returns 1,
    // leaving a capture with no device behind it, and the requests below must cope with that.
    SimInjectFailure("IMoniker::BindToObject", E_FAIL, 0, 1);
    ASSERT_EQ(1, m_library.CreateCapture(&FrameRecorder::Callback, m_recorder.Context(), 0, 0));
    m_library.SetVideoResolution(0, 24, 640, 480, 15);
    m_library.SetFrameRate(0, 10.0);
    EXPECT_EQ(Resolution(640, 480), m_library.GetResolution(0));
    m_library.ClearCapture(0);
}

TEST_F(FormatTest, ResolutionOfEmptyAndNewSlotsIsZero)
{
    ASSERT_TRUE(m_library.Load());
    EXPECT_EQ(0, m_library.GetResolution(0));
    // A null callback is enough here, since the capture is never started.
    ASSERT_EQ(1, m_library.CreateCapture(nullptr, 0, 1, 0));
    EXPECT_EQ(0, m_library.GetResolution(1));
    m_library.SetVideoResolution(1, 24, 640, 480, 30);
    EXPECT_EQ(Resolution(640, 480), m_library.GetResolution(1));
    // A new capture in the slot starts again from nothing.
    ASSERT_EQ(1, m_library.CreateCapture(nullptr, 0, 1, 0));
    EXPECT_EQ(0, m_library.GetResolution(1));
    m_library.ClearCapture(1);
}

// The time between frames follows the rate: measured over whole frames,
// and compared as a ratio.
TEST_F(FormatTest, ALowerRateSlowsTheFrames)
{
    Open();
    // Returns the average milliseconds per frame over the given number of frames. It measures from
    // the moment of the call, so a frame should just have arrived.
    auto interval = [this](int frames) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(m_recorder.WaitForMoreCalls(frames));
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                   .count() /
               frames;
    };
    m_library.SetFrameRate(0, 5.0);
    m_library.StartCapture(0);
    // Waiting for the first frame keeps the start-up time out of the measurement.
    ASSERT_TRUE(m_recorder.WaitForCalls(1));
    const double slow = interval(3);
    // The device takes a new rate only while stopped.
    m_library.StopCapture(0);
    m_library.SetFrameRate(0, 30.0);
    m_library.StartCapture(0);
    // Counts from now on: the recorder still holds the frames of the slow run, so waiting for a
    // total of one would return at once.
    ASSERT_TRUE(m_recorder.WaitForMoreCalls(1));
    const double fast = interval(6);
    // Nominally 200 ms against 33.3 ms, a ratio of 6. Asking only for more than 3 leaves room for
    // scheduling delays on a busy machine.
    EXPECT_GT(slow, fast * 3) << "5 fps: " << slow << " ms a frame, 30 fps: " << fast << " ms";
    m_library.ClearCapture(0);
}

} // namespace
