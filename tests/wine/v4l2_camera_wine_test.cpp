// The library on a capture filter nobody here wrote: Wine's own, the one a
// program under Wine reaches a real webcam through, over the fake V4L2
// camera of tests/wine/v4l2 (wine-prefix.sh puts it in the suite's
// process; no camera of the camera server is registered). Wine's filter
// has one capture pin and no preview pin (the builder puts a Smart Tee
// in), offers 24-bit RGB alone, enumerates only its current format, lists
// the camera's sizes in GetStreamCaps, refuses SetFormat while running and
// never passes a rate to the device (measured under Wine 8.0). The camera
// stamps every frame and logs what reached it, so each case checks both
// the frames and what the library's requests did to the camera.
#include <gtest/gtest.h>

#include <windows.h>
#include <oleauto.h>

#include <dshow.h>
#include <wrl/client.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "CaptureLibrary.h"
#include "ExitProbe.h"
#include "FrameLog.h"
#include "MonikerPathCheck.h"
#include "V4l2CameraLog.h"
#include "V4l2CameraPicture.h"
#include "Watchdog.h"

namespace {

// The camera's card name, which Wine gives as the device's FriendlyName.
const wchar_t kV4l2Camera[] = L"dscapture V4L2 Test Camera";
const int32_t kTag = 0x7412;

// Budgets: generous for a loaded machine, far below the suite's timeout.
const DWORD kFramesWithin = 5000;
const DWORD kQuietFor = 700;
const DWORD kStepWithin = 5000;

// The camera comes up in its largest size, at 30 frames per second.
const int32_t kCameraWidth = 1280;
const int32_t kCameraHeight = 720;

// One capture's frames, each checked as the camera drew it.
struct CameraFrames {
    V4l2CameraPicture picture;
    FrameLog log{picture};
};

// One capture's described frames (_CreateCaptureEx), each checked as the
// camera drew it and against the frame before.
class DescribedFrames {
public:
    DescribedFrames() : m_hFrame(CreateEventW(nullptr, FALSE, FALSE, nullptr))
    {
        InitializeCriticalSection(&m_cs);
    }
    ~DescribedFrames()
    {
        CloseHandle(m_hFrame);
        DeleteCriticalSection(&m_cs);
    }
    DescribedFrames(const DescribedFrames&) = delete;
    DescribedFrames& operator=(const DescribedFrames&) = delete;

    static void DSCAPTURE_CALL OnFrame(const DSCAPTURE_FRAME* pFrame, void* pUser)
    {
        static_cast<DescribedFrames*>(pUser)->Record(*pFrame);
    }

    // Waits, at most `milliseconds`, for `count` more frames.
    bool WaitForMore(LONG count, DWORD milliseconds)
    {
        const DWORD start = GetTickCount();
        const LONG target = Count() + count;
        while (Count() < target) {
            const DWORD elapsed = GetTickCount() - start;
            // Woken by each frame; gives up when the budget is spent.
            if (elapsed >= milliseconds ||
                WaitForSingleObject(m_hFrame, milliseconds - elapsed) != WAIT_OBJECT_0) {
                return Count() >= target;
            }
        }
        return true;
    }
    LONG Count() const
    {
        EnterCriticalSection(&m_cs);
        const LONG n = m_nFrames;
        LeaveCriticalSection(&m_cs);
        return n;
    }
    // What was wrong with the first frame that was not whole, not numbered
    // one after the frame before (from 1 at a start), or received before
    // it; empty if none.
    std::string Fault() const
    {
        EnterCriticalSection(&m_cs);
        const std::string fault = m_fault;
        LeaveCriticalSection(&m_cs);
        return fault;
    }
    DSCAPTURE_FRAME Last() const
    {
        EnterCriticalSection(&m_cs);
        const DSCAPTURE_FRAME last = m_last;
        LeaveCriticalSection(&m_cs);
        return last;
    }
    // The next frame starts the numbers again from 1.
    void Restart()
    {
        EnterCriticalSection(&m_cs);
        m_bRestart = true;
        LeaveCriticalSection(&m_cs);
        m_picture.AllowSkip();
    }
    V4l2CameraPicture& Picture() { return m_picture; }

private:
    void Record(const DSCAPTURE_FRAME& frame)
    {
        const bool bWhole = frame.stride == frame.width * 3 &&
                            frame.size == frame.stride * frame.height &&
                            m_picture.Recognise(frame.pixels, frame.width, frame.height);
        EnterCriticalSection(&m_cs);
        const int64_t expected = m_nFrames == 0 || m_bRestart ? 1 : m_last.frameNumber + 1;
        if (m_fault.empty()) {
            if (!bWhole) {
                m_fault = "frame " + std::to_string(frame.frameNumber) + " not whole: " +
                          m_picture.FirstFault();
            } else if (frame.frameNumber != expected) {
                m_fault = "frame " + std::to_string(frame.frameNumber) + " where " +
                          std::to_string(expected) + " was due";
            } else if (m_nFrames > 0 && frame.receivedTime < m_last.receivedTime) {
                m_fault = "frame " + std::to_string(frame.frameNumber) + " received earlier";
            }
        }
        m_last = frame;
        m_last.pixels = nullptr;
        m_bRestart = false;
        m_nFrames++;
        LeaveCriticalSection(&m_cs);
        SetEvent(m_hFrame);
    }

