// Any mode of a capture's device through the loaded library: a size, a
// rate and optionally a subtype asked with _SetCaptureMode, stopped and
// running, the frames that follow as 24-bit RGB of the size, the mode in
// use as _GetCaptureMode gives it, and every answer for what cannot be.
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <string>

#include "FrameRecorder.h"
#include "LibraryTest.h"
#include "PlatformCounters.h"
#include "simctl.h"

namespace {

const REFERENCE_TIME kThirtyPerSecond = 333333;

class CaptureModeTest : public LibraryTest {
protected:
    // A webcam with five sizes in YUY2, NV12 and MJPG whose uncompressed HD
    // modes are bandwidth-bound (1280x720 at 10 fps, 1920x1080 at 5), on
    // Windows with the platform's converters, or under Wine without.
    void OpenWebcam(int nConverters)
    {
        SimSetConverterProfile(nConverters);
        SimDeviceApplyPreset(0, SIM_PRESET_WEBCAM);
        SimDeviceSetFrameRates(0, SIM_RATES_UP_TO_FORMAT);
        Open();
    }

    void Open()
    {
        ASSERT_TRUE(m_library.Load());
        ASSERT_EQ(1, m_library.CreateCapture(&FrameRecorder::Callback, m_recorder.Context(), 0, 0));
    }

