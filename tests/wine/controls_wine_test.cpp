// Camera controls of the Windows DLL under Wine, on the camera server's
// cameras: camera 1 has both property interfaces, camera 2 neither, and
// the preview camera picture settings alone. Every control of the list is
// asked of each; the ones a camera has take values across their range,
// refuse values beyond it, and switch between auto and manual as their
// range allows; and a brightness (and, on camera 1, an exposure and a
// focus) set on a running capture reaches the frames' pixels, through the platform's Smart
// Tee on the camera with a capture pin only, straight from the preview pin
// on the other.
#include <gtest/gtest.h>

#include <windows.h>
#include <oleauto.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "CaptureLibrary.h"
#include "ContextTable.h"
#include "tests/support/PictureLevel.h"

namespace {

const DWORD kFramesWithin = 10000;

struct CameraCase {
    const wchar_t* pszName;
    std::set<int32_t> controls; // what the camera offers
};

const CameraCase kCameras[] = {
    {L"Simulated Virtual Camera 1",
     {DSCAPTURE_CONTROL_BRIGHTNESS, DSCAPTURE_CONTROL_CONTRAST, DSCAPTURE_CONTROL_HUE,
      DSCAPTURE_CONTROL_SATURATION, DSCAPTURE_CONTROL_GAMMA, DSCAPTURE_CONTROL_COLOR_ENABLE,
      DSCAPTURE_CONTROL_PAN, DSCAPTURE_CONTROL_TILT, DSCAPTURE_CONTROL_ZOOM,
      DSCAPTURE_CONTROL_EXPOSURE, DSCAPTURE_CONTROL_FOCUS}},
    {L"Simulated Virtual Camera 2", {}},
    {L"Simulated Preview Camera",
     {DSCAPTURE_CONTROL_BRIGHTNESS, DSCAPTURE_CONTROL_CONTRAST, DSCAPTURE_CONTROL_HUE,
      DSCAPTURE_CONTROL_SATURATION}},
};

// How each frame's grey scale came out, for the test's thread to wait on:
// the callback notes the level of the fourth step and the width of its edge
// to the fifth, and signals.
class LevelLog {
public:
    LevelLog()
        : m_context(ContextTable::Add(this)), m_hFrame(CreateEventW(nullptr, FALSE, FALSE, nullptr))
    {
        InitializeCriticalSection(&m_cs);
    }
    ~LevelLog()
    {
        ContextTable::Remove(m_context);
        CloseHandle(m_hFrame);
        DeleteCriticalSection(&m_cs);
    }
    LevelLog(const LevelLog&) = delete;
    LevelLog& operator=(const LevelLog&) = delete;

    static void DSCAPTURE_CALL OnFrame(unsigned char* pixels, int32_t, int32_t width, int32_t,
                                       int32_t, int32_t, int32_t context)
    {
        LevelLog* pLog = static_cast<LevelLog*>(ContextTable::Find(context));
        if (!pLog) {
            return;
        }
        const int level = GreyStepLevel(pixels, width, 3);
        const int edge = GreyEdgeWidth(pixels, width, 3);
        EnterCriticalSection(&pLog->m_cs);
        pLog->m_nLevel = level;
        pLog->m_nEdge = edge;
        LeaveCriticalSection(&pLog->m_cs);
        SetEvent(pLog->m_hFrame);
    }

    int32_t Context() const { return m_context; }

    // Waits for a frame whose level lies within [low, high].
    bool WaitForLevel(int low, int high) { return WaitFor(&LevelLog::m_nLevel, low, high); }
    // Waits for a frame whose edge is [low, high] pixels wide.
    bool WaitForEdge(int low, int high) { return WaitFor(&LevelLog::m_nEdge, low, high); }

private:
    bool WaitFor(int LevelLog::*pMeasure, int low, int high)
    {
        const DWORD start = GetTickCount();
        while (GetTickCount() - start < kFramesWithin) {
            EnterCriticalSection(&m_cs);
            const int value = this->*pMeasure;
            LeaveCriticalSection(&m_cs);
            if (value >= low && value <= high) {
                return true;
            }
            WaitForSingleObject(m_hFrame, 200);
        }
        return false;
    }

