// Camera controls through the loaded library: every control on devices with
// and without each property interface, the values and modes the device
// takes, what is refused before it is asked, and a brightness that reaches
// the pixels on the shapes real cameras come in.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "AllocationFailure.h"
#include "FrameRecorder.h"
#include "LibraryTest.h"
#include "PictureLevel.h"
#include "simctl.h"

namespace {

const LONG kAuto = VideoProcAmp_Flags_Auto;
const LONG kManual = VideoProcAmp_Flags_Manual;

// A control of the library's list as the device is given it: its interface
// and property there, and its range, or no range for one it lacks.
struct DeviceControl {
    int32_t control;
    int iface;
    LONG property;
    bool bSupported;
    SimControlRange range;
};

// A device shape: which interfaces it has and the controls on them.
struct ControlShape {
    const char* name;
    bool bProcAmp;
    bool bCameraControl;
    std::vector<DeviceControl> controls;
};

// Interfaces present with a few controls of their own; an interface with
// no control at all, as a driver may expose; neither.
const ControlShape kShapes[] = {
    {"BothInterfaces",
     true,
     true,
     {{DSCAPTURE_CONTROL_BRIGHTNESS, SIM_VIDEO_PROC_AMP, VideoProcAmp_Brightness, true,
       {-50, 50, 5, 10, kManual}},
      {DSCAPTURE_CONTROL_WHITE_BALANCE, SIM_VIDEO_PROC_AMP, VideoProcAmp_WhiteBalance, true,
       {2000, 7000, 100, 5000, kAuto | kManual}},
      {DSCAPTURE_CONTROL_GAIN, SIM_VIDEO_PROC_AMP, VideoProcAmp_Gain, true, {0, 10, 1, 0, kAuto}},
      {DSCAPTURE_CONTROL_ZOOM, SIM_CAMERA_CONTROL, CameraControl_Zoom, true,
       {100, 400, 10, 100, kManual}},
      {DSCAPTURE_CONTROL_EXPOSURE, SIM_CAMERA_CONTROL, CameraControl_Exposure, true,
       {-11, -2, 1, -7, kAuto | kManual}},
      {DSCAPTURE_CONTROL_FOCUS, SIM_CAMERA_CONTROL, CameraControl_Focus, true,
       {0, 255, 5, 30, kAuto | kManual}}}},
    {"PictureOnly",
     true,
     false,
     {{DSCAPTURE_CONTROL_CONTRAST, SIM_VIDEO_PROC_AMP, VideoProcAmp_Contrast, true,
       {0, 255, 1, 128, kManual}},
      {DSCAPTURE_CONTROL_COLOR_ENABLE, SIM_VIDEO_PROC_AMP, VideoProcAmp_ColorEnable, true,
       {0, 1, 1, 1, kManual}}}},
    {"CameraOnly",
     false,
     true,
     {{DSCAPTURE_CONTROL_PAN, SIM_CAMERA_CONTROL, CameraControl_Pan, true,
       {-180, 180, 1, 0, kManual}},
      {DSCAPTURE_CONTROL_IRIS, SIM_CAMERA_CONTROL, CameraControl_Iris, true,
       {10, 160, 1, 28, kAuto | kManual}}}},
    {"EmptyInterfaces",
     true,
     true,
     {{DSCAPTURE_CONTROL_HUE, SIM_VIDEO_PROC_AMP, VideoProcAmp_Hue, false, {}},
      {DSCAPTURE_CONTROL_TILT, SIM_CAMERA_CONTROL, CameraControl_Tilt, false, {}}}},
    {"Neither", false, false, {}},
};

const DeviceControl* FindControl(const ControlShape& shape, int32_t control)
{
    for (const DeviceControl& entry : shape.controls) {
        if (entry.control == control && entry.bSupported) {
            return &entry;
        }
    }
    return nullptr;
}

class ControlsTest : public LibraryTest {
protected:
    // Gives device 0 exactly the shape's controls, then opens a capture on
    // it.
    void OpenShape(const ControlShape& shape)
    {
        SimDeviceSetControls(0, SIM_CONTROLS_NONE);
        for (const DeviceControl& entry : shape.controls) {
            SimDeviceSetControl(0, entry.iface, entry.property, &entry.range);
            if (!entry.bSupported) {
                SimDeviceSetControl(0, entry.iface, entry.property, nullptr);
            }
        }
        Open(0);
    }