    V4l2CameraPicture m_picture;
    mutable CRITICAL_SECTION m_cs;
    HANDLE m_hFrame; // auto reset: set on every frame
    LONG m_nFrames = 0;
    bool m_bRestart = false;
    DSCAPTURE_FRAME m_last = {};
    std::string m_fault;
};

class V4l2CameraTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(V4l2CameraLog::IsAvailable()) << "the suite runs without the fake camera";
        ASSERT_FALSE(CaptureLibrary::IsInProcess()) << "an earlier case left the library loaded";
        m_camera.Mark();
        Load();
    }

    void TearDown() override
    {
        if (m_library.IsLoaded()) {
            m_library->ClearCapture(0);
            m_library.Unload();
        }
        EXPECT_FALSE(CaptureLibrary::IsInProcess()) << "FreeLibrary left the library loaded";
        EXPECT_EQ(m_camera.FilesOpen(), 0) << "the camera was left open";
    }

    void Load()
    {
        char error[256] = "";
        ASSERT_TRUE(m_library.Load(error)) << error;
    }

    bool Create(CameraFrames& frames, int32_t index = 0)
    {
        return m_library->CreateCapture(FrameLog::Callback(), frames.log.Context(), index, kTag) ==
               1;
    }

    void Stop(CameraFrames& frames)
    {
        m_library->StopCapture(0);
        frames.picture.AllowSkip();
    }

    // `count` more frames, every one since the capture began whole, of
    // `width` x `height`, in the order the camera drew them.
    static ::testing::AssertionResult Whole(CameraFrames& frames, int32_t width, int32_t height,
                                            LONG count = 5)
    {
        if (!frames.log.WaitForMore(count, kFramesWithin)) {
            return ::testing::AssertionFailure() << "frames: " << frames.log.Count();
        }
        const FrameRecord last = frames.log.Last();
        if (frames.log.BadFrames() != 0) {
            return ::testing::AssertionFailure() << frames.log.BadFrames() << " bad frames, first: "
                                                 << frames.picture.FirstFault();
        }
        if (last.width != width || last.height != height || last.size != width * height * 3 ||
            last.deviceNumber != 1 || last.tag != kTag) {
            return ::testing::AssertionFailure()
                   << "last frame " << last.width << "x" << last.height << ", " << last.size
                   << " bytes, device " << last.deviceNumber << ", tag " << last.tag;
        }
        if (frames.picture.OutOfOrder() != 0) {
            return ::testing::AssertionFailure()
                   << frames.picture.OutOfOrder() << " frames lost or out of order, first "
                   << frames.picture.FirstDisorder();
        }
        return ::testing::AssertionSuccess();
    }

    CaptureLibrary m_library;
    V4l2CameraLog m_camera;
};

using V4l2Camera = V4l2CameraTest;

// Wine's device enumeration finds the camera where it looks for V4L2
// devices, and names it by the card name the camera reports.
TEST_F(V4l2Camera, ListsAndNamesTheCamera)
{
    EXPECT_EQ(m_library->GetCaptureCount(), 1);
    BSTR name = m_library->GetCaptureName(0);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::wstring(name, SysStringLen(name)), kV4l2Camera);
    SysFreeString(name);
    for (int32_t index : {1, -1, 1023}) {
        EXPECT_EQ(m_library->GetCaptureName(index), nullptr) << index;
    }
    EXPECT_GE(m_camera.Count("stat /dev/video0 = 0"), 1) << "the enumeration never looked";
    EXPECT_GE(m_camera.Count("ioctl"), 1) << "the enumeration never asked the camera";
}

// Frames come as the camera draws them, none lost, torn or out of order,
// in the camera's own format (the library asked for none), with the
// controls at their defaults; a stop silences them, a start brings them
// back.
TEST_F(V4l2Camera, FramesArriveWholeAndInOrder)
{
    CameraFrames frames;
    ASSERT_TRUE(Create(frames));
    EXPECT_TRUE(frames.log.StaysQuiet(kQuietFor)) << "no frame before the capture starts";
    EXPECT_EQ(m_camera.Count("stream start"), 0);
    m_library->StartCapture(0);
    EXPECT_TRUE(Whole(frames, kCameraWidth, kCameraHeight, 30));
    EXPECT_NE(frames.log.Last().threadId, GetCurrentThreadId())
        << "frames come on a streaming thread";
    const CameraFrameStamp stamp = frames.picture.Last();
    EXPECT_EQ(stamp.controls[CAMERA_CONTROL_BRIGHTNESS], 128);
    EXPECT_EQ(stamp.controls[CAMERA_CONTROL_CONTRAST], 50);
    EXPECT_EQ(stamp.controls[CAMERA_CONTROL_SATURATION], 100);
    EXPECT_EQ(stamp.controls[CAMERA_CONTROL_HUE], 0);
    EXPECT_EQ(m_camera.Count("stream start"), 1);

    Stop(frames);
    EXPECT_TRUE(frames.log.StaysQuiet(kQuietFor)) << "a frame after _StopCapture returned";
    m_library->StartCapture(0);
    EXPECT_TRUE(Whole(frames, kCameraWidth, kCameraHeight));
    EXPECT_EQ(frames.log.GeometryChanges(), 0);
}

