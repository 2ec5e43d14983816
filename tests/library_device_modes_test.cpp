// A device's modes through the loaded library, on every device shape,
// with and without a capture open on it: one entry per size and subtype
// from the stream capabilities of the pin a capture renders, or from the
// pin's types where it has no stream configuration; the caller's array,
// and every bad argument.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <functional>
#include <string>
#include <vector>

#include "FrameRecorder.h"
#include "LibraryTest.h"
#include "simctl.h"

namespace {

// A frame time in 100 ns units as the rate the library reports.
double Fps(REFERENCE_TIME frameTime)
{
    return 10000000.0 / double(frameTime);
}

// The bounds every virtual camera's capabilities give each of its formats.
const double kCapsSlowest = Fps(100000000);
const double kCapsFastest = Fps(83333);

struct Mode {
    int32_t width;
    int32_t height;
    uint32_t subtype;
    int32_t bitCount;
    double minFps;
    double maxFps;
};

bool operator==(const Mode& a, const DSCAPTURE_MODE& b)
{
    return a.width == b.width && a.height == b.height && a.subtype == b.subtype &&
           a.bitCount == b.bitCount && a.minFps == b.minFps && a.maxFps == b.maxFps;
}

std::string Text(const DSCAPTURE_MODE& mode)
{
    const char fourcc[5] = {char(mode.subtype), char(mode.subtype >> 8), char(mode.subtype >> 16),
                            char(mode.subtype >> 24), 0};
    return std::to_string(mode.width) + "x" + std::to_string(mode.height) + " " + fourcc + "/" +
           std::to_string(mode.bitCount) + " " + std::to_string(mode.minFps) + "-" +
           std::to_string(mode.maxFps);
}

const uint32_t RGB24 = DSCAPTURE_SUBTYPE_RGB24;
const uint32_t YUY2 = DSCAPTURE_SUBTYPE_YUY2;
const uint32_t NV12 = DSCAPTURE_SUBTYPE_NV12;
const uint32_t MJPG = DSCAPTURE_SUBTYPE_MJPG;

// The default camera's three formats.
std::vector<Mode> DefaultModes(double slowest, double fastest, double yuvSlowest, double yuvFastest)
{
    return {{320, 240, RGB24, 24, slowest, fastest},
            {640, 480, RGB24, 24, slowest, fastest},
            {320, 240, YUY2, 16, yuvSlowest, yuvFastest}};
}

// The webcam presets' five sizes in each subtype, in their order.
std::vector<Mode> WebcamModes(bool bMjpg, bool bCapabilities)
{
    struct Size {
        int32_t width;
        int32_t height;
        REFERENCE_TIME uncompressed;
    };
    const Size aSizes[] = {{160, 120, 333333},   {320, 240, 333333},  {640, 480, 333333},
                           {1280, 720, 1000000}, {1920, 1080, 2000000}};
    std::vector<Mode> modes;
    for (uint32_t subtype : {YUY2, NV12, MJPG}) {
        if (subtype == MJPG && !bMjpg) {
            continue;
        }
        for (const Size& size : aSizes) {
            const double rate = Fps(subtype == MJPG ? 333333 : size.uncompressed);
            modes.push_back({size.width, size.height, subtype,
                             subtype == YUY2 ? 16 : subtype == NV12 ? 12 : 24,
                             bCapabilities ? kCapsSlowest : rate, bCapabilities ? kCapsFastest : rate});
        }
    }
    return modes;
}

// Types offered first to last: the current first, then the rest in order.
std::vector<Mode> CurrentFirst(std::vector<Mode> modes, size_t nCurrent)
{
    const Mode current = modes[nCurrent];
    modes.erase(modes.begin() + long(nCurrent));
    modes.insert(modes.begin(), current);
    return modes;
}

struct ShapeCase {
    const char* name;
    std::function<void()> shape; // shapes device 0
    std::vector<Mode> modes;
    bool bConnects = true; // a capture on it holds the device's filter
    int nConverters = SIM_CONVERTERS_WINDOWS;
};

const ShapeCase kShapes[] = {
    {"DefaultCamera", [] {}, DefaultModes(kCapsSlowest, kCapsFastest, kCapsSlowest, kCapsFastest)},
    {"SharedPreviewPin", [] { SimDeviceSetPinLayout(0, SIM_PINS_CAPTURE_PREVIEW); },
     DefaultModes(kCapsSlowest, kCapsFastest, kCapsSlowest, kCapsFastest)},
    {"IndependentPreviewPin",
     [] { SimDeviceSetPinLayout(0, SIM_PINS_CAPTURE_PREVIEW_INDEPENDENT); },
     DefaultModes(kCapsSlowest, kCapsFastest, kCapsSlowest, kCapsFastest)},
    // The first pin is a still pin: the capture pin's stream is the one.
    {"FormatsOnTheSecondPin", [] { SimDeviceSetPinLayout(0, SIM_PINS_FORMATS_ON_SECOND); },
     DefaultModes(kCapsSlowest, kCapsFastest, kCapsSlowest, kCapsFastest)},
    {"Webcam", [] { SimDeviceApplyPreset(0, SIM_PRESET_WEBCAM); }, WebcamModes(true, true)},
    {"WebcamUncompressed", [] { SimDeviceApplyPreset(0, SIM_PRESET_WEBCAM_UNCOMPRESSED); },
     WebcamModes(false, true)},
    // Each format's own fastest rate, as its capabilities give it: the
    // uncompressed HD ones slower, as on USB 2.0.
    {"WebcamFastInMjpgOnly", [] { SimDeviceApplyPreset(0, SIM_PRESET_WEBCAM_SLOW_UNCOMPRESSED); },
     {{640, 480, YUY2, 16, kCapsSlowest, Fps(666666)},
      {1280, 720, YUY2, 16, kCapsSlowest, Fps(2000000)},
      {320, 240, MJPG, 24, kCapsSlowest, Fps(333333)},
      {640, 480, MJPG, 24, kCapsSlowest, Fps(333333)},
      {1280, 720, MJPG, 24, kCapsSlowest, Fps(333333)}}},
    // Without converters (Wine's case) a capture on a webcam connects to
    // nothing; the device still lists its modes.
    {"WebcamWithoutConverters", [] { SimDeviceApplyPreset(0, SIM_PRESET_WEBCAM); },
     WebcamModes(true, true), false, SIM_CONVERTERS_NONE},
    {"WebcamCaptureOnly",
     [] {
         SimDeviceApplyPreset(0, SIM_PRESET_WEBCAM);
         SimDeviceSetPinLayout(0, SIM_PINS_CAPTURE_ONLY);
     },
     WebcamModes(true, true)},
    // Without stream capabilities, each type at its own rate, in the order
    // the pin offers them (the current one first: 1280x720 MJPG).
    {"WebcamWithoutStreamConfig",
     [] {
         SimDeviceApplyPreset(0, SIM_PRESET_WEBCAM);
         SimDeviceSetStreamConfig(0, 0);
     },
     CurrentFirst(WebcamModes(true, false), 13)},
    {"DefaultCameraWithoutStreamConfig", [] { SimDeviceSetStreamConfig(0, 0); },
     DefaultModes(Fps(333333), Fps(333333), Fps(333333), Fps(333333))},
    // One entry per size and subtype: a top-down type and another rate of
    // the same size widen the first entry's rates.
    {"RepeatedSizesWithoutStreamConfig",
     [] {
         const SimFormat aFormats[] = {
             {MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, 320, 240, 24, 333333, -1},
             {MEDIASUBTYPE_YUY2, FORMAT_VideoInfo, 320, 240, 16, 333333, -1},
             {MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, 320, -240, 24, 666666, -1},
             {MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, 320, 240, 24, 200000, -1},
             // Not a video header: no mode.
             {MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, 640, 480, 24, 333333, 8},
         };
         SimDeviceSetFormats(0, aFormats, 5);
         SimDeviceSetStreamConfig(0, 0);
     },
     {{320, 240, RGB24, 24, Fps(666666), Fps(200000)},
      {320, 240, YUY2, 16, Fps(333333), Fps(333333)}}},
    {"NoPins", [] { SimDeviceSetPinLayout(0, SIM_PINS_NONE); }, {}, false},
};

// The frames of the docs' example, which passes no context.
std::atomic<int> g_nExampleFrames{0};
std::atomic<int> g_nExampleOtherFrames{0};

void DSCAPTURE_CALL OnExampleFrame(unsigned char*, int32_t size, int32_t width, int32_t height,
                                   int32_t, int32_t, int32_t)
{
    (width == 1280 && height == 720 && size == 1280 * 720 * 3 ? g_nExampleFrames
                                                              : g_nExampleOtherFrames)++;
}

enum Capture { kNoCapture, kStoppedCapture, kRunningCapture };

struct ModesParam {
    const ShapeCase* pShape;
    Capture capture;
};

std::string ParamName(const ::testing::TestParamInfo<ModesParam>& info)
{
    const char* apCapture[] = {"", "Stopped", "Running"};
    return std::string(info.param.pShape->name) + apCapture[info.param.capture];
}

std::vector<ModesParam> AllParams()
{
    std::vector<ModesParam> params;
    for (const ShapeCase& shape : kShapes) {
        for (Capture capture : {kNoCapture, kStoppedCapture, kRunningCapture}) {
            params.push_back({&shape, capture});
        }
    }
    return params;
}

class DeviceModesTest : public LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        SimResetPlatform(0);
        SimAddDevice(L"Camera");
        SimSetConverterProfile(SIM_CONVERTERS_WINDOWS);
    }

    // The modes of `index`, checked against the count the library gives.
    std::vector<DSCAPTURE_MODE> Modes(int32_t index)
    {
        int32_t count = -1;
        EXPECT_EQ(DSCAPTURE_OK, m_library.GetModeCount(index, &count));
        std::vector<DSCAPTURE_MODE> modes(size_t(count > 0 ? count : 0) + 1);
        int32_t listed = -1;
        EXPECT_EQ(DSCAPTURE_OK,
                  m_library.GetModes(index, modes.data(), int32_t(modes.size()), &listed));
        EXPECT_EQ(count, listed);
        modes.resize(size_t(listed > 0 ? listed : 0));
        return modes;
    }

    void ExpectModes(const std::vector<Mode>& expected, const std::vector<DSCAPTURE_MODE>& modes)
    {
        ASSERT_EQ(expected.size(), modes.size());
        for (size_t i = 0; i < modes.size(); i++) {
            EXPECT_TRUE(expected[i] == modes[i]) << i << ": " << Text(modes[i]);
        }
    }

    void WebcamWithCapture(FrameRecorder* pRecorder)
    {
        SimDeviceApplyPreset(0, SIM_PRESET_WEBCAM);
        ASSERT_TRUE(m_library.Load());
        ASSERT_EQ(1, m_library.CreateCapture(FrameRecorder::Callback, pRecorder->Context(), 0, 0));
    }
};