    void Open(int32_t index)
    {
        ASSERT_TRUE(m_library.Load());
        ASSERT_EQ(1, m_library.CreateCapture(&FrameRecorder::Callback, m_recorder.Context(), index,
                                             0));
    }

    static LONG DeviceSets()
    {
        return SimOperationCalls("IAMVideoProcAmp::Set") +
               SimOperationCalls("IAMCameraControl::Set");
    }

    FrameRecorder m_recorder;
};

class ControlShapeTest : public ControlsTest,
                         public ::testing::WithParamInterface<ControlShape> {};

// Every control of the list: the range the device gives for one it has,
// "not supported" for every other, and the current value and mode of each
// as the device comes up (its default, automatic where it can be).
TEST_P(ControlShapeTest, AnswersForEveryControl)
{
    const ControlShape& shape = GetParam();
    OpenShape(shape);
    for (int32_t control = 0; control < DSCAPTURE_CONTROL_COUNT; ++control) {
        SCOPED_TRACE(control);
        DSCAPTURE_CONTROL_RANGE range{};
        int32_t value = -1;
        int32_t mode = -1;
        const DeviceControl* pEntry = FindControl(shape, control);
        if (!pEntry) {
            EXPECT_EQ(DSCAPTURE_NOT_SUPPORTED, m_library.GetControlRange(0, control, &range));
            EXPECT_EQ(DSCAPTURE_NOT_SUPPORTED, m_library.GetControl(0, control, &value, &mode));
            EXPECT_EQ(DSCAPTURE_NOT_SUPPORTED, m_library.SetControl(0, control, 0));
            EXPECT_EQ(DSCAPTURE_NOT_SUPPORTED, m_library.SetControlAuto(0, control));
            EXPECT_EQ(DSCAPTURE_NOT_SUPPORTED, m_library.SetControlDefault(0, control));
            continue;
        }
        ASSERT_EQ(DSCAPTURE_OK, m_library.GetControlRange(0, control, &range));
        EXPECT_EQ(pEntry->range.minimum, range.minimum);
        EXPECT_EQ(pEntry->range.maximum, range.maximum);
        EXPECT_EQ(pEntry->range.step, range.step);
        EXPECT_EQ(pEntry->range.defaultValue, range.defaultValue);
        EXPECT_EQ(pEntry->range.capsFlags, range.modes);
        ASSERT_EQ(DSCAPTURE_OK, m_library.GetControl(0, control, &value, &mode));
        EXPECT_EQ(pEntry->range.defaultValue, value);
        EXPECT_EQ((pEntry->range.capsFlags & kAuto) ? DSCAPTURE_CONTROL_AUTO
                                                     : DSCAPTURE_CONTROL_MANUAL,
                  mode);
    }
    m_library.ClearCapture(0);
}

// Manual values at both ends of the range are taken and read back; one
// step beyond either end is refused before the device is asked, and the
// value stays.
TEST_P(ControlShapeTest, TakesTheRangeAndRefusesBeyondIt)
{
    const ControlShape& shape = GetParam();
    OpenShape(shape);
    for (const DeviceControl& entry : shape.controls) {
        if (!entry.bSupported || !(entry.range.capsFlags & kManual)) {
            continue;
        }
        SCOPED_TRACE(entry.control);
        int32_t value = 0;
        int32_t mode = 0;
        for (LONG end : {entry.range.minimum, entry.range.maximum}) {
            ASSERT_EQ(DSCAPTURE_OK, m_library.SetControl(0, entry.control, end));
            ASSERT_EQ(DSCAPTURE_OK, m_library.GetControl(0, entry.control, &value, &mode));
            EXPECT_EQ(end, value);
            EXPECT_EQ(DSCAPTURE_CONTROL_MANUAL, mode);
        }
        const LONG lSets = DeviceSets();
        EXPECT_EQ(DSCAPTURE_BAD_ARGUMENT,
                  m_library.SetControl(0, entry.control, entry.range.minimum - 1));
        EXPECT_EQ(DSCAPTURE_BAD_ARGUMENT,
                  m_library.SetControl(0, entry.control, entry.range.maximum + 1));
        EXPECT_EQ(lSets, DeviceSets()) << "a value out of range reached the device";
        ASSERT_EQ(DSCAPTURE_OK, m_library.GetControl(0, entry.control, &value, &mode));
        EXPECT_EQ(entry.range.maximum, value);
    }
    m_library.ClearCapture(0);
}

// Auto where the control offers it, manual where it offers that, each
// refused where it does not; the default value in manual mode, or auto for
// a control that can only be auto.
TEST_P(ControlShapeTest, SwitchesBetweenAutoManualAndTheDefault)
{
    const ControlShape& shape = GetParam();
    OpenShape(shape);
    for (const DeviceControl& entry : shape.controls) {
        if (!entry.bSupported) {
            continue;
        }
        SCOPED_TRACE(entry.control);
        const bool bAuto = (entry.range.capsFlags & kAuto) != 0;
        const bool bManual = (entry.range.capsFlags & kManual) != 0;
        int32_t value = 0;
        int32_t mode = 0;
        EXPECT_EQ(bAuto ? DSCAPTURE_OK : DSCAPTURE_NOT_SUPPORTED,
                  m_library.SetControlAuto(0, entry.control));
        EXPECT_EQ(bManual ? DSCAPTURE_OK : DSCAPTURE_NOT_SUPPORTED,
                  m_library.SetControl(0, entry.control, entry.range.maximum));
        ASSERT_EQ(DSCAPTURE_OK, m_library.GetControl(0, entry.control, &value, &mode));
        EXPECT_EQ(bManual ? DSCAPTURE_CONTROL_MANUAL : DSCAPTURE_CONTROL_AUTO, mode);
        if (bManual && bAuto) {
            ASSERT_EQ(DSCAPTURE_OK, m_library.SetControlAuto(0, entry.control));
            ASSERT_EQ(DSCAPTURE_OK, m_library.GetControl(0, entry.control, &value, &mode));
            EXPECT_EQ(DSCAPTURE_CONTROL_AUTO, mode);
        }
        ASSERT_EQ(DSCAPTURE_OK, m_library.SetControlDefault(0, entry.control));
        ASSERT_EQ(DSCAPTURE_OK, m_library.GetControl(0, entry.control, &value, &mode));
        EXPECT_EQ(entry.range.defaultValue, value);
        EXPECT_EQ(bManual ? DSCAPTURE_CONTROL_MANUAL : DSCAPTURE_CONTROL_AUTO, mode);
    }
    m_library.ClearCapture(0);
}

INSTANTIATE_TEST_SUITE_P(Devices, ControlShapeTest, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<ControlShape>& info) {
                             return std::string(info.param.name);
                         });