struct Size {
    int32_t width;
    int32_t height;
};
const Size kSizes[] = {{320, 240}, {640, 480}};

// The camera's own record of the size it was set to last.
std::string FormatSet(const Size& size)
{
    return "format set " + std::to_string(size.width) + "x" + std::to_string(size.height);
}

// Each size a stopped capture asks for reaches the camera, and the frames
// come in it as the camera drew them. Wine's filter names the sizes only
// in GetStreamCaps (its enumerator offers the current format alone).
TEST_F(V4l2Camera, BothSizesSetWhileStoppedReachTheCamera)
{
    CameraFrames frames;
    ASSERT_TRUE(Create(frames));
    for (const Size& size : kSizes) {
        SCOPED_TRACE(size.width);
        m_library->SetVideoResolution(0, 24, size.width, size.height, 30);
        EXPECT_EQ(m_library->GetResolution(0), Resolution(size.width, size.height));
        EXPECT_EQ(m_camera.Last("format set"), FormatSet(size));
        m_library->StartCapture(0);
        EXPECT_TRUE(frames.log.WaitForGeometry(size.width, size.height, kFramesWithin));
        EXPECT_TRUE(Whole(frames, size.width, size.height));
        Stop(frames);
    }
}

// A running capture asked for another size stops, changes and runs again
// (the filter refuses SetFormat while running): the camera gets the size,
// and the frames follow without one of a size it did not have.
TEST_F(V4l2Camera, BothSizesSetWhileRunningReachTheCamera)
{
    CameraFrames frames;
    ASSERT_TRUE(Create(frames));
    m_library->StartCapture(0);
    ASSERT_TRUE(Whole(frames, kCameraWidth, kCameraHeight));
    for (const Size& size : kSizes) {
        SCOPED_TRACE(size.width);
        frames.picture.AllowSkip();
        m_library->SetVideoResolution(0, 24, size.width, size.height, 30);
        EXPECT_EQ(m_camera.Last("format set"), FormatSet(size));
        EXPECT_TRUE(frames.log.WaitForGeometry(size.width, size.height, kFramesWithin));
        EXPECT_TRUE(Whole(frames, size.width, size.height));
    }
}

// Wine's devices have no "DevicePath" (their property bag holds
// "FriendlyName", "CLSID" and "VFWIndex"): the camera's identity is its
// moniker's display name, which finds it again.
TEST_F(V4l2Camera, IsNamedByItsMonikerAndFoundByIt)
{
    CheckNamedByMonikerAndFoundByIt(m_library);
}

// The camera's four sizes, in its order, in 24-bit RGB alone (what Wine's
// filter makes of them), each at the one rate the filter gives a size: the
// first interval the camera lists, its fastest. The same with a capture
// open and running on the camera, which goes on.
TEST_F(V4l2Camera, ListsItsSizesInRgb24AtTheCamerasFirstRate)
{
    const Size aSizes[] = {{1280, 720}, {640, 480}, {320, 240}, {160, 120}};
    CameraFrames frames;
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        int32_t count = -1;
        ASSERT_EQ(m_library->GetModeCount(0, &count), DSCAPTURE_OK);
        ASSERT_EQ(count, 4);
        DSCAPTURE_MODE aModes[8] = {};
        ASSERT_EQ(m_library->GetModes(0, aModes, 8, &count), DSCAPTURE_OK);
        ASSERT_EQ(count, 4);
        for (int32_t i = 0; i < count; i++) {
            EXPECT_EQ(aModes[i].width, aSizes[i].width) << i;
            EXPECT_EQ(aModes[i].height, aSizes[i].height) << i;
            EXPECT_EQ(aModes[i].subtype, DSCAPTURE_SUBTYPE_RGB24) << i;
            EXPECT_EQ(aModes[i].bitCount, 24) << i;
            EXPECT_NEAR(aModes[i].minFps, 30.0, 0.01) << i;
            EXPECT_NEAR(aModes[i].maxFps, 30.0, 0.01) << i;
        }
        if (round == 0) {
            ASSERT_TRUE(Create(frames));
            m_library->StartCapture(0);
            ASSERT_TRUE(Whole(frames, kCameraWidth, kCameraHeight));
        }
    }
    EXPECT_TRUE(Whole(frames, kCameraWidth, kCameraHeight)) << "the capture goes on";
}

