// Under Wine, the camera whose capture and preview pins each keep a format
// of their own: the library renders its preview pin, and the sizes and
// rates a client asks for go to that pin too, so the frames follow them;
// the test reads the format of the stream the camera delivers through the
// camera server's VirtualCameraProbe export. Stopping, clearing and
// FreeLibrary leave no filter of the camera alive.
#include <gtest/gtest.h>

#include <windows.h>
#include <oleauto.h>

#include <cstdint>
#include <string>

#include "CaptureLibrary.h"
#include "FrameLog.h"
#include "ServerExport.h"
#include "Watchdog.h"
#include "platform/win/vcamserver/VirtualCameraProbe.h"

namespace {

const wchar_t kCameraName[] = L"Simulated Independent Preview Camera";
const wchar_t kCameraKey[] = L"independent";
const int32_t kTag = 0x1DE;

// Budgets: generous for a loaded machine, far below the suite's timeout.
const DWORD kFramesWithin = 5000;
const DWORD kQuietFor = 700;
const DWORD kStepWithin = 5000;

const LONGLONG kThirtyPerSecond = 333333;
const LONGLONG kTenPerSecond = 1000000;

PFN_VirtualCameraProbe FindProbe()
{
    return FindServerFunction<PFN_VirtualCameraProbe>("VirtualCameraProbe");
}

// The preview pin's format, the one the camera streams to the library.
::testing::AssertionResult StreamIs(LONG width, LONG height, LONGLONG avgTimePerFrame)
{
    return VirtualCameraCapturePinIs(kCameraKey, width, height, avgTimePerFrame);
}

class IndependentCamera : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(CaptureLibrary::IsInProcess()) << "an earlier case left the library loaded";
        Load();
        ASSERT_EQ(m_library->CreateCapture(FrameLog::Callback(), m_log.Context(), 0, kTag), 1);
    }

    void TearDown() override
    {
        if (m_library.IsLoaded()) {
            m_library->ClearCapture(0);
            m_library.Unload();
        }
        EXPECT_FALSE(CaptureLibrary::IsInProcess()) << "FreeLibrary left the library loaded";
    }

    void Load()
    {
        char error[256] = "";
        ASSERT_TRUE(m_library.Load(error)) << error;
    }

    // Frames of this size come, then `count` more, the last of the size,
    // and none since the capture began of a size, geometry or picture that
    // do not fit together.
    ::testing::AssertionResult Frames(FrameLog& log, LONG width, LONG height, LONG count = 3)
    {
        if (!log.WaitForGeometry(width, height, kFramesWithin) ||
            !log.WaitForMore(count, kFramesWithin)) {
            return ::testing::AssertionFailure() << "frames: " << log.Count();
        }
        const FrameRecord last = log.Last();
        if (last.width != width || last.height != height || last.size != width * height * 3 ||
            last.deviceNumber != 1 || last.tag != kTag || log.BadFrames() != 0) {
            return ::testing::AssertionFailure()
                   << "last frame " << last.width << "x" << last.height << ", " << last.size
                   << " bytes, device " << last.deviceNumber << ", tag " << last.tag << "; "
                   << log.BadFrames() << " bad frames";
        }
        return ::testing::AssertionSuccess();
    }

    CaptureLibrary m_library;
    FrameLog m_log;
};

TEST_F(IndependentCamera, StreamsItsPreviewPinInItsOwnFormat)
{
    EXPECT_EQ(m_library->GetCaptureCount(), 1);
    BSTR name = m_library->GetCaptureName(0);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::wstring(name, SysStringLen(name)), kCameraName);
    SysFreeString(name);
    EXPECT_EQ(m_library->GetResolution(0), 0) << "nothing requested yet";
    EXPECT_TRUE(m_log.StaysQuiet(kQuietFor)) << "no frame before the capture starts";

    m_library->StartCapture(0);
    EXPECT_TRUE(Frames(m_log, 320, 240));
    EXPECT_NE(m_log.Last().threadId, GetCurrentThreadId()) << "frames come on a streaming thread";
    EXPECT_TRUE(StreamIs(320, 240, kThirtyPerSecond));
    VirtualCameraState state = {};
    ASSERT_TRUE(ReadVirtualCamera(kCameraKey, &state));
    EXPECT_EQ(state.lFiltersAlive, 1);
    EXPECT_EQ(state.lRunning, 1);
    EXPECT_FALSE(FindProbe()(L"no such camera", &state));
}