// The two default cameras offer different ranges for the same control,
// and each capture reaches its own device.
TEST_F(ControlsTest, EachCaptureReachesItsOwnDevice)
{
    ASSERT_TRUE(m_library.Load());
    ASSERT_EQ(1, m_library.CreateCapture(nullptr, 0, 0, 0));
    ASSERT_EQ(1, m_library.CreateCapture(nullptr, 0, 1, 0));
    DSCAPTURE_CONTROL_RANGE first{};
    DSCAPTURE_CONTROL_RANGE second{};
    ASSERT_EQ(DSCAPTURE_OK, m_library.GetControlRange(0, DSCAPTURE_CONTROL_BRIGHTNESS, &first));
    ASSERT_EQ(DSCAPTURE_OK, m_library.GetControlRange(1, DSCAPTURE_CONTROL_BRIGHTNESS, &second));
    EXPECT_NE(first.minimum, second.minimum);
    ASSERT_EQ(DSCAPTURE_OK, m_library.SetControl(0, DSCAPTURE_CONTROL_BRIGHTNESS, first.maximum));
    int32_t value = 0;
    int32_t mode = 0;
    ASSERT_EQ(DSCAPTURE_OK, m_library.GetControl(1, DSCAPTURE_CONTROL_BRIGHTNESS, &value, &mode));
    EXPECT_EQ(second.defaultValue, value);
    // The second camera has no camera control at all.
    EXPECT_EQ(DSCAPTURE_OK, m_library.GetControlRange(0, DSCAPTURE_CONTROL_EXPOSURE, &first));
    EXPECT_EQ(DSCAPTURE_NOT_SUPPORTED,
              m_library.GetControlRange(1, DSCAPTURE_CONTROL_EXPOSURE, &second));
    m_library.ClearCapture(0);
    m_library.ClearCapture(1);
}