class DeviceShapeModesTest : public DeviceModesTest,
                             public ::testing::WithParamInterface<ModesParam> {};

TEST_P(DeviceShapeModesTest, ListsEachSizeAndSubtypeOnce)
{
    GetParam().pShape->shape();
    SimSetConverterProfile(GetParam().pShape->nConverters);
    ASSERT_TRUE(m_library.Load());
    FrameRecorder recorder;
    if (GetParam().capture != kNoCapture) {
        ASSERT_EQ(1, m_library.CreateCapture(FrameRecorder::Callback, recorder.Context(), 0, 0));
    }
    if (GetParam().capture == kRunningCapture) {
        m_library.StartCapture(0);
    }
    const LONG bindsBefore = SimOperationCalls("IMoniker::BindToObject");
    ExpectModes(GetParam().pShape->modes, Modes(0));
    // A connected capture's own filter answers; without one, a filter bound
    // for the question (once for the count, once for the list).
    const bool bCaptureAnswers = GetParam().capture != kNoCapture && GetParam().pShape->bConnects;
    EXPECT_EQ(bCaptureAnswers ? 0 : 2,
              SimOperationCalls("IMoniker::BindToObject") - bindsBefore);
    m_library.ClearCapture(0);
}

INSTANTIATE_TEST_SUITE_P(Shapes, DeviceShapeModesTest, ::testing::ValuesIn(AllParams()), ParamName);

