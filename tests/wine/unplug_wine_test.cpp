// A camera pulled out while it streams, under Wine: the camera server is
// told through its test export, the unplugged capture falls silent, the
// other camera streams on, and stop, clear and FreeLibrary return promptly.
#include <gtest/gtest.h>

#include <windows.h>

#include "CaptureLibrary.h"
#include "FrameLog.h"
#include "ServerExport.h"
#include "Watchdog.h"

namespace {

const DWORD kFramesWithin = 5000;
const DWORD kQuietFor = 700;
const DWORD kStepWithin = 5000;

typedef BOOL(STDAPICALLTYPE* PFN_VirtualCameraUnplug)(LPCWSTR pszKey);

TEST(Unplug, TheUnpluggedCameraFallsSilentAndTheOtherStreamsOn)
{
    CaptureLibrary library;
    char error[256] = "";
    ASSERT_TRUE(library.Load(error)) << error;
    FrameLog first;
    FrameLog second;
    ASSERT_EQ(library->CreateCapture(FrameLog::Callback(), first.Context(), 0, 1), 1);
    ASSERT_EQ(library->CreateCapture(FrameLog::Callback(), second.Context(), 1, 2), 1);
    library->StartCapture(0);
    library->StartCapture(1);
    ASSERT_TRUE(first.WaitForMore(3, kFramesWithin));
    ASSERT_TRUE(second.WaitForMore(3, kFramesWithin));

    const PFN_VirtualCameraUnplug unplug =
        FindServerFunction<PFN_VirtualCameraUnplug>("VirtualCameraUnplug");
    ASSERT_NE(unplug, nullptr);
    EXPECT_FALSE(unplug(L"no such camera"));
    ASSERT_TRUE(unplug(L"1"));
    // A frame already on its way may still come; then nothing.
    first.StaysQuiet(100);
    EXPECT_TRUE(first.StaysQuiet(kQuietFor)) << "frames after the camera was unplugged";
    EXPECT_TRUE(second.WaitForMore(10, kFramesWithin)) << "the other camera stopped too";
    EXPECT_EQ(first.BadFrames(), 0);

    {
        Watchdog watchdog("stopping the unplugged capture", kStepWithin);
        library->StopCapture(0);
    }
    library->StartCapture(0);
    EXPECT_TRUE(first.StaysQuiet(kQuietFor)) << "an unplugged camera streamed again";
    {
        Watchdog watchdog("clearing the unplugged capture", kStepWithin);
        library->ClearCapture(0);
    }
    EXPECT_TRUE(second.WaitForMore(3, kFramesWithin));
    {
        Watchdog watchdog("unloading with the other capture running", kStepWithin);
        library.Unload();
    }
    EXPECT_FALSE(CaptureLibrary::IsInProcess());
}

} // namespace