// What cannot be answered is answered for, before the device is asked.
TEST_F(ControlsTest, RefusesWhatCannotBeAsked)
{
    ASSERT_TRUE(m_library.Load());
    DSCAPTURE_CONTROL_RANGE range{};
    int32_t value = 0;
    int32_t mode = 0;
    const int32_t kBrightness = DSCAPTURE_CONTROL_BRIGHTNESS;
    for (int32_t index : {-1, DSCAPTURE_SLOTS}) {
        EXPECT_EQ(DSCAPTURE_BAD_INDEX, m_library.GetControlRange(index, kBrightness, &range));
        EXPECT_EQ(DSCAPTURE_BAD_INDEX, m_library.SetControl(index, kBrightness, 0));
    }
    EXPECT_EQ(DSCAPTURE_EMPTY_SLOT, m_library.GetControl(0, kBrightness, &value, &mode));
    EXPECT_EQ(DSCAPTURE_EMPTY_SLOT, m_library.SetControlAuto(0, kBrightness));
    // A capture at a position without a device.
    ASSERT_EQ(1, m_library.CreateCapture(nullptr, 0, 5, 0));
    EXPECT_EQ(DSCAPTURE_NO_DEVICE, m_library.GetControlRange(5, kBrightness, &range));
    EXPECT_EQ(DSCAPTURE_NO_DEVICE, m_library.SetControlDefault(5, kBrightness));
    ASSERT_EQ(1, m_library.CreateCapture(nullptr, 0, 0, 0));
    const LONG lRanges = SimOperationCalls("IAMVideoProcAmp::GetRange") +
                         SimOperationCalls("IAMCameraControl::GetRange");
    for (int32_t control : {-1, DSCAPTURE_CONTROL_COUNT}) {
        EXPECT_EQ(DSCAPTURE_BAD_ARGUMENT, m_library.GetControlRange(0, control, &range));
        EXPECT_EQ(DSCAPTURE_BAD_ARGUMENT, m_library.GetControl(0, control, &value, &mode));
        EXPECT_EQ(DSCAPTURE_BAD_ARGUMENT, m_library.SetControl(0, control, 0));
        EXPECT_EQ(DSCAPTURE_BAD_ARGUMENT, m_library.SetControlAuto(0, control));
        EXPECT_EQ(DSCAPTURE_BAD_ARGUMENT, m_library.SetControlDefault(0, control));
    }
    EXPECT_EQ(DSCAPTURE_BAD_ARGUMENT, m_library.GetControlRange(0, kBrightness, nullptr));
    EXPECT_EQ(DSCAPTURE_BAD_ARGUMENT, m_library.GetControl(0, kBrightness, nullptr, &mode));
    EXPECT_EQ(DSCAPTURE_BAD_ARGUMENT, m_library.GetControl(0, kBrightness, &value, nullptr));
    EXPECT_EQ(lRanges, SimOperationCalls("IAMVideoProcAmp::GetRange") +
                           SimOperationCalls("IAMCameraControl::GetRange"));
    m_library.ClearCapture(0);
    m_library.ClearCapture(5);
}

