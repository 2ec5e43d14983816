// Captures opened with _CreateCaptureEx, through the loaded library: each
// frame's description (its count, with the frames lost where the device's
// stamps tell, and its times) against the camera's own numbering and
// stamps. Every scenario runs on cameras of the
// shapes real ones have: a preview pin that stamps its frames, a capture
// pin only (the platform's Smart Tee takes the stamps off), and a webcam
// without RGB behind the platform's converter.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "DescribedFrameRecorder.h"
#include "LibraryTest.h"
#include "simctl.h"

namespace {

using std::chrono::milliseconds;

const REFERENCE_TIME kThirtyPerSecond = 333333;

LONGLONG Now()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart; // 10 MHz on the simulated platform: 100 ns units
}

struct Shape {
    const char* name;
    int nPinLayout;
    int nPreset;      // -1: the default camera
    bool bConverters; // the Windows converters, for a webcam without RGB
    bool bStamped;    // the sink gets the device's times and numbers
};

const Shape kShapes[] = {
    {"PreviewPin", SIM_PINS_CAPTURE_PREVIEW, -1, false, true},
    {"CaptureOnly", SIM_PINS_CAPTURE_ONLY, -1, false, false},
    {"WebcamThroughConverter", SIM_PINS_CAPTURE_ONLY, SIM_PRESET_WEBCAM_UNCOMPRESSED, true, false},
    {"WebcamPreviewThroughConverter", SIM_PINS_CAPTURE_PREVIEW, SIM_PRESET_WEBCAM_UNCOMPRESSED, true,
     true},
};

void ApplyShape(int device, const Shape& shape)
{
    if (shape.bConverters) {
        SimSetConverterProfile(SIM_CONVERTERS_WINDOWS);
    }
    if (shape.nPreset >= 0) {
        SimDeviceApplyPreset(device, shape.nPreset);
    }
    SimDeviceSetPinLayout(device, shape.nPinLayout);
}

class FramesTest : public LibraryTest {
protected:
    int32_t Open(int32_t index, DescribedFrameRecorder& recorder, int32_t flags = 0)
    {
        return m_library.CreateCaptureEx(index, &DescribedFrameRecorder::Callback, recorder.User(),
                                         flags);
    }
};

class ShapedFramesTest : public FramesTest, public ::testing::WithParamInterface<Shape> {
protected:
    void SetUp() override
    {
        FramesTest::SetUp();
        ApplyShape(0, GetParam());
    }
};

// --- the description of each frame ---------------------------------------------------------

TEST_P(ShapedFramesTest, EachFrameComesDescribed)
{
    ASSERT_TRUE(m_library.Load());
    DescribedFrameRecorder recorder;
    ASSERT_EQ(DSCAPTURE_OK, Open(0, recorder));
    const LONGLONG before = Now();
    m_library.StartCapture(0);
    ASSERT_TRUE(recorder.WaitForFrames(6));
    m_library.ClearCapture(0);
    const LONGLONG after = Now();

    const std::vector<DescribedFrame> frames = recorder.All();
    for (size_t i = 0; i < frames.size(); i++) {
        SCOPED_TRACE(i);
        const DSCAPTURE_FRAME& frame = frames[i].frame;
        EXPECT_GT(frame.width, 0);
        EXPECT_GT(frame.height, 0);
        EXPECT_EQ((frame.width * 3 + 3) & ~3, frame.stride);
        EXPECT_EQ(frame.stride * frame.height, frame.size);
        EXPECT_EQ(1, frame.deviceNumber);
        EXPECT_NE(nullptr, frame.pixels);
        EXPECT_EQ(0, frame.flags & DSCAPTURE_FRAME_TOP_DOWN);
        EXPECT_GE(frame.receivedTime, before);
        EXPECT_LE(frame.receivedTime, after);
        const int32_t stamps = DSCAPTURE_FRAME_SAMPLE_TIME | DSCAPTURE_FRAME_COUNTS_LOST;
        EXPECT_EQ(GetParam().bStamped ? stamps : 0, frame.flags & stamps);
        if (!GetParam().bStamped) {
            EXPECT_EQ(0, frame.sampleTime);
        }
        if (i == 0) {
            EXPECT_EQ(1, frame.frameNumber);
            continue;
        }
        const DescribedFrame& last = frames[i - 1];
        EXPECT_GE(frame.receivedTime, last.frame.receivedTime);
        const long long step = frame.frameNumber - last.frame.frameNumber;
        if (!GetParam().bStamped) {
            EXPECT_EQ(1, step);
            continue;
        }
        // The camera's own numbering and its sensor's pace.
        EXPECT_GE(step, 1);
        if (frames[i].drawnNumber >= 0 && last.drawnNumber >= 0) {
            EXPECT_EQ(frames[i].drawnNumber - last.drawnNumber, step);
        }
        EXPECT_EQ(step * kThirtyPerSecond, frame.sampleTime - last.frame.sampleTime);
    }
}