// The picture settings reach the camera through Wine's IAMVideoProcAmp,
// which maps them to V4L2 controls: the four the camera has, each with the
// range the camera gives (manual only: V4L2 integer controls have no auto
// mode), set on a running capture and drawn into the frames after it.
TEST_F(V4l2Camera, PictureSettingsReachTheCameraAndItsFrames)
{
    struct ControlCase {
        int32_t control;
        const char* pszName; // as the camera logs it
        int slot;            // in the frame's stamp
        DSCAPTURE_CONTROL_RANGE range;
        int32_t value;
    };
    const ControlCase aCases[] = {
        {DSCAPTURE_CONTROL_BRIGHTNESS, "Brightness", CAMERA_CONTROL_BRIGHTNESS,
         {0, 255, 1, 128, DSCAPTURE_CONTROL_MANUAL}, 200},
        {DSCAPTURE_CONTROL_CONTRAST, "Contrast", CAMERA_CONTROL_CONTRAST,
         {0, 100, 1, 50, DSCAPTURE_CONTROL_MANUAL}, 75},
        {DSCAPTURE_CONTROL_HUE, "Hue", CAMERA_CONTROL_HUE,
         {-180, 180, 1, 0, DSCAPTURE_CONTROL_MANUAL}, -90},
        {DSCAPTURE_CONTROL_SATURATION, "Saturation", CAMERA_CONTROL_SATURATION,
         {0, 200, 1, 100, DSCAPTURE_CONTROL_MANUAL}, 150},
    };
    CameraFrames frames;
    ASSERT_TRUE(Create(frames));
    m_library->StartCapture(0);
    ASSERT_TRUE(Whole(frames, kCameraWidth, kCameraHeight));
    for (const ControlCase& c : aCases) {
        SCOPED_TRACE(c.pszName);
        DSCAPTURE_CONTROL_RANGE range = {};
        ASSERT_EQ(m_library->GetControlRange(0, c.control, &range), DSCAPTURE_OK);
        EXPECT_EQ(range.minimum, c.range.minimum);
        EXPECT_EQ(range.maximum, c.range.maximum);
        EXPECT_EQ(range.step, c.range.step);
        EXPECT_EQ(range.defaultValue, c.range.defaultValue);
        EXPECT_EQ(range.modes, c.range.modes);
        int32_t value = -1;
        int32_t mode = -1;
        EXPECT_EQ(m_library->GetControl(0, c.control, &value, &mode), DSCAPTURE_OK);
        EXPECT_EQ(value, c.range.defaultValue);
        EXPECT_EQ(mode, DSCAPTURE_CONTROL_MANUAL);

        EXPECT_EQ(m_library->SetControl(0, c.control, c.value), DSCAPTURE_OK);
        EXPECT_EQ(m_camera.Last("control " + std::string(c.pszName)),
                  "control " + std::string(c.pszName) + " " + std::to_string(c.value));
        EXPECT_EQ(m_library->GetControl(0, c.control, &value, &mode), DSCAPTURE_OK);
        EXPECT_EQ(value, c.value);
        // Outside the range, refused before the camera is asked.
        const int nSet = m_camera.Count("VIDIOC_S_CTRL");
        EXPECT_EQ(m_library->SetControl(0, c.control, c.range.maximum + 1),
                  DSCAPTURE_BAD_ARGUMENT);
        EXPECT_EQ(m_library->SetControlAuto(0, c.control), DSCAPTURE_NOT_SUPPORTED);
        EXPECT_EQ(m_camera.Count("VIDIOC_S_CTRL"), nSet);
    }
    // A frame drawn before the last change may still be on its way.
    ASSERT_TRUE(Whole(frames, kCameraWidth, kCameraHeight, 3));
    const CameraFrameStamp stamp = frames.picture.Last();
    for (const ControlCase& c : aCases) {
        EXPECT_EQ(stamp.controls[c.slot], c.value) << c.pszName;
    }

    EXPECT_EQ(m_library->SetControlDefault(0, DSCAPTURE_CONTROL_BRIGHTNESS), DSCAPTURE_OK);
    EXPECT_EQ(m_camera.Last("control Brightness"), "control Brightness 128");
    ASSERT_TRUE(Whole(frames, kCameraWidth, kCameraHeight, 3));
    EXPECT_EQ(frames.picture.Last().controls[CAMERA_CONTROL_BRIGHTNESS], 128);
}

