// A capture's state under Wine, on the camera server's cameras: an empty
// slot, a position without a device, stopped and running, and a camera
// pulled out while it streams, which Wine's graph hears as EC_DEVICE_LOST.
#include <gtest/gtest.h>

#include <windows.h>

#include "CaptureLibrary.h"
#include "FrameLog.h"
#include "ServerExport.h"

namespace {

const DWORD kFramesWithin = 5000;

typedef BOOL(STDAPICALLTYPE* PFN_VirtualCameraUnplug)(LPCWSTR pszKey);

int32_t StateOf(CaptureLibrary& library, int32_t index, int32_t* pLastFailure = nullptr)
{
    int32_t state = -1;
    int32_t lastFailure = -1;
    if (library->GetCaptureState(index, &state, &lastFailure) != DSCAPTURE_OK) {
        return -1;
    }
    if (pLastFailure) {
        *pLastFailure = lastFailure;
    }
    return state;
}

// Bounded: the camera's thread finds its camera gone within a frame time.
bool WaitForState(CaptureLibrary& library, int32_t index, int32_t state)
{
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 10000) {
        if (StateOf(library, index) == state) {
            return true;
        }
        Sleep(5);
    }
    return false;
}

TEST(CaptureState, FollowsTheCaptureFromOpenToUnplug)
{
    CaptureLibrary library;
    char error[256] = "";
    ASSERT_TRUE(library.Load(error)) << error;
    EXPECT_EQ(StateOf(library, 0), DSCAPTURE_STATE_EMPTY);
    int32_t state = -1;
    EXPECT_EQ(library->GetCaptureState(1024, &state, nullptr), DSCAPTURE_BAD_INDEX);
    EXPECT_EQ(library->GetCaptureState(0, nullptr, nullptr), DSCAPTURE_BAD_ARGUMENT);

    FrameLog first;
    FrameLog second;
    ASSERT_EQ(library->CreateCapture(FrameLog::Callback(), first.Context(), 0, 1), 1);
    ASSERT_EQ(library->CreateCapture(FrameLog::Callback(), second.Context(), 1, 2), 1);
    ASSERT_EQ(library->CreateCapture(FrameLog::Callback(), second.Context(), 900, 3), 1);
    EXPECT_EQ(StateOf(library, 900), DSCAPTURE_STATE_NO_DEVICE);
    int32_t lastFailure = -1;
    EXPECT_EQ(StateOf(library, 0, &lastFailure), DSCAPTURE_STATE_STOPPED);
    EXPECT_EQ(lastFailure, 0);
    library->StartCapture(0);
    library->StartCapture(1);
    ASSERT_TRUE(first.WaitForMore(3, kFramesWithin));
    ASSERT_TRUE(second.WaitForMore(3, kFramesWithin));
    EXPECT_EQ(StateOf(library, 0), DSCAPTURE_STATE_RUNNING);

    const PFN_VirtualCameraUnplug unplug =
        FindServerFunction<PFN_VirtualCameraUnplug>("VirtualCameraUnplug");
    ASSERT_NE(unplug, nullptr);
    ASSERT_TRUE(unplug(L"1"));
    EXPECT_TRUE(WaitForState(library, 0, DSCAPTURE_STATE_DEVICE_LOST)) << StateOf(library, 0);
    EXPECT_EQ(StateOf(library, 1), DSCAPTURE_STATE_RUNNING);
    library->StopCapture(1);
    EXPECT_EQ(StateOf(library, 1), DSCAPTURE_STATE_STOPPED);
    library->ClearCapture(0);
    EXPECT_EQ(StateOf(library, 0), DSCAPTURE_STATE_EMPTY);
    library->ClearCapture(1);
    library->ClearCapture(900);
    library.Unload();
}

// The webcam without a converter: under Wine nothing turns its YUY2 or
// NV12 into RGB24 (measured under Wine 8.0), so its capture opens with a
// stream that reaches nothing, started or not, and the platform's failing
// result is kept.
TEST(CaptureStateWithoutConverter, ShowsTheStreamUnconnected)
{
    CaptureLibrary library;
    char error[256] = "";
    ASSERT_TRUE(library.Load(error)) << error;
    FrameLog frames;
    ASSERT_EQ(library->CreateCapture(FrameLog::Callback(), frames.Context(), 0, 1), 1);
    int32_t lastFailure = 0;
    EXPECT_EQ(StateOf(library, 0, &lastFailure), DSCAPTURE_STATE_UNCONNECTED);
    EXPECT_LT(lastFailure, 0);
    library->StartCapture(0);
    EXPECT_EQ(StateOf(library, 0), DSCAPTURE_STATE_UNCONNECTED);
    EXPECT_TRUE(frames.StaysQuiet(500));
    library->ClearCapture(0);
    library.Unload();
}

typedef BOOL(STDAPICALLTYPE* PFN_VirtualCameraRefuseStart)(LPCWSTR pszKey, HRESULT hr);

// A camera whose start fails, as one refused by the privacy setting does.
// Wine's graph answers Run with success all the same and stays stopped
// (measured under Wine 8.0: the filter's code never reaches the caller,
// where the platform's documentation has Run return it), so under Wine the
// capture shows a failed start without a code; it delivers nothing, and
// once the camera starts again, a stop and a start run it.
TEST(CaptureStateRefused, AFailedStartShowsAsFailed)
{
    CaptureLibrary library;
    char error[256] = "";
    ASSERT_TRUE(library.Load(error)) << error;
    FrameLog frames;
    ASSERT_EQ(library->CreateCapture(FrameLog::Callback(), frames.Context(), 0, 1), 1);
    EXPECT_EQ(StateOf(library, 0), DSCAPTURE_STATE_STOPPED);
    // The capture brought the server into the process.
    const PFN_VirtualCameraRefuseStart refuse =
        FindServerFunction<PFN_VirtualCameraRefuseStart>("VirtualCameraRefuseStart");
    ASSERT_NE(refuse, nullptr);
    EXPECT_FALSE(refuse(L"no such camera", E_ACCESSDENIED));
    EXPECT_FALSE(refuse(L"1", S_FALSE));
    ASSERT_TRUE(refuse(L"1", E_ACCESSDENIED));

    library->StartCapture(0);
    EXPECT_TRUE(frames.StaysQuiet(500));
    EXPECT_EQ(StateOf(library, 0), DSCAPTURE_STATE_RUN_FAILED);
    library->StopCapture(0);
    EXPECT_EQ(StateOf(library, 0), DSCAPTURE_STATE_STOPPED);

    ASSERT_TRUE(refuse(L"1", S_OK));
    library->StartCapture(0);
    EXPECT_EQ(StateOf(library, 0), DSCAPTURE_STATE_RUNNING);
    EXPECT_TRUE(frames.WaitForMore(3, kFramesWithin));
    EXPECT_EQ(StateOf(library, 0), DSCAPTURE_STATE_RUNNING);
    library->ClearCapture(0);
    library.Unload();
}

} // namespace