    const int32_t m_context;
    HANDLE m_hFrame;
    CRITICAL_SECTION m_cs;
    int m_nLevel = -1;
    int m_nEdge = -1;
};

class Controls : public ::testing::Test {
protected:
    void SetUp() override
    {
        char error[256] = "";
        ASSERT_TRUE(m_library.Load(error)) << error;
    }

    void TearDown() override
    {
        for (int32_t index = 0; index < 3; index++) {
            m_library->ClearCapture(index);
        }
        m_library.Unload();
        EXPECT_FALSE(CaptureLibrary::IsInProcess());
    }

    // The camera's position, found by its name.
    int32_t Find(const wchar_t* pszName)
    {
        for (int32_t index = 0; index < 3; index++) {
            BSTR name = m_library->GetCaptureName(index);
            const bool bFound = name && std::wstring(name) == pszName;
            SysFreeString(name);
            if (bFound) {
                return index;
            }
        }
        ADD_FAILURE() << "no camera of that name";
        return -1;
    }

    // One change of a control on the running capture, and the window its
    // measure of the picture then lies in.
    struct Step {
        enum Kind { Set, Auto, Default } kind;
        int32_t value; // for Set
        int low;
        int high;
    };

    // Opens the camera, starts it showing the picture as drawn (the fourth
    // grey step at 109, its edges sharp), then makes each change, the
    // steps made from the control's range, and waits for frames that show
    // it.
    template <class MakeSteps>
    void ExpectSteps(const wchar_t* pszCamera, int32_t control,
                     bool (LevelLog::*pfnWait)(int, int), MakeSteps makeSteps)
    {
        const int32_t index = Find(pszCamera);
        ASSERT_GE(index, 0);
        SCOPED_TRACE(testing::Message() << "camera " << index);
        LevelLog log;
        ASSERT_EQ(m_library->CreateCapture(&LevelLog::OnFrame, log.Context(), index, 0), 1);
        DSCAPTURE_CONTROL_RANGE range = {};
        ASSERT_EQ(m_library->GetControlRange(index, control, &range), DSCAPTURE_OK);
        m_library->StartCapture(index);
        EXPECT_TRUE(log.WaitForLevel(90, 130));
        EXPECT_TRUE(log.WaitForEdge(0, 2));
        for (const Step& step : makeSteps(range)) {
            SCOPED_TRACE(testing::Message() << "step " << step.kind << ", " << step.value);
            const int32_t result =
                step.kind == Step::Set    ? m_library->SetControl(index, control, step.value)
                : step.kind == Step::Auto ? m_library->SetControlAuto(index, control)
                                          : m_library->SetControlDefault(index, control);
            ASSERT_EQ(result, DSCAPTURE_OK);
            EXPECT_TRUE((log.*pfnWait)(step.low, step.high));
        }
        m_library->ClearCapture(index);
    }