// The picture settings the camera has no V4L2 control for, and every
// camera setting (Wine's filter has no IAMCameraControl), are not
// supported, a read of the value too (Wine's filter fails it with E_FAIL
// and tells the missing control only from GetRange); nothing reaches the
// camera.
TEST_F(V4l2Camera, SettingsTheCameraLacksAreNotSupported)
{
    CameraFrames frames;
    ASSERT_TRUE(Create(frames));
    for (int32_t control = DSCAPTURE_CONTROL_SHARPNESS; control < DSCAPTURE_CONTROL_COUNT;
         control++) {
        SCOPED_TRACE(control);
        DSCAPTURE_CONTROL_RANGE range = {};
        EXPECT_EQ(m_library->GetControlRange(0, control, &range), DSCAPTURE_NOT_SUPPORTED);
        int32_t value = -1;
        int32_t mode = -1;
        EXPECT_EQ(m_library->GetControl(0, control, &value, &mode), DSCAPTURE_NOT_SUPPORTED);
        EXPECT_EQ(m_library->SetControl(0, control, 1), DSCAPTURE_NOT_SUPPORTED);
        EXPECT_EQ(m_library->SetControlDefault(0, control), DSCAPTURE_NOT_SUPPORTED);
    }
    EXPECT_EQ(m_camera.Count("VIDIOC_S_CTRL"), 0);
}

// Frames described one by one are numbered from 1 in the order the camera
// drew them, none lost, bottom-up, received at rising times. Wine's filter
// has a capture pin only, so the builder's Smart Tee sits before the
// library and gives the frames no time: no sample time, and the numbers
// count the frames that arrived. A start after a stop numbers from 1
// again; a size change on a running capture goes on counting.
TEST_F(V4l2Camera, DescribedFramesCountInTheCamerasOrder)
{
    DescribedFrames frames;
    ASSERT_EQ(m_library->CreateCaptureEx(0, &DescribedFrames::OnFrame, &frames, 0), DSCAPTURE_OK);
    m_library->StartCapture(0);
    ASSERT_TRUE(frames.WaitForMore(10, kFramesWithin)) << "frames: " << frames.Count();
    EXPECT_EQ(frames.Fault(), "");
    DSCAPTURE_FRAME last = frames.Last();
    EXPECT_EQ(last.flags, 0) << "bottom-up, without sample times or counted losses";
    EXPECT_EQ(last.sampleTime, 0);
    EXPECT_EQ(last.width, kCameraWidth);
    EXPECT_EQ(last.height, kCameraHeight);
    EXPECT_EQ(last.deviceNumber, 1);
    EXPECT_EQ(last.frameNumber, frames.Count()) << "the numbers count the frames that arrived";
    EXPECT_EQ(frames.Picture().OutOfOrder(), 0) << "a frame lost after the camera";

    m_library->StopCapture(0);
    frames.Restart();
    m_library->StartCapture(0);
    ASSERT_TRUE(frames.WaitForMore(5, kFramesWithin));
    EXPECT_EQ(frames.Fault(), "");

    m_library->SetVideoResolution(0, 24, 320, 240, 30);
    ASSERT_TRUE(frames.WaitForMore(5, kFramesWithin));
    last = frames.Last();
    EXPECT_EQ(last.width, 320);
    EXPECT_GT(last.frameNumber, 5) << "the numbers went on across the change";
    EXPECT_EQ(frames.Fault(), "");
}