TEST_F(DeviceModesTest, ARunningCaptureGoesOnWhileItsModesAreRead)
{
    FrameRecorder recorder;
    WebcamWithCapture(&recorder);
    m_library.StartCapture(0);
    ASSERT_TRUE(recorder.WaitForCalls(1));
    EXPECT_EQ(15u, Modes(0).size());
    EXPECT_TRUE(recorder.WaitForMoreCalls(2));
    m_library.ClearCapture(0);
}

// The example of the header's comment, taken from the header itself by the
// build, lists every mode of a webcam.
TEST_F(DeviceModesTest, TheHeadersExampleListsEveryMode)
{
    SimDeviceApplyPreset(0, SIM_PRESET_WEBCAM);
    ASSERT_TRUE(m_library.Load());
    std::vector<std::pair<int32_t, int32_t>> used;
    {
        // The names the example calls, bound to the exports loaded by name.
        const PFN_GetModeCount _GetModeCount = m_library.GetModeCount;
        const PFN_GetModes _GetModes = m_library.GetModes;
        const int32_t index = 0;
        auto use = [&used](int32_t width, int32_t height, double maxFps) {
            EXPECT_GT(maxFps, 0.0);
            used.emplace_back(width, height);
        };
#include "header_modes_example.inc"
    }
    ASSERT_EQ(15u, used.size());
    EXPECT_EQ(std::make_pair(160, 120), used.front());
    EXPECT_EQ(std::make_pair(1920, 1080), used.back());
}