// A device that fails a call: "not supported" where it says it lacks the
// property or the set, "refused" for any other failure, and the value as
// it was.
TEST_F(ControlsTest, TellsADeviceWithoutThePropertyFromOneThatFails)
{
    Open(0);
    const int32_t kFocus = DSCAPTURE_CONTROL_FOCUS;
    DSCAPTURE_CONTROL_RANGE range{};
    int32_t value = 0;
    int32_t mode = 0;
    ASSERT_EQ(DSCAPTURE_OK, m_library.GetControlRange(0, kFocus, &range));
    struct Case {
        const char* operation;
        HRESULT hr;
        int32_t result;
    };
    const Case kCases[] = {
        {"IAMCameraControl::GetRange", E_PROP_SET_UNSUPPORTED, DSCAPTURE_NOT_SUPPORTED},
        {"IAMCameraControl::GetRange", E_PROP_ID_UNSUPPORTED, DSCAPTURE_NOT_SUPPORTED},
        {"IAMCameraControl::GetRange", E_FAIL, DSCAPTURE_REFUSED},
        {"IAMCameraControl::Set", E_FAIL, DSCAPTURE_REFUSED},
        {"IAMCameraControl::Set", E_ACCESSDENIED, DSCAPTURE_REFUSED},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.operation);
        SimInjectFailure(c.operation, c.hr, 0, 1);
        EXPECT_EQ(c.result, m_library.SetControl(0, kFocus, range.maximum));
        SimClearFailures();
        ASSERT_EQ(DSCAPTURE_OK, m_library.GetControl(0, kFocus, &value, &mode));
        EXPECT_EQ(range.defaultValue, value);
    }
    SimInjectFailure("IAMCameraControl::Get", E_FAIL, 0, 1);
    EXPECT_EQ(DSCAPTURE_REFUSED, m_library.GetControl(0, kFocus, &value, &mode));
    m_library.ClearCapture(0);
}

// A property the device lacks is "not supported" to a read of its value
// whichever way the device fails the read: with E_PROP_ID_UNSUPPORTED, as
// the platform documents, or with E_FAIL, as Wine's capture filter does
// while its GetRange says the property is unsupported (measured under Wine
// 8.0). A read the range does not explain stays a refusal.
TEST_F(ControlsTest, AReadOfAPropertyTheDeviceLacksIsNotSupported)
{
    SimDeviceSetControl(0, SIM_CAMERA_CONTROL, CameraControl_Focus, nullptr);
    Open(0);
    const HRESULT kAnswers[] = {E_PROP_ID_UNSUPPORTED, E_FAIL};
    for (HRESULT hr : kAnswers) {
        SCOPED_TRACE(hr);
        SimInjectFailure("IAMCameraControl::Get", hr, 0, 1);
        int32_t value = -1;
        int32_t mode = -1;
        EXPECT_EQ(DSCAPTURE_NOT_SUPPORTED,
                  m_library.GetControl(0, DSCAPTURE_CONTROL_FOCUS, &value, &mode));
        SimClearFailures();
    }
    m_library.ClearCapture(0);
}

// From inside a callback every control call would wait for the device
// under the slot's lock: refused, for its own capture and another's.
TEST_F(ControlsTest, RefusesEveryControlCallInsideACallback)
{
    Open(0);
    ASSERT_EQ(1, m_library.CreateCapture(nullptr, 0, 1, 0));
    std::atomic<int> answered(0);
    std::atomic<int> refused(0);
    m_recorder.onCall = [&](const FrameCall&) {
        DSCAPTURE_CONTROL_RANGE range{};
        int32_t value = 0;
        int32_t mode = 0;
        const int32_t kBrightness = DSCAPTURE_CONTROL_BRIGHTNESS;
        for (int32_t index : {0, 1}) {
            const int32_t results[] = {m_library.GetControlRange(index, kBrightness, &range),
                                       m_library.GetControl(index, kBrightness, &value, &mode),
                                       m_library.SetControl(index, kBrightness, 0),
                                       m_library.SetControlAuto(index, kBrightness),
                                       m_library.SetControlDefault(index, kBrightness)};
            for (int32_t result : results) {
                ++answered;
                refused += result == DSCAPTURE_IN_CALLBACK ? 1 : 0;
            }
        }
    };
    m_library.StartCapture(0);
    ASSERT_TRUE(m_recorder.WaitForCalls(2));
    m_library.ClearCapture(0);
    m_recorder.onCall = nullptr;
    EXPECT_GT(answered.load(), 0);
    EXPECT_EQ(answered.load(), refused.load());
    m_library.ClearCapture(1);
}