// Any size the camera lists reaches it through _SetCaptureMode, stopped
// and running, in the camera's one type (24-bit RGB). Wine's filter gives
// each size a single rate, the camera's 30 per second, and no frame time in
// its types, so a request for another rate runs at that one and the mode
// in use says so; a size or a subtype the camera does not list is not
// supported and the camera is not asked.
TEST_F(V4l2Camera, CaptureModesReachTheCamera)
{
    CameraFrames frames;
    ASSERT_TRUE(Create(frames));
    const Size kSmall = {160, 120};
    ASSERT_EQ(m_library->SetCaptureMode(0, kSmall.width, kSmall.height, 30.0, 0), DSCAPTURE_OK);
    EXPECT_EQ(m_camera.Last("format set"), FormatSet(kSmall));
    DSCAPTURE_CAPTURE_MODE mode = {};
    ASSERT_EQ(m_library->GetCaptureMode(0, &mode), DSCAPTURE_OK);
    EXPECT_EQ(mode.width, kSmall.width);
    EXPECT_EQ(mode.height, kSmall.height);
    EXPECT_EQ(mode.subtype, DSCAPTURE_SUBTYPE_RGB24);
    EXPECT_EQ(mode.bitCount, 24);
    EXPECT_EQ(mode.fps, 30.0);
    m_library->StartCapture(0);
    EXPECT_TRUE(Whole(frames, kSmall.width, kSmall.height));

    const Size kLarge = {1280, 720};
    frames.picture.AllowSkip();
    ASSERT_EQ(m_library->SetCaptureMode(0, kLarge.width, kLarge.height, 15.0, 0), DSCAPTURE_OK);
    EXPECT_EQ(m_camera.Last("format set"), FormatSet(kLarge));
    EXPECT_TRUE(frames.log.WaitForGeometry(kLarge.width, kLarge.height, kFramesWithin));
    EXPECT_TRUE(Whole(frames, kLarge.width, kLarge.height));
    EXPECT_EQ(m_camera.Count("VIDIOC_S_PARM"), 0);
    const std::string start = m_camera.Last("stream start");
    EXPECT_EQ(start.substr(start.rfind(' ') + 1), "30") << start;
    ASSERT_EQ(m_library->GetCaptureMode(0, &mode), DSCAPTURE_OK);
    EXPECT_EQ(mode.width, kLarge.width);
    EXPECT_NEAR(mode.fps, 30.0, 0.01);

    // The same from a stopped capture, and through _SetVideoResolution.
    Stop(frames);
    m_library->SetVideoResolution(0, 24, 640, 480, 15);
    EXPECT_EQ(m_camera.Last("format set"), FormatSet(Size{640, 480}));
    ASSERT_EQ(m_library->GetCaptureMode(0, &mode), DSCAPTURE_OK);
    EXPECT_EQ(mode.width, 640);
    EXPECT_NEAR(mode.fps, 30.0, 0.01);
    m_library->StartCapture(0);
    EXPECT_TRUE(frames.log.WaitForGeometry(640, 480, kFramesWithin));
    EXPECT_TRUE(Whole(frames, 640, 480));

    const int nFormats = m_camera.Count("VIDIOC_S_FMT");
    EXPECT_EQ(m_library->SetCaptureMode(0, 800, 600, 30.0, 0), DSCAPTURE_NOT_SUPPORTED);
    EXPECT_EQ(m_library->SetCaptureMode(0, 640, 480, 30.0, DSCAPTURE_SUBTYPE_YUY2),
              DSCAPTURE_NOT_SUPPORTED);
    EXPECT_EQ(m_camera.Count("VIDIOC_S_FMT"), nFormats) << "the camera was asked";
    EXPECT_TRUE(Whole(frames, 640, 480)) << "the capture goes on as it was";
}

// The newest frame copied out of a capture that keeps it is the camera's
// picture, whole, bottom-up as delivered and top-down when asked, and each
// copy a newer frame than the last.
TEST_F(V4l2Camera, TheLatestFrameCopiesWholeInBothRowOrders)
{
    ASSERT_EQ(m_library->CreateCaptureEx(0, nullptr, nullptr, DSCAPTURE_KEEP_LATEST),
              DSCAPTURE_OK);
    m_library->StartCapture(0);
    const int32_t stride = kCameraWidth * 3;
    std::vector<unsigned char> buffer(size_t(stride) * kCameraHeight);
    std::vector<unsigned char> bottomUp(buffer.size());
    V4l2CameraPicture picture;
    int64_t lastNumber = 0;
    const int32_t aLayouts[] = {DSCAPTURE_BGR24, DSCAPTURE_BGR24 | DSCAPTURE_TOP_DOWN};
    for (int32_t layout : aLayouts) {
        SCOPED_TRACE(layout);
        DSCAPTURE_FRAME frame = {};
        const DWORD start = GetTickCount();
        // The copy is asked for, not waited on: looked at again every few
        // milliseconds until a new frame is there.
        for (;;) {
            ASSERT_EQ(m_library->CopyLatestFrame(0, layout, buffer.data(), 0,
                                                 int32_t(buffer.size()), &frame),
                      DSCAPTURE_OK);
            if (frame.flags & DSCAPTURE_FRAME_NEW) {
                break;
            }
            ASSERT_LT(GetTickCount() - start, kFramesWithin) << "no new frame to copy";
            Sleep(10);
        }
        EXPECT_EQ(frame.width, kCameraWidth);
        EXPECT_EQ(frame.height, kCameraHeight);
        EXPECT_EQ(frame.stride, stride);
        EXPECT_GT(frame.frameNumber, lastNumber);
        lastNumber = frame.frameNumber;
        const bool bTopDown = (layout & DSCAPTURE_TOP_DOWN) != 0;
        EXPECT_EQ((frame.flags & DSCAPTURE_FRAME_TOP_DOWN) != 0, bTopDown);
        for (int32_t y = 0; y < kCameraHeight; y++) {
            const int32_t from = bTopDown ? kCameraHeight - 1 - y : y;
            std::memcpy(&bottomUp[size_t(y) * stride], &buffer[size_t(from) * stride],
                        size_t(stride));
        }
        EXPECT_TRUE(picture.Recognise(bottomUp.data(), kCameraWidth, kCameraHeight))
            << picture.FirstFault();
    }
}

