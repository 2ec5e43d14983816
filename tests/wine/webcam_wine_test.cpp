// Under Wine, cameras shaped like USB webcams: YUY2 and NV12 at several
// sizes, no RGB, coming up in 640x480 YUY2 (Yuy2), or NV12 alone (Nv12);
// and one whose fast modes are MJPG only, coming up in 1280x720 MJPG
// (Mjpg). Wine has no converter from YUY2, NV12 or MJPG to RGB24 of its
// own (measured under Wine 8.0), so WebcamWithoutConverter shows what a
// client gets there: a capture that delivers nothing. With the camera
// server's YUV to RGB converter and MJPG decoder registered, Wine's
// intelligent connect puts them between the camera and the library's
// sink, and Webcam shows the frames arriving as RGB24 with the camera's
// picture and frame number, both sizes, any mode and rates set stopped and
// running reaching the camera and the frames, captures replaced and cleared
// leaving no camera or converter behind, and FreeLibrary with captures
// open leaving no camera behind.
#include <gtest/gtest.h>

#include <windows.h>
#include <oleauto.h>

#include <cstdint>
#include <string>
#include <tuple>

#include "CaptureLibrary.h"
#include "FrameLog.h"
#include "MonikerPathCheck.h"
#include "ServerExport.h"
#include "Watchdog.h"
#include "platform/win/vcamserver/VirtualCameraProbe.h"

namespace {

// A mode a camera lists: its size, subtype and highest rate.
struct Mode {
    int32_t width;
    int32_t height;
    uint32_t subtype;
    double maxFps;
};

// The camera takes every format up to 120 fps unless it holds one back.
const double kAnyFps = 10000000.0 / 83333;
const Mode kYuy2WebcamModes[] = {
    {160, 120, DSCAPTURE_SUBTYPE_YUY2, kAnyFps},   {320, 240, DSCAPTURE_SUBTYPE_YUY2, kAnyFps},
    {640, 480, DSCAPTURE_SUBTYPE_YUY2, kAnyFps},   {1280, 720, DSCAPTURE_SUBTYPE_YUY2, kAnyFps},
    {1920, 1080, DSCAPTURE_SUBTYPE_YUY2, kAnyFps}, {160, 120, DSCAPTURE_SUBTYPE_NV12, kAnyFps},
    {320, 240, DSCAPTURE_SUBTYPE_NV12, kAnyFps},   {640, 480, DSCAPTURE_SUBTYPE_NV12, kAnyFps},
    {1280, 720, DSCAPTURE_SUBTYPE_NV12, kAnyFps},  {1920, 1080, DSCAPTURE_SUBTYPE_NV12, kAnyFps},
};
const Mode kMjpgWebcamModes[] = {
    {640, 480, DSCAPTURE_SUBTYPE_YUY2, 15.0}, {1280, 720, DSCAPTURE_SUBTYPE_YUY2, 5.0},
    {320, 240, DSCAPTURE_SUBTYPE_MJPG, 30.0}, {640, 480, DSCAPTURE_SUBTYPE_MJPG, 30.0},
    {1280, 720, DSCAPTURE_SUBTYPE_MJPG, 30.0}, {1920, 1080, DSCAPTURE_SUBTYPE_MJPG, 30.0},
};

// The cameras of the suites: the webcam, YUY2 first, and one that offers
// NV12 alone, each coming up in 640x480; and the one whose YUY2 stops at
// 15 fps at 640x480, coming up in 1280x720 MJPG and reaching 1920x1080 in
// MJPG.
struct WebcamCase {
    const wchar_t* pszKey; // as DllInstall names it
    const wchar_t* pszName;
    int32_t ownWidth; // the size it comes up in
    int32_t ownHeight;
    double dVgaFps;   // a rate every 640x480 mode of it reaches
    const Mode* pModes; // as its stream capabilities list them
    int32_t nModes;
};
const WebcamCase kYuy2Webcam = {L"webcam", L"Simulated Webcam", 640, 480, 30.0,
                                kYuy2WebcamModes, 10};
// The NV12 half of the webcam's modes.
const WebcamCase kNv12Webcam = {L"nv12webcam", L"Simulated NV12 Webcam", 640, 480, 30.0,
                                kYuy2WebcamModes + 5, 5};
const WebcamCase kMjpgWebcam = {L"mjpgwebcam", L"Simulated MJPG Webcam", 1280, 720, 15.0,
                                kMjpgWebcamModes, 6};

const int32_t kTag = 0x3EBC;

// Budgets: generous for a loaded machine, far below the suite's timeout.
const DWORD kFramesWithin = 5000;
const DWORD kQuietFor = 700;
const DWORD kStepWithin = 5000;

const LONGLONG kThirtyPerSecond = 333333;
const LONGLONG kTenPerSecond = 1000000;

// A picture through YUV or JPEG and back keeps its colours within a few
// levels.
const int kConvertedTolerance = 3;

// No filter of the camera alive: the server gone, or its count at 0.
bool CameraGone(LPCWSTR pszKey)
{
    VirtualCameraState state = {};
    if (!GetModuleHandleW(L"vcamserver.dll")) {
        return true;
    }
    return ReadVirtualCamera(pszKey, &state) && state.lFiltersAlive == 0;
}

class WebcamTest : public ::testing::Test {
protected:
    // The camera the suite registered.
    virtual const WebcamCase& Camera() const { return kYuy2Webcam; }