TEST_F(ControlsTest, WithoutMemoryForTheManagerAnswersNoLibrary)
{
    FailNothrowAllocations(1);
    const bool loaded = m_library.Load();
    FailNothrowAllocations(0);
    ASSERT_TRUE(loaded);
    DSCAPTURE_CONTROL_RANGE range{};
    int32_t value = 0;
    int32_t mode = 0;
    const int32_t kBrightness = DSCAPTURE_CONTROL_BRIGHTNESS;
    EXPECT_EQ(DSCAPTURE_NO_LIBRARY, m_library.GetControlRange(0, kBrightness, &range));
    EXPECT_EQ(DSCAPTURE_NO_LIBRARY, m_library.GetControl(0, kBrightness, &value, &mode));
    EXPECT_EQ(DSCAPTURE_NO_LIBRARY, m_library.SetControl(0, kBrightness, 0));
    EXPECT_EQ(DSCAPTURE_NO_LIBRARY, m_library.SetControlAuto(0, kBrightness));
    EXPECT_EQ(DSCAPTURE_NO_LIBRARY, m_library.SetControlDefault(0, kBrightness));
}

// The shapes a brightness has to come through: the platform's own kind of
// camera (a capture pin only, RGB24), a camera with a preview pin, and a
// webcam whose YUY2 a converter turns into RGB.
struct PictureShape {
    const char* name;
    int pinLayout;
    int preset;
    int converters;
    int controls;
};

const PictureShape kPictureShapes[] = {
    {"CaptureOnly", SIM_PINS_CAPTURE_ONLY, SIM_PRESET_DEFAULT, SIM_CONVERTERS_NONE,
     SIM_CONTROLS_STUDIO},
    {"CapturePreview", SIM_PINS_CAPTURE_PREVIEW, SIM_PRESET_DEFAULT, SIM_CONVERTERS_NONE,
     SIM_CONTROLS_PICTURE_ONLY},
    {"WebcamThroughConverter", -1, SIM_PRESET_WEBCAM_UNCOMPRESSED, SIM_CONVERTERS_WINDOWS,
     SIM_CONTROLS_WEBCAM},
};

class PictureTest : public ControlsTest, public ::testing::WithParamInterface<PictureShape> {
protected:
    // Device 0 in the shape, with a capture open on it whose frames are
    // noted.
    void OpenShape()
    {
        const PictureShape& shape = GetParam();
        SimDeviceApplyPreset(0, shape.preset);
        if (shape.pinLayout >= 0) {
            SimDeviceSetPinLayout(0, shape.pinLayout);
        }
        SimSetConverterProfile(shape.converters);
        SimDeviceSetControls(0, shape.controls);
        m_recorder.onCall = [this](const FrameCall& call) { Note(call); };
        Open(0);
    }

    void TearDown() override
    {
        m_library.ClearCapture(0);
        m_recorder.onCall = nullptr;
        ControlsTest::TearDown();
    }

    // Run inside each callback: the frame's step level and whether its
    // frame number still reads.
    void Note(const FrameCall& call)
    {
        std::lock_guard<std::mutex> guard(m_levelsLock);
        m_frames.push_back({GreyStepLevel(call.pixels, call.width, 3),
                            GreyEdgeWidth(call.pixels, call.width, 3), call.frameNumber >= 0});
        m_noted.notify_all();
    }

    struct Noted {
        int level; // of the fourth grey step
        int edge;  // the width of its edge to the fifth
        bool bNumbered;
    };

    // Waits for a frame, after those seen so far, whose `measure` lies in
    // [low, high] and whose frame number reads.
    bool WaitFor(int Noted::*pMeasure, int low, int high)
    {
        std::unique_lock<std::mutex> lock(m_levelsLock);
        return m_noted.wait_for(lock, std::chrono::seconds(10), [&] {
            for (; m_nSeen < m_frames.size(); ++m_nSeen) {
                const int value = m_frames[m_nSeen].*pMeasure;
                if (value >= low && value <= high && m_frames[m_nSeen].bNumbered) {
                    ++m_nSeen;
                    return true;
                }
            }
            return false;
        });
    }

    // One change of the control on the running capture, and what the
    // picture then shows.
    struct Step {
        enum Kind { Set, Auto, Default } kind;
        int32_t value; // for Set
        int low;
        int high;
    };

