// Captures opened with _CreateCaptureEx, through the loaded library: each
// frame's description (its count, with the frames lost where the device's
// stamps tell, and its times) against the camera's own numbering and
// stamps, and the newest frame copied in every layout, checked pixel by
// pixel, for slow and fast readers. Every scenario runs on cameras of the
// shapes real ones have: a preview pin that stamps its frames, a capture
// pin only (the platform's Smart Tee takes the stamps off), and a webcam
// without RGB behind the platform's converter.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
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
    // The third callback is the slow one, whatever the count says: a busy
    // machine may have cost frames before it.
    int nCalls = 0;
    recorder.onFrame = [&nCalls](const DescribedFrame&) {
        if (++nCalls == 3) {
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
// wait for a streaming thread are refused inside it, the reading ones work
// (the newest-frame copy among them), and once a clear has returned no
// callback comes.
TEST_F(FramesTest, InsideTheCallbackOnlyTheReadingCallsWork)
{
    ASSERT_TRUE(m_library.Load());
    DescribedFrameRecorder recorder;
    recorder.keepPictures = false;
    std::atomic<int32_t> opened{-1}, copied{-1}, copiedFlags{0};
    std::atomic<int> calls{0};
    CaptureLibrary& library = m_library;
    recorder.onFrame = [&](const DescribedFrame&) {
        if (calls++ != 0) {
            return;
        }
        DescribedFrameRecorder other;
        opened = library.CreateCaptureEx(1, nullptr, other.User(), 0);
        library.StopCapture(0);
        static unsigned char s_picture[320 * 240 * 4];
        DSCAPTURE_FRAME frame{};
        copied = library.CopyLatestFrame(0, DSCAPTURE_RGBA32, s_picture, 0, sizeof s_picture, &frame);
        copiedFlags = frame.flags;
    };
    ASSERT_EQ(DSCAPTURE_OK, Open(0, recorder, DSCAPTURE_KEEP_LATEST));
    m_library.StartCapture(0);
    ASSERT_TRUE(recorder.WaitForFrames(3)) << "the stop inside the callback was not refused";
    EXPECT_EQ(DSCAPTURE_IN_CALLBACK, opened.load());
    EXPECT_EQ(DSCAPTURE_OK, copied.load());
    EXPECT_NE(0, copiedFlags.load() & DSCAPTURE_FRAME_NEW);
    m_library.ClearCapture(0);
    const size_t cleared = recorder.Count();
    std::this_thread::sleep_for(milliseconds(200));
    EXPECT_EQ(cleared, recorder.Count()) << "a callback came after _ClearCapture returned";
}

// --- the newest frame ------------------------------------------------------------------------

struct LayoutCase {
    const char* name;
    int32_t layout;
};

const LayoutCase kLayouts[] = {
    {"Bgr24", DSCAPTURE_BGR24},
    {"Rgb24", DSCAPTURE_RGB24},
    {"Bgra32", DSCAPTURE_BGRA32},
    {"Rgba32", DSCAPTURE_RGBA32},
    {"Bgr24TopDown", DSCAPTURE_BGR24 | DSCAPTURE_TOP_DOWN},
    {"Rgb24TopDown", DSCAPTURE_RGB24 | DSCAPTURE_TOP_DOWN},
    {"Bgra32TopDown", DSCAPTURE_BGRA32 | DSCAPTURE_TOP_DOWN},
    {"Rgba32TopDown", DSCAPTURE_RGBA32 | DSCAPTURE_TOP_DOWN},
};

int32_t PixelBytes(int32_t layout)
{
    const int32_t order = layout & 3;
    return order == DSCAPTURE_BGRA32 || order == DSCAPTURE_RGBA32 ? 4 : 3;
}

// Rows of a stride of 0: BGR24's as delivered, the others unpadded.
int32_t OwnStride(int32_t layout, int32_t width)
{
    const int32_t row = width * PixelBytes(layout);
    return (layout & 3) == DSCAPTURE_BGR24 ? (row + 3) & ~3 : row;
}

const unsigned char kUntouched = 0xCD;

// Every pixel of `copy` (rows `stride` apart) against the frame's own
// picture as `layout` lays it out; the bytes between and after the rows
// are as they were.
void ExpectCopied(const DescribedFrame& source, int32_t layout, const std::vector<unsigned char>& copy,
                  int32_t stride)
{
    const DSCAPTURE_FRAME& frame = source.frame;
    ASSERT_EQ(size_t(frame.size), source.picture.size());
    const int32_t bytes = PixelBytes(layout);
    const bool bSourceTopDown = (frame.flags & DSCAPTURE_FRAME_TOP_DOWN) != 0;
    const bool bCopyTopDown = (layout & DSCAPTURE_TOP_DOWN) != 0;
    const bool bSwap = (layout & 3) == DSCAPTURE_RGB24 || (layout & 3) == DSCAPTURE_RGBA32;
    long mismatches = 0;
    std::string first;
    for (int32_t row = 0; row < frame.height; row++) {
        // The picture's line from the top, and where each side keeps it.
        const int32_t line = bCopyTopDown ? row : frame.height - 1 - row;
        const int32_t sourceRow = bSourceTopDown ? line : frame.height - 1 - line;
        const unsigned char* pFrom = &source.picture[size_t(sourceRow) * frame.stride];
        const unsigned char* pTo = &copy[size_t(row) * stride];
        for (int32_t x = 0; x < frame.width; x++) {
            const unsigned char* p = pFrom + x * 3;
            const unsigned char expected[4] = {bSwap ? p[2] : p[0], p[1], bSwap ? p[0] : p[2], 0xFF};
            if (memcmp(expected, pTo + x * bytes, size_t(bytes)) != 0 && mismatches++ == 0) {
                first = "row " + std::to_string(row) + " pixel " + std::to_string(x);
            }
        }
        for (int32_t at = frame.width * bytes; at < stride; at++) {
            if (pTo[at] != kUntouched && mismatches++ == 0) {
                first = "padding of row " + std::to_string(row);
            }
        }
    }
    for (size_t at = size_t(stride) * frame.height; at < copy.size(); at++) {
        if (copy[at] != kUntouched && mismatches++ == 0) {
            first = "byte " + std::to_string(at) + " after the picture";
        }
    }
    EXPECT_EQ(0, mismatches) << "first at " << first;
}

struct CameraCase {
    const char* name;
    Shape shape;
    bool bTopDown; // the camera's one RGB24 type is 350x-240: padded rows, top-down
};

const CameraCase kCameras[] = {
    {"CaptureOnly", kShapes[1], false},
    {"TopDownPreviewPin", kShapes[0], true},
    {"WebcamThroughConverter", kShapes[2], false},
};

class LatestFrameTest : public FramesTest, public ::testing::WithParamInterface<CameraCase> {
protected:
    void SetUp() override
    {
        FramesTest::SetUp();
        ApplyShape(0, GetParam().shape);
        if (GetParam().bTopDown) {
            const SimFormat format = {MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, 350, -240, 24,
                                      kThirtyPerSecond, -1};
            SimDeviceSetFormats(0, &format, 1);
        }
    }

    // Copies into a marked buffer with room to spare for frames of
    // `width` x `height` (`stride` 0: rows of width pixels).
    int32_t Copy(int32_t layout, int32_t stride, int32_t width, int32_t height,
                 std::vector<unsigned char>* pCopy, DSCAPTURE_FRAME* pFrame)
    {
        const int32_t rowsApart = stride != 0 ? stride : OwnStride(layout, width);
        pCopy->assign(size_t(rowsApart) * height + 64, kUntouched);
        return m_library.CopyLatestFrame(0, layout, pCopy->data(), stride, int32_t(pCopy->size()),
                                         pFrame);
    }

    // Loads the library and runs camera 0 keeping its newest frame; the
    // first frame's description gives the size the copies are made for.
    void RunKeepingLatest(DescribedFrameRecorder& recorder, DSCAPTURE_FRAME* pShape)
    {
        ASSERT_TRUE(m_library.Load());
        ASSERT_EQ(DSCAPTURE_OK, Open(0, recorder, DSCAPTURE_KEEP_LATEST));
        m_library.StartCapture(0);
        ASSERT_TRUE(recorder.WaitForFrames(1));
        *pShape = recorder.All()[0].frame;
    }
};

TEST_P(LatestFrameTest, EveryLayoutCopiesPixelForPixel)
{
    DescribedFrameRecorder recorder;
    DSCAPTURE_FRAME shape{};
    ASSERT_NO_FATAL_FAILURE(RunKeepingLatest(recorder, &shape));
    EXPECT_EQ(GetParam().bTopDown, (shape.flags & DSCAPTURE_FRAME_TOP_DOWN) != 0);
    for (const LayoutCase& layout : kLayouts) {
        const int32_t row = shape.width * PixelBytes(layout.layout);
        // Tight rows (a stride of 0), and rows with room after them.
        for (int32_t stride : {0, row + 13}) {
            SCOPED_TRACE(std::string(layout.name) + " stride " + std::to_string(stride));
            ASSERT_TRUE(recorder.WaitForMoreFrames(1));
            std::vector<unsigned char> copy;
            DSCAPTURE_FRAME frame{};
            const int32_t rowsApart = stride != 0 ? stride : OwnStride(layout.layout, shape.width);
            ASSERT_EQ(DSCAPTURE_OK, Copy(layout.layout, stride, shape.width, shape.height, &copy, &frame));
            ASSERT_NE(0, frame.flags & DSCAPTURE_FRAME_NEW);
            EXPECT_EQ(copy.data(), frame.pixels);
            EXPECT_EQ(rowsApart, frame.stride);
            EXPECT_EQ(rowsApart * shape.height, frame.size);
            EXPECT_EQ((layout.layout & DSCAPTURE_TOP_DOWN) != 0,
                      (frame.flags & DSCAPTURE_FRAME_TOP_DOWN) != 0);
            DescribedFrame source;
            ASSERT_TRUE(recorder.Find(frame.frameNumber, &source));
            EXPECT_EQ(source.frame.receivedTime, frame.receivedTime);
            EXPECT_EQ(source.frame.sampleTime, frame.sampleTime);
            EXPECT_EQ(1, frame.deviceNumber);
            ExpectCopied(source, layout.layout, copy, rowsApart);
        }
    }
    m_library.ClearCapture(0);
}

// A reader as fast as it can go gets each frame once, whole, newest first;
// one slower than the camera gets the newest when it looks, the frames it
// missed replaced. Neither holds the camera up.
TEST_P(LatestFrameTest, FastAndSlowReadersGetTheNewestFrameWhole)
{
    DescribedFrameRecorder recorder;
    DSCAPTURE_FRAME shape{};
    ASSERT_NO_FATAL_FAILURE(RunKeepingLatest(recorder, &shape));
    std::vector<unsigned char> copy;
    DSCAPTURE_FRAME frame{};

    // Fast: polling without pause, on a thread of its own.
    std::vector<std::pair<DSCAPTURE_FRAME, std::vector<unsigned char>>> fast;
    std::thread reader([&] {
        std::vector<unsigned char> buffer(size_t(shape.width) * 4 * shape.height);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (fast.size() < 8 && std::chrono::steady_clock::now() < deadline) {
            DSCAPTURE_FRAME got{};
            if (m_library.CopyLatestFrame(0, DSCAPTURE_RGBA32, buffer.data(), 0,
                                          int32_t(buffer.size()), &got) != DSCAPTURE_OK) {
                break;
            }
            if (got.flags & DSCAPTURE_FRAME_NEW) {
                fast.emplace_back(got, buffer);
            }
        }
    });
    reader.join();
    ASSERT_EQ(8u, fast.size());
    for (size_t i = 0; i < fast.size(); i++) {
        SCOPED_TRACE("fast copy " + std::to_string(i));
        if (i > 0) {
            EXPECT_GT(fast[i].first.frameNumber, fast[i - 1].first.frameNumber);
        }
        DescribedFrame source;
        ASSERT_TRUE(recorder.Find(fast[i].first.frameNumber, &source));
        ExpectCopied(source, DSCAPTURE_RGBA32, fast[i].second, shape.width * 4);
    }

    // Slow: three frames go by between its looks.
    long long lastCopied = fast.back().first.frameNumber;
    for (int look = 0; look < 3; look++) {
        SCOPED_TRACE("slow copy " + std::to_string(look));
        ASSERT_TRUE(recorder.WaitForMoreFrames(3));
        const long long newestSeen = recorder.All().back().frame.frameNumber;
        ASSERT_EQ(DSCAPTURE_OK, Copy(DSCAPTURE_BGRA32, 0, shape.width, shape.height, &copy, &frame));
        ASSERT_NE(0, frame.flags & DSCAPTURE_FRAME_NEW);
        EXPECT_GE(frame.frameNumber, newestSeen);
        EXPECT_GE(frame.frameNumber, lastCopied + 3);
        lastCopied = frame.frameNumber;
        DescribedFrame source;
        ASSERT_TRUE(recorder.Find(frame.frameNumber, &source));
        ExpectCopied(source, DSCAPTURE_BGRA32, copy, shape.width * 4);
    }
    m_library.StopCapture(0);

    // Stopped: the last frame is copied once, then nothing is new.
    Copy(DSCAPTURE_RGB24, 0, shape.width, shape.height, &copy, &frame);
    const long long last = frame.frameNumber;
    ASSERT_EQ(DSCAPTURE_OK, Copy(DSCAPTURE_RGB24, 0, shape.width, shape.height, &copy, &frame));
    EXPECT_EQ(0, frame.flags & DSCAPTURE_FRAME_NEW);
    EXPECT_EQ(last, frame.frameNumber);
    EXPECT_EQ(kUntouched, copy[0]) << "a copy that was not new wrote into the buffer";
    m_library.ClearCapture(0);
}

INSTANTIATE_TEST_SUITE_P(Cameras, LatestFrameTest, ::testing::ValuesIn(kCameras),
                         [](const ::testing::TestParamInfo<CameraCase>& info) {
                             return std::string(info.param.name);
                         });

// The Windows guide's example, taken from it by the build: polled with no
// callback, three new frames of the camera's size, in RGBA32.
TEST_F(FramesTest, TheGuidesPollingExampleRunsAsWritten)
{
    ASSERT_TRUE(m_library.Load());
    {
        const PFN_CreateCaptureEx _CreateCaptureEx = m_library.CreateCaptureEx;
        const PFN_StartCapture _StartCapture = m_library.StartCapture;
        const PFN_CopyLatestFrame _CopyLatestFrame = m_library.CopyLatestFrame;
        const PFN_ClearCapture _ClearCapture = m_library.ClearCapture;
        const int32_t index = 0;
        int uploads = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        auto running = [&] { return uploads < 3 && std::chrono::steady_clock::now() < deadline; };
        auto upload = [&](const unsigned char* pPixels, int32_t width, int32_t height) {
            EXPECT_EQ(320, width);
            EXPECT_EQ(240, height);
            EXPECT_EQ(0xFF, pPixels[3]) << "not RGBA32";
            uploads++;
        };
#include "doc_poll_latest_example.inc"
        EXPECT_EQ(3, uploads);
    }
}

TEST_F(FramesTest, CopyingAnswersForWhatItCannotDo)
{
    ASSERT_TRUE(m_library.Load());
    std::vector<unsigned char> buffer(320 * 240 * 4);
    const int32_t size = int32_t(buffer.size());
    DSCAPTURE_FRAME frame{};
    EXPECT_EQ(DSCAPTURE_BAD_INDEX, m_library.CopyLatestFrame(-1, 0, buffer.data(), 0, size, &frame));
    EXPECT_EQ(DSCAPTURE_BAD_INDEX,
              m_library.CopyLatestFrame(DSCAPTURE_SLOTS, 0, buffer.data(), 0, size, &frame));
    EXPECT_EQ(DSCAPTURE_EMPTY_SLOT, m_library.CopyLatestFrame(0, 0, buffer.data(), 0, size, &frame));

    // Captures that keep no frame: the nine's, and one opened without the flag.
    ASSERT_EQ(1, m_library.CreateCapture(nullptr, 0, 0, 0));
    EXPECT_EQ(DSCAPTURE_NOT_SUPPORTED, m_library.CopyLatestFrame(0, 0, buffer.data(), 0, size, &frame));
    DescribedFrameRecorder recorder;
    ASSERT_EQ(DSCAPTURE_OK, Open(0, recorder));
    EXPECT_EQ(DSCAPTURE_NOT_SUPPORTED, m_library.CopyLatestFrame(0, 0, buffer.data(), 0, size, &frame));

    ASSERT_EQ(DSCAPTURE_OK, Open(0, recorder, DSCAPTURE_KEEP_LATEST));
    // Before any frame: nothing new, nothing written.
    memset(&frame, 0x5A, sizeof frame);
    EXPECT_EQ(DSCAPTURE_OK, m_library.CopyLatestFrame(0, 0, buffer.data(), 0, size, &frame));
    EXPECT_EQ(0, frame.flags);
    EXPECT_EQ(0, frame.width);
    EXPECT_EQ(nullptr, frame.pixels);

    struct BadCall {
        const char* what;
        int32_t layout;
        bool bBuffer;
        int32_t stride;
        int32_t size;
        bool bFrame;
    };
    const BadCall kBadCalls[] = {
        {"no buffer", DSCAPTURE_RGBA32, false, 0, size, true},
        {"no frame", DSCAPTURE_RGBA32, true, 0, size, false},
        {"a layout past the last", 4, true, 0, size, true},
        {"an unknown layout bit", DSCAPTURE_RGBA32 | 0x200, true, 0, size, true},
        {"a negative layout", -1, true, 0, size, true},
        {"a negative stride", DSCAPTURE_RGBA32, true, -1280, size, true},
        {"a negative size", DSCAPTURE_RGBA32, true, 0, -1, true},
        {"a stride shorter than a row", DSCAPTURE_RGBA32, true, 320 * 4 - 1, size, true},
    };
    m_library.StartCapture(0);
    ASSERT_TRUE(recorder.WaitForFrames(1));
    for (const BadCall& call : kBadCalls) {
        SCOPED_TRACE(call.what);
        EXPECT_EQ(DSCAPTURE_BAD_ARGUMENT,
                  m_library.CopyLatestFrame(0, call.layout, call.bBuffer ? buffer.data() : nullptr,
                                            call.stride, call.size, call.bFrame ? &frame : nullptr));
    }
    m_library.StopCapture(0);

    // Too small: the frame says what it needs and stays for the next call.
    EXPECT_EQ(DSCAPTURE_BUFFER_TOO_SMALL,
              m_library.CopyLatestFrame(0, DSCAPTURE_RGBA32, buffer.data(), 0, size - 1, &frame));
    EXPECT_EQ(320 * 4, frame.stride);
    EXPECT_EQ(size, frame.size);
    EXPECT_EQ(0, frame.flags & DSCAPTURE_FRAME_NEW);
    const long long waiting = frame.frameNumber;
    EXPECT_EQ(DSCAPTURE_OK,
              m_library.CopyLatestFrame(0, DSCAPTURE_RGBA32, buffer.data(), 0, size, &frame));
    EXPECT_NE(0, frame.flags & DSCAPTURE_FRAME_NEW);
    EXPECT_EQ(waiting, frame.frameNumber);
    m_library.ClearCapture(0);
}

} // namespace