    void SetUp() override
    {
        ASSERT_FALSE(CaptureLibrary::IsInProcess()) << "an earlier case left the library loaded";
        Load();
        ASSERT_EQ(m_library->GetCaptureCount(), 1);
        BSTR name = m_library->GetCaptureName(0);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(std::wstring(name, SysStringLen(name)), Camera().pszName);
        SysFreeString(name);
    }

    void TearDown() override
    {
        if (m_library.IsLoaded()) {
            m_library->ClearCapture(0);
            m_library.Unload();
        }
        EXPECT_FALSE(CaptureLibrary::IsInProcess()) << "FreeLibrary left the library loaded";
        // Cameras and converters count among the server's live objects: a
        // server gone is every one of them gone. A converter in a graph the
        // library abandoned keeps it.
        if (!m_bGraphAbandoned) {
            EXPECT_TRUE(ServerLeavesProcess(kStepWithin))
                << "a camera or a converter outlived the library";
        }
        EXPECT_TRUE(CameraGone(Camera().pszKey)) << "a camera outlived the library";
    }

    void Load()
    {
        char error[256] = "";
        ASSERT_TRUE(m_library.Load(error)) << error;
    }

    bool Create(FrameLog& log)
    {
        return m_library->CreateCapture(FrameLog::Callback(), log.Context(), 0, kTag) == 1;
    }

    ::testing::AssertionResult CapturePinIs(LONG width, LONG height,
                                            LONGLONG avgTimePerFrame) const
    {
        return VirtualCameraCapturePinIs(Camera().pszKey, width, height, avgTimePerFrame);
    }

    ::testing::AssertionResult ReadCamera(VirtualCameraState* pState) const
    {
        return ReadVirtualCamera(Camera().pszKey, pState);
    }