// Wine's filter takes a rate into its type but never hands it to the
// camera (no VIDIOC_S_PARM reaches it; PlainGraphOnV4l2Camera shows the
// same without the library): the camera streams at its own 30 per second,
// and a rate set while running leaves the capture streaming whole frames.
TEST_F(V4l2Camera, RatesStopAtWinesFilter)
{
    CameraFrames frames;
    ASSERT_TRUE(Create(frames));
    m_library->SetFrameRate(0, 10.0);
    m_library->StartCapture(0);
    EXPECT_TRUE(Whole(frames, kCameraWidth, kCameraHeight));

    // The filter refuses a change while running: the library stops, sets
    // and runs again, and the frame in flight at the stop is dropped.
    frames.picture.AllowSkip();
    m_library->SetFrameRate(0, 5.0);
    EXPECT_TRUE(Whole(frames, kCameraWidth, kCameraHeight));
    EXPECT_EQ(m_camera.Count("VIDIOC_S_PARM"), 0) << "a rate reached the camera";
    const std::string start = m_camera.Last("stream start");
    EXPECT_EQ(start.substr(start.rfind(' ') + 1), "30") << start;
    DSCAPTURE_CAPTURE_MODE mode = {};
    ASSERT_EQ(m_library->GetCaptureMode(0, &mode), DSCAPTURE_OK);
    EXPECT_NEAR(mode.fps, 30.0, 0.01) << "the rate in use is the camera's";
}

// Each create opens the camera and each clear closes it again; the camera
// is never held by a capture that is gone.
TEST_F(V4l2Camera, StopStartAndClearCreateCycles)
{
    for (int cycle = 0; cycle < 3; cycle++) {
        SCOPED_TRACE(cycle);
        CameraFrames frames;
        ASSERT_TRUE(Create(frames));
        EXPECT_EQ(m_camera.FilesOpen(), 1);
        for (int run = 0; run < 2; run++) {
            m_library->StartCapture(0);
            EXPECT_TRUE(Whole(frames, kCameraWidth, kCameraHeight));
            Stop(frames);
            EXPECT_TRUE(frames.log.StaysQuiet(kQuietFor)) << "a frame after _StopCapture";
        }
        {
            Watchdog watchdog("clearing the capture", kStepWithin);
            m_library->ClearCapture(0);
        }
        EXPECT_EQ(m_camera.FilesOpen(), 0) << "the cleared capture holds the camera";
    }
}

// A second create on a running capture's slot takes the first down before
// its own filter opens the camera, so the new capture streams (a V4L2
// camera streams to one file at a time) and the old one is silent.
TEST_F(V4l2Camera, TwoCreatesInARow)
{
    CameraFrames first;
    ASSERT_TRUE(Create(first));
    m_library->StartCapture(0);
    ASSERT_TRUE(Whole(first, kCameraWidth, kCameraHeight));

    CameraFrames second;
    {
        Watchdog watchdog("replacing the running capture", kStepWithin);
        ASSERT_TRUE(Create(second));
    }
    EXPECT_TRUE(first.log.StaysQuiet(kQuietFor)) << "the replaced capture still delivers";
    EXPECT_EQ(m_camera.FilesOpen(), 1) << "the replaced capture holds the camera";
    m_library->StartCapture(0);
    EXPECT_TRUE(Whole(second, kCameraWidth, kCameraHeight));
    EXPECT_EQ(m_camera.Count("v4l2_read"), 0) << "a read the camera refused";
}

// Cleared first, the capture leaves nothing for the detach to stop:
// FreeLibrary returns, the camera is closed, and a new load captures
// again. (With a capture still running, FreeLibrary hangs on this filter
// as the header says; Captures/SdkCameraUnload runs on this camera too.)
TEST_F(V4l2Camera, FreeLibraryAfterAClear)
{
    CameraFrames frames;
    ASSERT_TRUE(Create(frames));
    m_library->StartCapture(0);
    ASSERT_TRUE(Whole(frames, kCameraWidth, kCameraHeight));
    m_library->ClearCapture(0);
    {
        Watchdog watchdog("FreeLibrary after a clear", kStepWithin);
        m_library.Unload();
    }
    EXPECT_FALSE(CaptureLibrary::IsInProcess());
    EXPECT_EQ(m_camera.FilesOpen(), 0);

    Load();
    CameraFrames again;
    ASSERT_TRUE(Create(again));
    m_library->StartCapture(0);
    EXPECT_TRUE(Whole(again, kCameraWidth, kCameraHeight));
}

// ------------------------------------------------- plain graph, no library

using Microsoft::WRL::ComPtr;

// Wine's capture filter in a graph of the test's own, rendered to Wine's
// Null Renderer, to show what the filter itself does with a request.
class PlainGraphOnV4l2Camera : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(V4l2CameraLog::IsAvailable()) << "the suite runs without the fake camera";
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        m_camera.Mark();
    }

    void TearDown() override
    {
        CoUninitialize();
        EXPECT_EQ(m_camera.FilesOpen(), 0) << "the camera was left open";
    }

    static ComPtr<IBaseFilter> FirstCamera()
    {
        ComPtr<ICreateDevEnum> devEnum;
        ComPtr<IEnumMoniker> monikers;
        ComPtr<IMoniker> moniker;
        ComPtr<IBaseFilter> filter;
        if (SUCCEEDED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER,
                                       IID_PPV_ARGS(&devEnum))) &&
            devEnum->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &monikers, 0) == S_OK &&
            monikers->Next(1, &moniker, nullptr) == S_OK) {
            moniker->BindToObject(nullptr, nullptr, IID_PPV_ARGS(&filter));
        }
        return filter;
    }

    V4l2CameraLog m_camera;
};