// A callback that holds its capture up costs frames. Where the device's
// stamps reach the library they show as a gap in the count, exactly as
// many as the camera's numbering skipped; elsewhere the count goes on by
// one while the camera's numbers jump.
TEST_P(ShapedFramesTest, FramesLostBehindASlowCallbackShowWhereTheStampsTell)
{
    ASSERT_TRUE(m_library.Load());
    DescribedFrameRecorder recorder;
    recorder.onFrame = [](const DescribedFrame& described) {
        if (described.frame.frameNumber == 3) {
            // The slowness under test: five frame times and more.
            std::this_thread::sleep_for(milliseconds(200));
        }
    };
    ASSERT_EQ(DSCAPTURE_OK, Open(0, recorder));
    m_library.StartCapture(0);
    ASSERT_TRUE(recorder.WaitForFrames(6));
    m_library.ClearCapture(0);

    const std::vector<DescribedFrame> frames = recorder.All();
    const DescribedFrame& slow = frames[2];
    const DescribedFrame& next = frames[3];
    ASSERT_EQ(3, slow.frame.frameNumber);
    const long long drawnStep = next.drawnNumber - slow.drawnNumber;
    if (next.drawnNumber >= 0 && slow.drawnNumber >= 0) {
        EXPECT_GT(drawnStep, 1) << "the camera lost no frame";
    }
    const long long step = next.frame.frameNumber - slow.frame.frameNumber;
    if (GetParam().bStamped) {
        EXPECT_GT(step, 1);
        if (next.drawnNumber >= 0 && slow.drawnNumber >= 0) {
            EXPECT_EQ(drawnStep, step);
        }
        EXPECT_EQ(step * kThirtyPerSecond, next.frame.sampleTime - slow.frame.sampleTime);
    } else {
        EXPECT_EQ(1, step);
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, ShapedFramesTest, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<Shape>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(FramesTest, TheCountStartsAgainAtEachStartAndGoesOnThroughAFormatChange)
{
    SimDeviceSetPinLayout(0, SIM_PINS_CAPTURE_PREVIEW);
    ASSERT_TRUE(m_library.Load());
    DescribedFrameRecorder recorder;
    recorder.keepPictures = false;
    ASSERT_EQ(DSCAPTURE_OK, Open(0, recorder));
    m_library.StartCapture(0);
    ASSERT_TRUE(recorder.WaitForFrames(3));
    // Starting a running capture changes nothing.
    m_library.StartCapture(0);
    ASSERT_TRUE(recorder.WaitForMoreFrames(2));
    m_library.StopCapture(0);
    std::vector<DescribedFrame> frames = recorder.All();
    for (size_t i = 0; i < frames.size(); i++) {
        EXPECT_GE(frames[i].frame.frameNumber, (long long)i + 1);
    }

    recorder.Clear();
    m_library.StartCapture(0);
    ASSERT_TRUE(recorder.WaitForFrames(2));
    EXPECT_EQ(1, recorder.All()[0].frame.frameNumber);
    // The camera refuses changes while running: the library stops it and
    // runs it again, and the count goes on.
    const long long before = recorder.All().back().frame.frameNumber;
    m_library.SetVideoResolution(0, 24, 640, 480, 30);
    ASSERT_TRUE(recorder.WaitForMoreFrames(1));
    m_library.ClearCapture(0);
    frames = recorder.All();
    EXPECT_EQ(640, frames.back().frame.width);
    EXPECT_GT(frames.back().frame.frameNumber, before);
}

TEST_F(FramesTest, OpeningAnswersForWhatItCannotDo)
{
    ASSERT_TRUE(m_library.Load());
    DescribedFrameRecorder recorder;
    EXPECT_EQ(DSCAPTURE_BAD_INDEX, Open(-1, recorder));
    EXPECT_EQ(DSCAPTURE_BAD_INDEX, Open(DSCAPTURE_SLOTS, recorder));
    EXPECT_EQ(DSCAPTURE_BAD_ARGUMENT, Open(0, recorder, 0x2));

    // Position 5 has no device: the capture the slot held stays.
    ASSERT_EQ(1, m_library.CreateCapture(nullptr, 0, 5, 0));
    m_library.SetVideoResolution(5, 24, 640, 480, 30);
    EXPECT_EQ(DSCAPTURE_NO_DEVICE, Open(5, recorder));
    EXPECT_EQ(int64_t(640) | (int64_t(480) << 32), m_library.GetResolution(5));
    m_library.ClearCapture(5);

    // A thread outside COM gets no graph: the slot is left as it was.
    ASSERT_EQ(DSCAPTURE_OK, Open(0, recorder));
    int32_t outside = -1;
    std::thread([&] { outside = Open(0, recorder); }).join();
    EXPECT_EQ(DSCAPTURE_REFUSED, outside);
    m_library.StartCapture(0);
    EXPECT_TRUE(recorder.WaitForFrames(1));
    m_library.ClearCapture(0);

    // A null callback that keeps nothing opens a capture that delivers
    // nowhere, as the nine's do.
    EXPECT_EQ(DSCAPTURE_OK, m_library.CreateCaptureEx(0, nullptr, nullptr, 0));
    m_library.ClearCapture(0);
}

// What the header says of the nine's callback holds: the calls that would
// wait for a streaming thread are refused inside it, the reading ones work,
// and once a clear has returned no callback comes.
TEST_F(FramesTest, InsideTheCallbackOnlyTheReadingCallsWork)
{
    ASSERT_TRUE(m_library.Load());
    DescribedFrameRecorder recorder;
    recorder.keepPictures = false;
    std::atomic<int32_t> opened{-1};
    std::atomic<int64_t> resolution{-1};
    std::atomic<int> calls{0};
    CaptureLibrary& library = m_library;
    recorder.onFrame = [&](const DescribedFrame&) {
        if (calls++ != 0) {
            return;
        }
        DescribedFrameRecorder other;
        opened = library.CreateCaptureEx(1, nullptr, other.User(), 0);
        library.StopCapture(0);
        resolution = library.GetResolution(0);
    };
    ASSERT_EQ(DSCAPTURE_OK, Open(0, recorder));
    m_library.SetVideoResolution(0, 24, 320, 240, 30);
    m_library.StartCapture(0);
    ASSERT_TRUE(recorder.WaitForFrames(3)) << "the stop inside the callback was not refused";
    EXPECT_EQ(DSCAPTURE_IN_CALLBACK, opened.load());
    EXPECT_EQ(int64_t(320) | (int64_t(240) << 32), resolution.load());
    m_library.ClearCapture(0);
    const size_t cleared = recorder.Count();
    std::this_thread::sleep_for(milliseconds(200));
    EXPECT_EQ(cleared, recorder.Count()) << "a callback came after _ClearCapture returned";
}

} // namespace