    CaptureLibrary m_library;
};

TEST_F(Controls, EachCameraAnswersForEveryControl)
{
    for (const CameraCase& camera : kCameras) {
        const int32_t index = Find(camera.pszName);
        ASSERT_GE(index, 0);
        ASSERT_EQ(m_library->CreateCapture(nullptr, 0, index, 0), 1);
        for (int32_t control = 0; control < DSCAPTURE_CONTROL_COUNT; control++) {
            SCOPED_TRACE(testing::Message() << "camera " << index << ", control " << control);
            DSCAPTURE_CONTROL_RANGE range = {};
            int32_t value = 0;
            int32_t mode = 0;
            if (!camera.controls.count(control)) {
                EXPECT_EQ(m_library->GetControlRange(index, control, &range),
                          DSCAPTURE_NOT_SUPPORTED);
                EXPECT_EQ(m_library->GetControl(index, control, &value, &mode),
                          DSCAPTURE_NOT_SUPPORTED);
                EXPECT_EQ(m_library->SetControl(index, control, 0), DSCAPTURE_NOT_SUPPORTED);
                continue;
            }
            ASSERT_EQ(m_library->GetControlRange(index, control, &range), DSCAPTURE_OK);
            EXPECT_LE(range.minimum, range.defaultValue);
            EXPECT_LE(range.defaultValue, range.maximum);
            EXPECT_GT(range.step, 0);
            EXPECT_NE(range.modes & DSCAPTURE_CONTROL_MANUAL, 0);
            for (int32_t end : {range.minimum, range.maximum}) {
                ASSERT_EQ(m_library->SetControl(index, control, end), DSCAPTURE_OK);
                ASSERT_EQ(m_library->GetControl(index, control, &value, &mode), DSCAPTURE_OK);
                EXPECT_EQ(value, end);
                EXPECT_EQ(mode, DSCAPTURE_CONTROL_MANUAL);
            }
            EXPECT_EQ(m_library->SetControl(index, control, range.maximum + 1),
                      DSCAPTURE_BAD_ARGUMENT);
            EXPECT_EQ(m_library->SetControl(index, control, range.minimum - 1),
                      DSCAPTURE_BAD_ARGUMENT);
            const bool bAuto = (range.modes & DSCAPTURE_CONTROL_AUTO) != 0;
            EXPECT_EQ(m_library->SetControlAuto(index, control),
                      bAuto ? DSCAPTURE_OK : DSCAPTURE_NOT_SUPPORTED);
            ASSERT_EQ(m_library->GetControl(index, control, &value, &mode), DSCAPTURE_OK);
            EXPECT_EQ(mode, bAuto ? DSCAPTURE_CONTROL_AUTO : DSCAPTURE_CONTROL_MANUAL);
            ASSERT_EQ(m_library->SetControlDefault(index, control), DSCAPTURE_OK);
            ASSERT_EQ(m_library->GetControl(index, control, &value, &mode), DSCAPTURE_OK);
            EXPECT_EQ(value, range.defaultValue);
            EXPECT_EQ(mode, DSCAPTURE_CONTROL_MANUAL);
        }
        m_library->ClearCapture(index);
    }
}

TEST_F(Controls, BrightnessReachesThePixelsOfARunningCapture)
{
    for (const wchar_t* pszName : {L"Simulated Virtual Camera 1", L"Simulated Preview Camera"}) {
        ExpectSteps(pszName, DSCAPTURE_CONTROL_BRIGHTNESS, &LevelLog::WaitForLevel,
                    [](const DSCAPTURE_CONTROL_RANGE& range) {
                        return std::vector<Step>{{Step::Set, range.maximum, 200, 255},
                                                 {Step::Set, range.minimum, 0, 20},
                                                 {Step::Default, 0, 90, 130}};
                    });
    }
}

// Camera 1's exposure, in log2 seconds, starts automatic: a step above the
// default doubles the fourth grey step, two below quarter it, and auto
// brings it back.
TEST_F(Controls, ExposureReachesThePixelsOfARunningCapture)
{
    ExpectSteps(L"Simulated Virtual Camera 1", DSCAPTURE_CONTROL_EXPOSURE, &LevelLog::WaitForLevel,
                [](const DSCAPTURE_CONTROL_RANGE& range) {
                    return std::vector<Step>{{Step::Set, range.defaultValue + 1, 200, 255},
                                             {Step::Set, range.defaultValue - 2, 15, 40},
                                             {Step::Auto, 0, 90, 130}};
                });
}

// Camera 1's focus starts automatic, sharp on the chart: far from its
// default it blurs the grey scale's edges, and auto makes them sharp again.
TEST_F(Controls, FocusReachesThePixelsOfARunningCapture)
{
    ExpectSteps(L"Simulated Virtual Camera 1", DSCAPTURE_CONTROL_FOCUS, &LevelLog::WaitForEdge,
                [](const DSCAPTURE_CONTROL_RANGE& range) {
                    return std::vector<Step>{{Step::Set, range.minimum, 16, 1000},
                                             {Step::Auto, 0, 0, 2}};
                });
}

} // namespace