// qedit's Null Renderer.
const CLSID kNullRenderer = {0xC1F400A4, 0x3F08, 0x11D3,
                             {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};

// The filter takes a frame time of 10 per second on its stopped capture
// pin, and streams all the same at the camera's 30: no VIDIOC_S_PARM ever
// reaches the camera.
TEST_F(PlainGraphOnV4l2Camera, ARateSetOnTheCapturePinNeverReachesTheCamera)
{
    ComPtr<IGraphBuilder> graph;
    ComPtr<ICaptureGraphBuilder2> builder;
    ComPtr<IBaseFilter> renderer;
    ComPtr<IMediaControl> control;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_PPV_ARGS(&graph)));
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_PPV_ARGS(&builder)));
    ASSERT_EQ(S_OK, builder->SetFiltergraph(graph.Get()));
    const ComPtr<IBaseFilter> camera = FirstCamera();
    ASSERT_TRUE(camera) << "no camera";
    ASSERT_EQ(S_OK, graph->AddFilter(camera.Get(), L"Video Capture"));

    ComPtr<IAMStreamConfig> config;
    ASSERT_EQ(S_OK, builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, camera.Get(),
                                           IID_PPV_ARGS(&config)));
    AM_MEDIA_TYPE* pmt = nullptr;
    ASSERT_EQ(S_OK, config->GetFormat(&pmt));
    ASSERT_EQ(pmt->formattype, FORMAT_VideoInfo);
    reinterpret_cast<VIDEOINFOHEADER*>(pmt->pbFormat)->AvgTimePerFrame = 1000000;
    const HRESULT hrSet = config->SetFormat(pmt);
    CoTaskMemFree(pmt->pbFormat);
    CoTaskMemFree(pmt);
    EXPECT_EQ(S_OK, hrSet) << "the filter refused the rate";

    ASSERT_EQ(S_OK, CoCreateInstance(kNullRenderer, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_PPV_ARGS(&renderer)));
    ASSERT_EQ(S_OK, graph->AddFilter(renderer.Get(), L"Null Renderer"));
    ASSERT_EQ(S_OK, builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, camera.Get(),
                                          nullptr, renderer.Get()));
    ASSERT_EQ(S_OK, graph.As(&control));
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    EXPECT_TRUE(m_camera.WaitFor("stream start", kFramesWithin)) << "the camera never streamed";
    EXPECT_TRUE(SUCCEEDED(control->Stop()));

    EXPECT_EQ(m_camera.Count("VIDIOC_S_PARM"), 0) << "a rate reached the camera";
    const std::string start = m_camera.Last("stream start");
    EXPECT_EQ(start.substr(start.rfind(' ') + 1), "30") << start;
}

struct PlainUnloadCase {
    const char* pszMode;
    bool bReturns;
};

void PrintTo(const PlainUnloadCase& unloadCase, std::ostream* pStream)
{
    *pStream << unloadCase.pszMode;
}

class PlainGraphOnV4l2CameraUnload : public ::testing::TestWithParam<PlainUnloadCase> {};

// A DLL of the tests' own that stops its running plain graph of Wine's
// filter inside its detach never returns from FreeLibrary: the filter's
// stop waits for its streaming thread, whose exit needs the loader lock
// the detach holds. Stopped before, the DLL unloads. The library's answer
// on this filter is the same, as its header says (Captures/SdkCameraUnload
// runs on this camera).
TEST_P(PlainGraphOnV4l2CameraUnload, FreeLibraryReturnsOnlyWithoutARunningGraph)
{
    const PlainUnloadCase& unloadCase = GetParam();
    const ExitProbeOutcome outcome = RunExitProbe(unloadCase.pszMode, "plain_graph_unload.exe");
    ASSERT_TRUE(outcome.bReady) << "the probe ended early with " << outcome.dwExitCode;
    EXPECT_EQ(unloadCase.bReturns, outcome.bExited)
        << (unloadCase.bReturns ? "FreeLibrary did not return" : "FreeLibrary returned");
    if (unloadCase.bReturns) {
        EXPECT_EQ(0u, outcome.dwExitCode) << "the DLL stayed loaded (56) or the probe failed";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PlainGraphOnV4l2CameraUnload,
                         ::testing::Values(PlainUnloadCase{"unload-stopped", true},
                                           PlainUnloadCase{"unload-running", false}),
                         [](const ::testing::TestParamInfo<PlainUnloadCase>& info) {
                             return std::string(info.param.pszMode + 7);
                         });

} // namespace