// The docs' example, taken from them by the build, on a webcam whose only
// 30 fps mode at 1280x720 is MJPG, with Windows' converters: 1280x720
// RGB24 frames from the camera's MJPG at 30.
TEST_F(DeviceModesTest, TheDocsExamplePicksHdAtThirtyAndStarts)
{
    SimDeviceApplyPreset(0, SIM_PRESET_WEBCAM_SLOW_UNCOMPRESSED);
    ASSERT_TRUE(m_library.Load());
    {
        const PFN_GetModes _GetModes = m_library.GetModes;
        const PFN_CreateCapture _CreateCapture = m_library.CreateCapture;
        const PFN_SetCaptureMode _SetCaptureMode = m_library.SetCaptureMode;
        const PFN_StartCapture _StartCapture = m_library.StartCapture;
        const FrameCallback OnFrame = &OnExampleFrame;
        const int32_t index = 0;
#include "doc_pick_mode_example.inc"
        EXPECT_EQ(1, started);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (g_nExampleFrames < 5 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GE(g_nExampleFrames.load(), 5);
    EXPECT_EQ(0, g_nExampleOtherFrames.load());
    DSCAPTURE_CAPTURE_MODE mode = {};
    EXPECT_EQ(DSCAPTURE_OK, m_library.GetCaptureMode(0, &mode));
    EXPECT_EQ(DSCAPTURE_SUBTYPE_MJPG, mode.subtype);
    EXPECT_EQ(30.0, mode.fps);
    m_library.ClearCapture(0);
}

TEST_F(DeviceModesTest, TheCallersArrayTakesTheModesOrSaysHowManyAreNeeded)
{
    SimDeviceApplyPreset(0, SIM_PRESET_WEBCAM);
    ASSERT_TRUE(m_library.Load());
    const DSCAPTURE_MODE unset = {-7, -7, 7, -7, -7.0, -7.0};
    std::vector<DSCAPTURE_MODE> modes(20, unset);
    int32_t count = -1;

    // Too small: the number needed, nothing written.
    EXPECT_EQ(DSCAPTURE_BUFFER_TOO_SMALL, m_library.GetModes(0, modes.data(), 14, &count));
    EXPECT_EQ(15, count);
    EXPECT_EQ(-7, modes[0].width);
    count = -1;
    EXPECT_EQ(DSCAPTURE_BUFFER_TOO_SMALL, m_library.GetModes(0, nullptr, 0, &count));
    EXPECT_EQ(15, count);

    // Exactly large enough, or larger: the entries after the modes stay.
    EXPECT_EQ(DSCAPTURE_OK, m_library.GetModes(0, modes.data(), 15, &count));
    EXPECT_EQ(15, count);
    EXPECT_EQ(160, modes[0].width);
    EXPECT_EQ(1920, modes[14].width);
    EXPECT_EQ(-7, modes[15].width);
    EXPECT_EQ(DSCAPTURE_OK, m_library.GetModes(0, modes.data(), 20, &count));
    EXPECT_EQ(15, count);
    EXPECT_EQ(-7, modes[15].width);

    // No modes at all fit in no array.
    SimDeviceSetPinLayout(0, SIM_PINS_NONE);
    EXPECT_EQ(DSCAPTURE_OK, m_library.GetModes(0, nullptr, 0, &count));
    EXPECT_EQ(0, count);
}

TEST_F(DeviceModesTest, BadArgumentsAndMissingDevicesGetTheirResults)
{
    SimDeviceApplyPreset(0, SIM_PRESET_WEBCAM);
    ASSERT_TRUE(m_library.Load());
    DSCAPTURE_MODE mode = {};
    int32_t count = -1;
    struct Case {
        const char* what;
        int32_t index;
        DSCAPTURE_MODE* pModes;
        int32_t capacity;
        int32_t result;
    };
    const Case aCases[] = {
        {"negative index", -1, &mode, 1, DSCAPTURE_BAD_INDEX},
        {"index past the table", DSCAPTURE_SLOTS, &mode, 1, DSCAPTURE_BAD_INDEX},
        {"no device there", 1, &mode, 1, DSCAPTURE_NO_DEVICE},
        {"negative capacity", 0, &mode, -1, DSCAPTURE_BAD_ARGUMENT},
        {"null array with a capacity", 0, nullptr, 1, DSCAPTURE_BAD_ARGUMENT},
    };
    for (const Case& c : aCases) {
        count = -1;
        EXPECT_EQ(c.result, m_library.GetModes(c.index, c.pModes, c.capacity, &count)) << c.what;
        EXPECT_EQ(0, count) << c.what;
        if (c.capacity >= 0 && c.pModes) {
            count = -1;
            EXPECT_EQ(c.result, m_library.GetModeCount(c.index, &count)) << c.what;
            EXPECT_EQ(0, count) << c.what;
        }
    }
    EXPECT_EQ(DSCAPTURE_BAD_ARGUMENT, m_library.GetModes(0, &mode, 1, nullptr));
    EXPECT_EQ(DSCAPTURE_BAD_ARGUMENT, m_library.GetModeCount(0, nullptr));

    // A device that cannot be opened has no modes to give.
    SimDeviceFail(0, "BindToObject", E_ACCESSDENIED);
    EXPECT_EQ(DSCAPTURE_NO_DEVICE, m_library.GetModeCount(0, &count));
    // A slot whose capture found no device asks the device list.
    SimDeviceFail(0, "BindToObject", S_OK);
    ASSERT_EQ(1, m_library.CreateCapture(nullptr, 0, 1, 0));
    EXPECT_EQ(DSCAPTURE_NO_DEVICE, m_library.GetModeCount(1, &count));
    m_library.ClearCapture(1);
}

// Asking the device could wait for its streaming thread: refused there.
TEST_F(DeviceModesTest, RefusedFromInsideACallback)
{
    FrameRecorder recorder;
    std::atomic<int> refused{0};
    std::atomic<int> other{0};
    recorder.onCall = [&](const FrameCall&) {
        int32_t count = -1;
        DSCAPTURE_MODE mode = {};
        const bool bRefused = m_library.GetModeCount(0, &count) == DSCAPTURE_IN_CALLBACK &&
                              count == 0 &&
                              m_library.GetModes(0, &mode, 1, &count) == DSCAPTURE_IN_CALLBACK;
        (bRefused ? refused : other)++;
    };
    WebcamWithCapture(&recorder);
    m_library.StartCapture(0);
    EXPECT_TRUE(recorder.WaitForCalls(2));
    m_library.ClearCapture(0);
    EXPECT_GE(refused.load(), 2);
    EXPECT_EQ(0, other.load());
}

} // namespace