    ::testing::AssertionResult FramesOf(int32_t width, int32_t height)
    {
        if (!m_recorder.WaitForRunOf(width, height)) {
            return ::testing::AssertionFailure() << "no frames of " << width << "x" << height;
        }
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult ModeIs(int32_t width, int32_t height, uint32_t subtype, double fps)
    {
        DSCAPTURE_CAPTURE_MODE mode{};
        const int32_t result = m_library.GetCaptureMode(0, &mode);
        if (result != DSCAPTURE_OK || mode.width != width || mode.height != height ||
            mode.subtype != subtype || mode.fps != fps) {
            const char code[5] = {char(mode.subtype), char(mode.subtype >> 8),
                                  char(mode.subtype >> 16), char(mode.subtype >> 24), 0};
            return ::testing::AssertionFailure()
                   << "answer " << result << ": " << mode.width << "x" << mode.height << ", subtype "
                   << code << ", " << mode.fps << " fps";
        }
        return ::testing::AssertionSuccess();
    }

    FrameRecorder m_recorder;
};

struct ModeCase {
    int32_t width;
    int32_t height;
    double fps;
    uint32_t asked;  // the subtype asked for, or DSCAPTURE_SUBTYPE_OTHER
    uint32_t chosen; // the device's subtype it runs in
    REFERENCE_TIME avgTimePerFrame;
};

// Every size of the webcam, running, each at a rate: 30 fps at HD only in
// MJPG, lower sizes and rates in YUY2, a subtype asked for where it is
// given; the frames are RGB24 of each size.
TEST_F(CaptureModeTest, EveryModeOfAWebcamReachesTheFramesWhileRunning)
{
    OpenWebcam(SIM_CONVERTERS_WINDOWS);
    m_library.StartCapture(0);
    ASSERT_TRUE(FramesOf(1280, 720));
    const ModeCase aModes[] = {
        {1280, 720, 30, DSCAPTURE_SUBTYPE_OTHER, DSCAPTURE_SUBTYPE_MJPG, kThirtyPerSecond},
        {1920, 1080, 30, DSCAPTURE_SUBTYPE_OTHER, DSCAPTURE_SUBTYPE_MJPG, kThirtyPerSecond},
        {1280, 720, 10, DSCAPTURE_SUBTYPE_OTHER, DSCAPTURE_SUBTYPE_YUY2, 1000000},
        {1280, 720, 10, DSCAPTURE_SUBTYPE_MJPG, DSCAPTURE_SUBTYPE_MJPG, 1000000},
        {160, 120, 30, DSCAPTURE_SUBTYPE_OTHER, DSCAPTURE_SUBTYPE_YUY2, kThirtyPerSecond},
        {640, 480, 15, DSCAPTURE_SUBTYPE_NV12, DSCAPTURE_SUBTYPE_NV12, 666666},
        // Faster than 1920x1080 YUY2 goes: its fastest.
        {1920, 1080, 30, DSCAPTURE_SUBTYPE_YUY2, DSCAPTURE_SUBTYPE_YUY2, 2000000},
    };
    for (const ModeCase& mode : aModes) {
        SCOPED_TRACE(std::to_string(mode.width) + "x" + std::to_string(mode.height) + " at " +
                     std::to_string(mode.fps));
        ASSERT_EQ(DSCAPTURE_OK,
                  m_library.SetCaptureMode(0, mode.width, mode.height, mode.fps, mode.asked));
        const SimDeviceStats stats = DeviceStats(0);
        EXPECT_EQ(mode.width, stats.currentWidth);
        EXPECT_EQ(mode.avgTimePerFrame, stats.currentAvgTimePerFrame);
        EXPECT_TRUE(FramesOf(mode.width, mode.height));
        EXPECT_TRUE(ModeIs(mode.width, mode.height, mode.chosen,
                           mode.avgTimePerFrame == 2000000 ? 5.0 : mode.fps));
    }
    // _GetResolution keeps reporting _SetVideoResolution's requests alone.
    EXPECT_EQ(0, m_library.GetResolution(0));
    m_library.ClearCapture(0);
}

// Stopped, the change is complete when the call returns: the first frame
// after the start has the size. A rate of 0 asks for none: the subtypes'
// order alone decides, and the type runs at its own rate.
TEST_F(CaptureModeTest, AStoppedCaptureStartsInTheMode)
{
    OpenWebcam(SIM_CONVERTERS_WINDOWS);
    ASSERT_EQ(DSCAPTURE_OK, m_library.SetCaptureMode(0, 1920, 1080, 0, DSCAPTURE_SUBTYPE_OTHER));
    EXPECT_TRUE(ModeIs(1920, 1080, DSCAPTURE_SUBTYPE_YUY2, 5.0));
    EXPECT_EQ(0, m_recorder.Calls());
    m_library.StartCapture(0);
    ASSERT_TRUE(m_recorder.WaitForCalls(1));
    EXPECT_EQ(1920, m_recorder.All().front().width);
    EXPECT_EQ(1080, m_recorder.All().front().height);
    m_library.ClearCapture(0);
}

// On a camera of 24-bit RGB the type is taken as it is; a subtype it
// offers but the platform cannot convert (no converter, as under Wine) is
// refused, and the capture goes on as it was.
TEST_F(CaptureModeTest, ARefusedModeLeavesTheCaptureAsItWas)
{
    Open();
    m_library.StartCapture(0);
    ASSERT_EQ(DSCAPTURE_OK, m_library.SetCaptureMode(0, 640, 480, 15, DSCAPTURE_SUBTYPE_OTHER));
    EXPECT_TRUE(FramesOf(640, 480));
    EXPECT_TRUE(ModeIs(640, 480, DSCAPTURE_SUBTYPE_RGB24, 15.0));
    EXPECT_EQ(DSCAPTURE_REFUSED, m_library.SetCaptureMode(0, 320, 240, 30, DSCAPTURE_SUBTYPE_YUY2));
    EXPECT_EQ(640, DeviceStats(0).currentWidth);
    EXPECT_TRUE(FramesOf(640, 480));
    EXPECT_TRUE(ModeIs(640, 480, DSCAPTURE_SUBTYPE_RGB24, 15.0));
    m_library.ClearCapture(0);
}

// What cannot be asked: answered before the device is, and the capture
// is left as it was.
TEST_F(CaptureModeTest, WhatCannotBeAskedIsAnswered)
{
    OpenWebcam(SIM_CONVERTERS_WINDOWS);
    const LONG nSetFormat = DeviceStats(0).setFormatCalls;
    struct Refusal {
        int32_t index;
        int32_t width;
        int32_t height;
        double fps;
        uint32_t subtype;
        int32_t result;
    };
    const double kNaN = std::numeric_limits<double>::quiet_NaN();
    const Refusal aRefusals[] = {
        {0, 800, 600, 30, DSCAPTURE_SUBTYPE_OTHER, DSCAPTURE_NOT_SUPPORTED},
        {0, 640, 480, 30, DSCAPTURE_SUBTYPE_RGB24, DSCAPTURE_NOT_SUPPORTED},
        {0, 640, 480, 30, DSCAPTURE_FOURCC('H', '2', '6', '4'), DSCAPTURE_NOT_SUPPORTED},
        {0, 0, 480, 30, DSCAPTURE_SUBTYPE_OTHER, DSCAPTURE_BAD_ARGUMENT},
        {0, 640, -480, 30, DSCAPTURE_SUBTYPE_OTHER, DSCAPTURE_BAD_ARGUMENT},
        {0, 640, 480, -30, DSCAPTURE_SUBTYPE_OTHER, DSCAPTURE_BAD_ARGUMENT},
        {0, 640, 480, kNaN, DSCAPTURE_SUBTYPE_OTHER, DSCAPTURE_BAD_ARGUMENT},
        {0, 640, 480, 4e7, DSCAPTURE_SUBTYPE_OTHER, DSCAPTURE_BAD_ARGUMENT},
        {1, 640, 480, 30, DSCAPTURE_SUBTYPE_OTHER, DSCAPTURE_EMPTY_SLOT},
        {-1, 640, 480, 30, DSCAPTURE_SUBTYPE_OTHER, DSCAPTURE_BAD_INDEX},
        {DSCAPTURE_SLOTS, 640, 480, 30, DSCAPTURE_SUBTYPE_OTHER, DSCAPTURE_BAD_INDEX},
    };
    for (const Refusal& refusal : aRefusals) {
        SCOPED_TRACE(std::to_string(refusal.index) + ": " + std::to_string(refusal.width) + "x" +
                     std::to_string(refusal.height) + " at " + std::to_string(refusal.fps));
        EXPECT_EQ(refusal.result, m_library.SetCaptureMode(refusal.index, refusal.width,
                                                           refusal.height, refusal.fps,
                                                           refusal.subtype));
    }
    EXPECT_EQ(nSetFormat, DeviceStats(0).setFormatCalls);
    EXPECT_TRUE(ModeIs(1280, 720, DSCAPTURE_SUBTYPE_MJPG, 30.0));

    DSCAPTURE_CAPTURE_MODE mode{};
    EXPECT_EQ(DSCAPTURE_BAD_ARGUMENT, m_library.GetCaptureMode(0, nullptr));
    EXPECT_EQ(DSCAPTURE_EMPTY_SLOT, m_library.GetCaptureMode(1, &mode));
    EXPECT_EQ(DSCAPTURE_BAD_INDEX, m_library.GetCaptureMode(-1, &mode));
    EXPECT_EQ(0, mode.width);

    // From inside a callback both would wait for a streaming thread.
    int32_t inCallbackSet = -1;
    int32_t inCallbackGet = -1;
    m_recorder.onCall = [&](const FrameCall&) {
        if (inCallbackSet < 0) {
            DSCAPTURE_CAPTURE_MODE inside{};
            inCallbackGet = m_library.GetCaptureMode(0, &inside);
            inCallbackSet = m_library.SetCaptureMode(0, 640, 480, 30, DSCAPTURE_SUBTYPE_OTHER);
        }
    };
    m_library.StartCapture(0);
    ASSERT_TRUE(m_recorder.WaitForCalls(2));
    m_library.StopCapture(0);
    m_recorder.onCall = nullptr;
    EXPECT_EQ(DSCAPTURE_IN_CALLBACK, inCallbackSet);
    EXPECT_EQ(DSCAPTURE_IN_CALLBACK, inCallbackGet);
    m_library.ClearCapture(0);
}

// A webcam whose stream never reached the library (no converter for any
// of its types, as under Wine 8.0): no device to ask, no mode in use.
TEST_F(CaptureModeTest, AWebcamWithoutConvertersHasNoMode)
{
    OpenWebcam(SIM_CONVERTERS_NONE);
    EXPECT_EQ(DSCAPTURE_NO_DEVICE, m_library.SetCaptureMode(0, 640, 480, 30, DSCAPTURE_SUBTYPE_OTHER));
    DSCAPTURE_CAPTURE_MODE mode{};
    EXPECT_EQ(DSCAPTURE_NO_DEVICE, m_library.GetCaptureMode(0, &mode));
    m_library.ClearCapture(0);
}

} // namespace