// Taken while running and while stopped: each size reaches the preview
// pin, and the frames the sink receives follow.
TEST_F(IndependentCamera, SizesReachThePreviewPinAndTheSink)
{
    m_library->StartCapture(0);
    ASSERT_TRUE(Frames(m_log, 320, 240));

    m_library->SetVideoResolution(0, 24, 640, 480, 30);
    EXPECT_EQ(m_library->GetResolution(0), Resolution(640, 480));
    EXPECT_TRUE(StreamIs(640, 480, kThirtyPerSecond));
    EXPECT_TRUE(Frames(m_log, 640, 480, 10));

    m_library->StopCapture(0);
    m_library->SetVideoResolution(0, 24, 320, 240, 30);
    EXPECT_TRUE(StreamIs(320, 240, kThirtyPerSecond));
    m_library->SetVideoResolution(0, 24, 640, 480, 30);
    EXPECT_TRUE(StreamIs(640, 480, kThirtyPerSecond));
    m_library->StartCapture(0);
    EXPECT_TRUE(Frames(m_log, 640, 480));
    EXPECT_EQ(m_library->GetResolution(0), Resolution(640, 480));

    m_library->SetVideoResolution(0, 24, 320, 240, 30);
    EXPECT_TRUE(StreamIs(320, 240, kThirtyPerSecond));
    EXPECT_TRUE(Frames(m_log, 320, 240));
    EXPECT_EQ(m_library->GetResolution(0), Resolution(320, 240));
}

TEST_F(IndependentCamera, FrameRatesReachThePreviewPin)
{
    m_library->SetFrameRate(0, 10.0);
    EXPECT_TRUE(StreamIs(320, 240, kTenPerSecond));
    m_library->StartCapture(0);
    ASSERT_TRUE(Frames(m_log, 320, 240));
    m_library->SetFrameRate(0, 30.0);
    EXPECT_TRUE(StreamIs(320, 240, kThirtyPerSecond));
    // A size and a rate in one request: both reach the preview pin.
    m_library->SetVideoResolution(0, 24, 640, 480, 10);
    EXPECT_TRUE(StreamIs(640, 480, kTenPerSecond));
    EXPECT_TRUE(Frames(m_log, 640, 480));
}

TEST_F(IndependentCamera, StopClearAndFreeLibraryLeaveNothingBehind)
{
    m_library->StartCapture(0);
    ASSERT_TRUE(Frames(m_log, 320, 240));
    m_library->SetVideoResolution(0, 24, 640, 480, 30);
    ASSERT_TRUE(Frames(m_log, 640, 480));

    m_library->StopCapture(0);
    EXPECT_TRUE(m_log.StaysQuiet(kQuietFor)) << "a frame after _StopCapture returned";
    VirtualCameraState state = {};
    ASSERT_TRUE(ReadVirtualCamera(kCameraKey, &state));
    EXPECT_EQ(state.lRunning, 0);
    EXPECT_EQ(state.lFiltersAlive, 1) << "a stopped capture keeps its camera";

    m_library->StartCapture(0);
    EXPECT_TRUE(Frames(m_log, 640, 480));
    {
        Watchdog watchdog("clearing the capture", kStepWithin);
        m_library->ClearCapture(0);
    }
    EXPECT_TRUE(m_log.StaysQuiet(kQuietFor)) << "a frame after _ClearCapture returned";
    EXPECT_EQ(m_library->GetResolution(0), 0);
    ASSERT_TRUE(ReadVirtualCamera(kCameraKey, &state));
    EXPECT_EQ(state.lRunning, 0);
    EXPECT_EQ(state.lFiltersAlive, 0) << "the cleared capture's camera lives on";

    // A capture running at FreeLibrary goes with the library.
    FrameLog running;
    ASSERT_EQ(m_library->CreateCapture(FrameLog::Callback(), running.Context(), 0, kTag), 1);
    m_library->StartCapture(0);
    ASSERT_TRUE(Frames(running, 320, 240));
    {
        Watchdog watchdog("FreeLibrary with the capture running", kStepWithin);
        m_library.Unload();
    }
    EXPECT_FALSE(CaptureLibrary::IsInProcess());
    EXPECT_TRUE(running.StaysQuiet(kQuietFor)) << "a frame after FreeLibrary returned";
    // The library's apartment ends with it, and COM lets the camera server
    // go (measured under Wine 8.0); a camera's streaming thread holds the
    // server until the thread's very end, so a server gone is a camera gone.
    EXPECT_TRUE(ServerLeavesProcess(kStepWithin)) << "a camera outlived FreeLibrary";

    // The camera was let go: a new library opens it again.
    Load();
    EXPECT_EQ(m_library->GetCaptureCount(), 1);
    FrameLog again;
    ASSERT_EQ(m_library->CreateCapture(FrameLog::Callback(), again.Context(), 0, kTag), 1);
    m_library->StartCapture(0);
    EXPECT_TRUE(Frames(again, 320, 240));
    EXPECT_TRUE(StreamIs(320, 240, kThirtyPerSecond)) << "a new camera starts afresh";
}

} // namespace