    // Starts the capture, which shows the picture as drawn (the fourth grey
    // step at 109, its edges sharp), then makes each change and waits for
    // frames whose `measure` shows it.
    void Expect(int32_t control, int Noted::*pMeasure, std::initializer_list<Step> steps)
    {
        m_library.StartCapture(0);
        ASSERT_TRUE(WaitFor(&Noted::level, 91, 129));
        ASSERT_TRUE(WaitFor(&Noted::edge, 0, 2));
        for (const Step& step : steps) {
            SCOPED_TRACE(testing::Message() << "step " << step.kind << ", " << step.value);
            const int32_t result =
                step.kind == Step::Set    ? m_library.SetControl(0, control, step.value)
                : step.kind == Step::Auto ? m_library.SetControlAuto(0, control)
                                          : m_library.SetControlDefault(0, control);
            ASSERT_EQ(DSCAPTURE_OK, result);
            EXPECT_TRUE(WaitFor(pMeasure, step.low, step.high));
        }
    }

    std::mutex m_levelsLock;
    std::condition_variable m_noted;
    std::vector<Noted> m_frames;
    size_t m_nSeen = 0;
};

// The brightest setting lifts the fourth grey step well above its 109, the
// darkest takes it well below, and the default brings it back.
using BrightnessTest = PictureTest;

TEST_P(BrightnessTest, ReachesThePixelsOfARunningCapture)
{
    OpenShape();
    DSCAPTURE_CONTROL_RANGE range{};
    ASSERT_EQ(DSCAPTURE_OK, m_library.GetControlRange(0, DSCAPTURE_CONTROL_BRIGHTNESS, &range));
    Expect(DSCAPTURE_CONTROL_BRIGHTNESS, &Noted::level,
           {{Step::Set, range.maximum, 201, 255},
            {Step::Set, range.minimum, 0, 19},
            {Step::Default, 0, 91, 129}});
}

std::string ShapeName(const ::testing::TestParamInfo<PictureShape>& info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Devices, BrightnessTest, ::testing::ValuesIn(kPictureShapes), ShapeName);

// Exposure, in log2 seconds, starts automatic; a step above the default
// doubles the fourth grey step (109 to 218), two below quarter it (27),
// and auto brings it back.
using ExposureTest = PictureTest;

TEST_P(ExposureTest, ReachesThePixelsOfARunningCapture)
{
    OpenShape();
    DSCAPTURE_CONTROL_RANGE range{};
    ASSERT_EQ(DSCAPTURE_OK, m_library.GetControlRange(0, DSCAPTURE_CONTROL_EXPOSURE, &range));
    Expect(DSCAPTURE_CONTROL_EXPOSURE, &Noted::level,
           {{Step::Set, range.defaultValue + 1, 201, 255},
            {Step::Set, range.defaultValue - 2, 16, 39},
            {Step::Auto, 0, 91, 129}});
}

// Focus starts automatic, sharp on the chart; a manual focus at the end of
// its range farthest from the default blurs each edge over a few dozen
// pixels, and the default or auto brings it back sharp.
using FocusTest = PictureTest;

TEST_P(FocusTest, ReachesThePixelsOfARunningCapture)
{
    OpenShape();
    DSCAPTURE_CONTROL_RANGE range{};
    ASSERT_EQ(DSCAPTURE_OK, m_library.GetControlRange(0, DSCAPTURE_CONTROL_FOCUS, &range));
    const int32_t far = range.maximum - range.defaultValue > range.defaultValue - range.minimum
                            ? range.maximum
                            : range.minimum;
    Expect(DSCAPTURE_CONTROL_FOCUS, &Noted::edge,
           {{Step::Set, far, 16, 1000},
            {Step::Default, 0, 0, 2},
            {Step::Set, far, 16, 1000},
            {Step::Auto, 0, 0, 2}});
}

// The shapes whose control set has an exposure and a focus.
INSTANTIATE_TEST_SUITE_P(Devices, ExposureTest,
                         ::testing::Values(kPictureShapes[0], kPictureShapes[2]), ShapeName);
INSTANTIATE_TEST_SUITE_P(Devices, FocusTest,
                         ::testing::Values(kPictureShapes[0], kPictureShapes[2]), ShapeName);

} // namespace