    // `count` more frames, every one since the capture began of `width` x
    // `height` in RGB24, showing the camera's picture and its frame number,
    // which moves on with the next frame: the picture came through the
    // converter or the codec whole.
    static ::testing::AssertionResult ConvertedFrames(FrameLog& log, int32_t width,
                                                      int32_t height, LONG count = 3)
    {
        if (!log.WaitForMore(count, kFramesWithin)) {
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
        if (!log.WaitForMore(1, kFramesWithin)) {
            return ::testing::AssertionFailure() << "no frame after " << log.Count();
        }
        const long long next = log.Last().frameNumber;
        if (last.frameNumber < 0 || next <= last.frameNumber || log.UnnumberedFrames() != 0) {
            return ::testing::AssertionFailure()
                   << "frame numbers " << last.frameNumber << " then " << next << "; "
                   << log.UnnumberedFrames() << " frames without one";
        }
        return ::testing::AssertionSuccess();
    }

    int32_t OwnWidth() const { return Camera().ownWidth; }
    int32_t OwnHeight() const { return Camera().ownHeight; }

    CaptureLibrary m_library;
    // A capture was open at FreeLibrary.
    bool m_bGraphAbandoned = false;
};

// ------------------------------------------------------ without a converter

using WebcamWithoutConverter = WebcamTest;

TEST_F(WebcamWithoutConverter, CaptureDeliversNothingAndTakesDownCleanly)
{
    FrameLog log(kConvertedTolerance);
    ASSERT_TRUE(Create(log)) << "the capture exists even though it cannot connect";
    m_library->StartCapture(0);
    EXPECT_TRUE(log.StaysQuiet(1500)) << "a frame reached the RGB24 sink from a YUY2 camera";
    m_library->StopCapture(0);
    m_library->ClearCapture(0);
}

// --------------------------------------------------------- with a converter

class Webcam : public WebcamTest, public ::testing::WithParamInterface<WebcamCase> {
protected:
    const WebcamCase& Camera() const override { return GetParam(); }
};

TEST_P(Webcam, FramesArriveAsRgb24ThroughTheConverter)
{
    FrameLog log(kConvertedTolerance);
    ASSERT_TRUE(Create(log));
    EXPECT_TRUE(log.StaysQuiet(kQuietFor)) << "no frame before the capture starts";
    m_library->StartCapture(0);
    // The camera's own format, converted to the same size.
    EXPECT_TRUE(ConvertedFrames(log, OwnWidth(), OwnHeight(), 10));
    EXPECT_EQ(log.GeometryChanges(), 0);
    EXPECT_NE(log.Last().threadId, GetCurrentThreadId()) << "frames come on a streaming thread";
    VirtualCameraState state = {};
    ASSERT_TRUE(ReadCamera(&state));
    EXPECT_EQ(state.lCaptureWidth, OwnWidth());
    EXPECT_EQ(state.lCaptureHeight, OwnHeight());
    EXPECT_EQ(state.lFiltersAlive, 1);
    EXPECT_EQ(state.lRunning, 1);

    m_library->StopCapture(0);
    EXPECT_TRUE(log.StaysQuiet(kQuietFor)) << "a frame after _StopCapture returned";
    m_library->StartCapture(0);
    EXPECT_TRUE(ConvertedFrames(log, OwnWidth(), OwnHeight()));
}

// The rate a stopped capture is given reaches the camera's capture pin, and
// the frames come at it, still converted.
TEST_P(Webcam, ARateSetWhileStoppedReachesTheCamera)
{
    FrameLog log(kConvertedTolerance);
    ASSERT_TRUE(Create(log));
    m_library->SetFrameRate(0, 10.0);
    EXPECT_TRUE(CapturePinIs(OwnWidth(), OwnHeight(), kTenPerSecond));
    m_library->StartCapture(0);
    ASSERT_TRUE(ConvertedFrames(log, OwnWidth(), OwnHeight()));
    const double interval = log.MeasureInterval(5, kFramesWithin);
    EXPECT_GT(interval, 50.0) << "frames at 10 per second come about 100 ms apart";

    m_library->StopCapture(0);
    m_library->SetFrameRate(0, 30.0);
    EXPECT_TRUE(CapturePinIs(OwnWidth(), OwnHeight(), kThirtyPerSecond));
    m_library->StartCapture(0);
    EXPECT_TRUE(ConvertedFrames(log, OwnWidth(), OwnHeight()));
}

// Each size a stopped capture asks for reaches the camera, which offers it
// in no RGB, and the frames come in it through the converter or the
// decoder.
TEST_P(Webcam, BothSizesSetWhileStoppedReachTheCameraAndTheFrames)
{
    FrameLog log(kConvertedTolerance);
    ASSERT_TRUE(Create(log));
    m_library->SetVideoResolution(0, 24, 320, 240, 30);
    EXPECT_EQ(m_library->GetResolution(0), Resolution(320, 240));
    EXPECT_TRUE(CapturePinIs(320, 240, kThirtyPerSecond));
    m_library->StartCapture(0);
    EXPECT_TRUE(ConvertedFrames(log, 320, 240));

    m_library->StopCapture(0);
    m_library->SetVideoResolution(0, 24, 640, 480, 10);
    EXPECT_TRUE(CapturePinIs(640, 480, kTenPerSecond));
    m_library->StartCapture(0);
    EXPECT_TRUE(log.WaitForGeometry(640, 480, kFramesWithin));
    EXPECT_TRUE(ConvertedFrames(log, 640, 480));
}

// A running capture asked for another size or rate stops, changes and
// runs again: the frames follow, converted, and never show a size they do
// not have.
TEST_P(Webcam, SizesAndRatesSetWhileRunningTakeEffect)
{
    FrameLog log(kConvertedTolerance);
    ASSERT_TRUE(Create(log));
    m_library->StartCapture(0);
    ASSERT_TRUE(ConvertedFrames(log, OwnWidth(), OwnHeight()));

    m_library->SetVideoResolution(0, 24, 320, 240, 30);
    EXPECT_EQ(m_library->GetResolution(0), Resolution(320, 240));
    EXPECT_TRUE(CapturePinIs(320, 240, kThirtyPerSecond));
    EXPECT_TRUE(log.WaitForGeometry(320, 240, kFramesWithin));
    EXPECT_TRUE(ConvertedFrames(log, 320, 240));

    m_library->SetFrameRate(0, 10.0);
    EXPECT_TRUE(CapturePinIs(320, 240, kTenPerSecond));
    EXPECT_TRUE(ConvertedFrames(log, 320, 240));
    EXPECT_GT(log.MeasureInterval(5, kFramesWithin), 50.0)
        << "frames at 10 per second come about 100 ms apart";

    m_library->SetVideoResolution(0, 24, 640, 480, Camera().dVgaFps);
    EXPECT_TRUE(CapturePinIs(640, 480, LONGLONG(10000000 / Camera().dVgaFps)));
    EXPECT_TRUE(log.WaitForGeometry(640, 480, kFramesWithin));
    EXPECT_TRUE(ConvertedFrames(log, 640, 480));
    EXPECT_EQ(log.BadFrames(), 0) << "a frame of a size it did not have";
}

TEST_P(Webcam, ReplacingAndClearingCapturesLeaveNoCameraBehind)
{
    FrameLog first(kConvertedTolerance);
    ASSERT_TRUE(Create(first));
    m_library->StartCapture(0);
    ASSERT_TRUE(ConvertedFrames(first, OwnWidth(), OwnHeight()));

    // A new capture in the slot takes the old one down first.
    FrameLog second(kConvertedTolerance);
    {
        Watchdog watchdog("replacing the running capture", kStepWithin);
        ASSERT_TRUE(Create(second));
    }
    EXPECT_TRUE(first.StaysQuiet(kQuietFor)) << "the replaced capture still delivers";
    VirtualCameraState state = {};
    ASSERT_TRUE(ReadCamera(&state));
    EXPECT_EQ(state.lFiltersAlive, 1) << "the replaced capture's camera lives on";
    m_library->StartCapture(0);
    EXPECT_TRUE(ConvertedFrames(second, OwnWidth(), OwnHeight()));

    {
        Watchdog watchdog("clearing the running capture", kStepWithin);
        m_library->ClearCapture(0);
    }
    EXPECT_TRUE(second.StaysQuiet(kQuietFor)) << "a frame after _ClearCapture returned";
    ASSERT_TRUE(ReadCamera(&state));
    EXPECT_EQ(state.lFiltersAlive, 0) << "the cleared capture's camera lives on";
    EXPECT_EQ(state.lRunning, 0);

    // The camera is free again for a capture of its own.
    FrameLog third(kConvertedTolerance);
    ASSERT_TRUE(Create(third));
    m_library->StartCapture(0);
    EXPECT_TRUE(ConvertedFrames(third, OwnWidth(), OwnHeight()));
}

struct RunState {
    const char* pWhat;
    bool bRunning;
};

// ------------------------------------------------- the type chosen by rate

// A size and rate asked through _SetVideoResolution, and the subtype the
// webcam whose YUY2 stops at 15 fps at 640x480 must then stream.
struct RateChoice {
    int32_t width;
    int32_t height;
    double fps;
    uint32_t subtype;
};
const RateChoice kRateChoices[] = {
    {640, 480, 30.0, DSCAPTURE_SUBTYPE_MJPG}, {640, 480, 15.0, DSCAPTURE_SUBTYPE_YUY2},
    {320, 240, 30.0, DSCAPTURE_SUBTYPE_MJPG}, {640, 480, 10.0, DSCAPTURE_SUBTYPE_YUY2},
    {640, 480, 30.0, DSCAPTURE_SUBTYPE_MJPG},
};

class MjpgWebcamRates : public WebcamTest, public ::testing::WithParamInterface<RunState> {
protected:
    const WebcamCase& Camera() const override { return kMjpgWebcam; }
};

// A rate only MJPG reaches gets MJPG, one YUY2 reaches gets YUY2, whether
// the capture is stopped or running, and the frames follow, decoded or
// converted.
TEST_P(MjpgWebcamRates, TheRateAskedForChoosesMjpgOrYuy2)
{
    const bool bRunning = GetParam().bRunning;
    FrameLog log(kConvertedTolerance);
    ASSERT_TRUE(Create(log));
    if (bRunning) {
        m_library->StartCapture(0);
        ASSERT_TRUE(ConvertedFrames(log, OwnWidth(), OwnHeight()));
    }
    for (const RateChoice& choice : kRateChoices) {
        SCOPED_TRACE(::testing::Message() << choice.width << "x" << choice.height << " at "
                                          << choice.fps);
        m_library->SetVideoResolution(0, 24, choice.width, choice.height,
                                      int32_t(choice.fps));
        EXPECT_TRUE(CapturePinIs(choice.width, choice.height, LONGLONG(10000000 / choice.fps)));
        DSCAPTURE_CAPTURE_MODE mode = {};
        ASSERT_EQ(m_library->GetCaptureMode(0, &mode), DSCAPTURE_OK);
        EXPECT_EQ(mode.subtype, choice.subtype);
        EXPECT_EQ(mode.width, choice.width);
        EXPECT_NEAR(mode.fps, choice.fps, 0.01);
        if (!bRunning) {
            m_library->StartCapture(0);
        }
        EXPECT_TRUE(log.WaitForGeometry(choice.width, choice.height, kFramesWithin));
        EXPECT_TRUE(ConvertedFrames(log, choice.width, choice.height));
        if (!bRunning) {
            m_library->StopCapture(0);
        }
    }
}

class WebcamUnload : public WebcamTest,
                     public ::testing::WithParamInterface<std::tuple<WebcamCase, RunState>> {
protected:
    const WebcamCase& Camera() const override { return std::get<0>(GetParam()); }
};

TEST_P(WebcamUnload, FreeLibraryTakesTheCaptureAndItsConverterDown)
{
    FrameLog log(kConvertedTolerance);
    ASSERT_TRUE(Create(log));
    m_library->StartCapture(0);
    ASSERT_TRUE(ConvertedFrames(log, OwnWidth(), OwnHeight()));
    if (!std::get<1>(GetParam()).bRunning) {
        m_library->StopCapture(0);
    }
    {
        Watchdog watchdog("FreeLibrary with a capture open", kStepWithin);
        m_library.Unload();
    }
    EXPECT_FALSE(CaptureLibrary::IsInProcess());
    EXPECT_TRUE(log.StaysQuiet(kQuietFor)) << "a frame after FreeLibrary returned";
    // Inside the loader lock the library stops the graph and takes the
    // camera and its sink out of it, but leaves the graph manager behind
    // with what the builder put in (the Smart Tee and the converter).
    m_bGraphAbandoned = true;
    EXPECT_TRUE(CameraGone(Camera().pszKey)) << "the camera outlived FreeLibrary";

    // A new library opens the camera again, through a new converter.
    Load();
    FrameLog again(kConvertedTolerance);
    ASSERT_TRUE(Create(again));
    m_library->StartCapture(0);
    EXPECT_TRUE(ConvertedFrames(again, OwnWidth(), OwnHeight()));
}

// Every size the camera has in each of its subtypes, once, as its stream
// capabilities give them; the same with a capture open and running on it.
TEST_P(Webcam, ListsEachSizeOfEachSubtypeOnce)
{
    const int32_t nExpected = Camera().nModes;
    FrameLog log(kConvertedTolerance);
    for (int round = 0; round < 2; round++) {
        int32_t count = -1;
        ASSERT_EQ(m_library->GetModeCount(0, &count), DSCAPTURE_OK);
        ASSERT_EQ(count, nExpected);
        DSCAPTURE_MODE aModes[16] = {};
        ASSERT_EQ(m_library->GetModes(0, aModes, 16, &count), DSCAPTURE_OK);
        ASSERT_EQ(count, nExpected);
        for (int32_t i = 0; i < count; i++) {
            const Mode& expected = Camera().pModes[i];
            EXPECT_EQ(aModes[i].width, expected.width) << i;
            EXPECT_EQ(aModes[i].height, expected.height) << i;
            EXPECT_EQ(aModes[i].subtype, expected.subtype) << i;
            EXPECT_NEAR(aModes[i].maxFps, expected.maxFps, 0.01) << i;
            EXPECT_GT(aModes[i].minFps, 0.0) << i;
            EXPECT_LE(aModes[i].minFps, aModes[i].maxFps) << i;
        }
        if (round == 0) {
            ASSERT_TRUE(Create(log));
            m_library->StartCapture(0);
            ASSERT_TRUE(ConvertedFrames(log, OwnWidth(), OwnHeight()));
        }
    }
    EXPECT_TRUE(ConvertedFrames(log, OwnWidth(), OwnHeight())) << "the capture goes on";
}

// Every mode the camera lists, asked of the running capture: the camera
// takes its type, the frames come as RGB24 of its size through the
// converter or decoder, and the mode in use is the one asked. Asked for a
// size and a rate alone, the library picks the type that reaches the rate
// (1280x720 at 30 fps from the MJPG webcam is MJPG, its only type that
// gets there); stopped, the change is complete before the start; what the
// camera lacks is refused and the capture goes on.
TEST_P(Webcam, AnyModeItListsReachesTheCameraAndTheFrames)
{
    const WebcamCase& camera = GetParam();
    auto modeIs = [this](int32_t width, int32_t height, uint32_t subtype, double fps) {
        DSCAPTURE_CAPTURE_MODE mode = {};
        const int32_t result = m_library->GetCaptureMode(0, &mode);
        return result == DSCAPTURE_OK && mode.width == width && mode.height == height &&
               mode.subtype == subtype && mode.fps == fps;
    };
    FrameLog log(kConvertedTolerance);
    ASSERT_TRUE(Create(log));
    m_library->StartCapture(0);
    ASSERT_TRUE(ConvertedFrames(log, camera.ownWidth, camera.ownHeight));
    for (int32_t i = 0; i < camera.nModes; i++) {
        const Mode& mode = camera.pModes[i];
        const double fps = mode.maxFps < 30.0 ? mode.maxFps : 30.0;
        SCOPED_TRACE(std::to_string(mode.width) + "x" + std::to_string(mode.height) + ", mode " +
                     std::to_string(i));
        ASSERT_EQ(m_library->SetCaptureMode(0, mode.width, mode.height, fps, mode.subtype),
                  DSCAPTURE_OK);
        EXPECT_TRUE(CapturePinIs(mode.width, mode.height, LONGLONG(10000000.0 / fps)));
        EXPECT_TRUE(log.WaitForGeometry(mode.width, mode.height, kFramesWithin));
        EXPECT_TRUE(ConvertedFrames(log, mode.width, mode.height, 2));
        EXPECT_TRUE(modeIs(mode.width, mode.height, mode.subtype, fps));
    }

    // 1280x720 at 30: an uncompressed type that reaches it, else MJPG.
    uint32_t chosen = DSCAPTURE_SUBTYPE_OTHER;
    for (int32_t i = 0; i < camera.nModes; i++) {
        const Mode& mode = camera.pModes[i];
        if (mode.width == 1280 && mode.maxFps >= 30.0 &&
            (chosen == DSCAPTURE_SUBTYPE_OTHER || chosen == DSCAPTURE_SUBTYPE_MJPG)) {
            chosen = mode.subtype;
        }
    }
    ASSERT_EQ(m_library->SetCaptureMode(0, 1280, 720, 30.0, DSCAPTURE_SUBTYPE_OTHER), DSCAPTURE_OK);
    EXPECT_TRUE(log.WaitForGeometry(1280, 720, kFramesWithin));
    EXPECT_TRUE(ConvertedFrames(log, 1280, 720));
    EXPECT_TRUE(modeIs(1280, 720, chosen, 30.0));

    m_library->StopCapture(0);
    ASSERT_EQ(m_library->SetCaptureMode(0, camera.ownWidth, camera.ownHeight, camera.dVgaFps,
                                        DSCAPTURE_SUBTYPE_OTHER),
              DSCAPTURE_OK);
    m_library->StartCapture(0);
    EXPECT_TRUE(log.WaitForGeometry(camera.ownWidth, camera.ownHeight, kFramesWithin));
    EXPECT_TRUE(ConvertedFrames(log, camera.ownWidth, camera.ownHeight));

    EXPECT_EQ(m_library->SetCaptureMode(0, 800, 600, 30.0, DSCAPTURE_SUBTYPE_OTHER),
              DSCAPTURE_NOT_SUPPORTED);
    EXPECT_EQ(m_library->SetCaptureMode(0, 640, 480, 30.0, DSCAPTURE_SUBTYPE_RGB24),
              DSCAPTURE_NOT_SUPPORTED);
    EXPECT_TRUE(ConvertedFrames(log, camera.ownWidth, camera.ownHeight))
        << "the capture goes on as it was";
    EXPECT_EQ(m_library->GetResolution(0), 0) << "only _SetVideoResolution is recorded";
    EXPECT_EQ(log.BadFrames(), 0) << "a frame of a size it did not have";
}

// The size and rate a running capture has, asked again, leave the camera
// at that rate; rates no camera can have never reach it, and the frames
// go on.
TEST_P(Webcam, RepeatedRequestsAndImpossibleRatesLeaveTheRate)
{
    FrameLog log(kConvertedTolerance);
    ASSERT_TRUE(Create(log));
    m_library->StartCapture(0);
    m_library->SetVideoResolution(0, 24, 320, 240, 15);
    EXPECT_TRUE(CapturePinIs(320, 240, 666666));
    EXPECT_TRUE(log.WaitForGeometry(320, 240, kFramesWithin));
    m_library->SetVideoResolution(0, 24, 320, 240, 15);
    m_library->SetFrameRate(0, 15.0);
    EXPECT_TRUE(CapturePinIs(320, 240, 666666)) << "the same request changed the rate";
    for (double fps : {-30.0, 0.0, 4e7, 1e9}) {
        m_library->SetFrameRate(0, fps);
    }
    EXPECT_TRUE(CapturePinIs(320, 240, 666666));
    EXPECT_TRUE(ConvertedFrames(log, 320, 240));
    EXPECT_EQ(log.BadFrames(), 0) << "a frame of a size it did not have";
}

// The camera server's cameras, like Wine's own, have no "DevicePath": the
// moniker's display name names them.
TEST_P(Webcam, IsNamedByItsMonikerAndFoundByIt)
{
    CheckNamedByMonikerAndFoundByIt(m_library);
}

INSTANTIATE_TEST_SUITE_P(Yuy2, Webcam, ::testing::Values(kYuy2Webcam));
INSTANTIATE_TEST_SUITE_P(Nv12, Webcam, ::testing::Values(kNv12Webcam));
INSTANTIATE_TEST_SUITE_P(Mjpg, Webcam, ::testing::Values(kMjpgWebcam));

const RunState kRunStates[] = {{"running", true}, {"stopped", false}};

std::string UnloadName(const ::testing::TestParamInfo<std::tuple<WebcamCase, RunState>>& info)
{
    return std::get<1>(info.param).pWhat;
}

INSTANTIATE_TEST_SUITE_P(States, MjpgWebcamRates, ::testing::ValuesIn(kRunStates),
                         [](const ::testing::TestParamInfo<RunState>& info) {
                             return std::string(info.param.pWhat);
                         });
INSTANTIATE_TEST_SUITE_P(Yuy2, WebcamUnload,
                         ::testing::Combine(::testing::Values(kYuy2Webcam),
                                            ::testing::ValuesIn(kRunStates)),
                         UnloadName);
INSTANTIATE_TEST_SUITE_P(Nv12, WebcamUnload,
                         ::testing::Combine(::testing::Values(kNv12Webcam),
                                            ::testing::ValuesIn(kRunStates)),
                         UnloadName);
INSTANTIATE_TEST_SUITE_P(Mjpg, WebcamUnload,
                         ::testing::Combine(::testing::Values(kMjpgWebcam),
                                            ::testing::ValuesIn(kRunStates)),
                         UnloadName);

} // namespace
