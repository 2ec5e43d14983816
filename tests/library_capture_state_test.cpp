// A capture's state, and why, through the loaded library: each state a slot
// can be in, reached as a client meets it (an empty slot, a position without
// a device, a webcam without a converter, a device refused at its binding,
// its connection or its start, an unplugged camera), with the platform's
// failing result beside it, on a camera with a preview pin of its own and on
// one with a capture pin only.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "AllocationFailure.h"
#include "FrameRecorder.h"
#include "LibraryTest.h"
#include "PinShapes.h"
#include "simctl.h"

namespace {

struct State {
    int32_t result;
    int32_t state;
    int32_t lastFailure;
};

class CaptureStateTest : public LibraryTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        SimResetPlatform(0);
        for (const wchar_t* pName : {L"Camera A", L"Camera B"}) {
            SimDeviceSetPinLayout(SimAddDevice(pName), GetParam());
        }
    }

    State Read(int32_t index)
    {
        State state{-1, -1, -1};
        state.result = m_library.GetCaptureState(index, &state.state, &state.lastFailure);
        return state;
    }

    bool Open(int32_t index)
    {
        return m_library.CreateCapture(&FrameRecorder::Callback, m_recorder.Context(), index, 0) == 1;
    }

    // Bounded: the camera's streaming thread reports an unplug within a
    // frame time or so.
    bool WaitForState(int32_t index, int32_t state)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (Read(index).state == state) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    FrameRecorder m_recorder;
};

TEST_P(CaptureStateTest, AnEmptySlotAndBadArgumentsGetTheirAnswers)
{
    ASSERT_TRUE(m_library.Load());
    const State empty = Read(0);
    EXPECT_EQ(DSCAPTURE_OK, empty.result);
    EXPECT_EQ(DSCAPTURE_STATE_EMPTY, empty.state);
    EXPECT_EQ(0, empty.lastFailure);
    int32_t state = -1;
    EXPECT_EQ(DSCAPTURE_OK, m_library.GetCaptureState(1023, &state, nullptr));
    EXPECT_EQ(DSCAPTURE_STATE_EMPTY, state);
    for (const int32_t index : {-1, 1024}) {
        SCOPED_TRACE(index);
        const State bad = Read(index);
        EXPECT_EQ(DSCAPTURE_BAD_INDEX, bad.result);
        EXPECT_EQ(DSCAPTURE_STATE_EMPTY, bad.state);
        EXPECT_EQ(0, bad.lastFailure);
    }
    int32_t lastFailure = -1;
    EXPECT_EQ(DSCAPTURE_BAD_ARGUMENT, m_library.GetCaptureState(0, nullptr, &lastFailure));
    EXPECT_EQ(0, lastFailure);

    // Opened and cleared again, the slot is empty again.
    ASSERT_TRUE(Open(0));
    EXPECT_EQ(DSCAPTURE_STATE_STOPPED, Read(0).state);
    m_library.ClearCapture(0);
    EXPECT_EQ(DSCAPTURE_STATE_EMPTY, Read(0).state);
}

TEST_P(CaptureStateTest, StoppedAndRunningFollowTheGraph)
{
    ASSERT_TRUE(m_library.Load());
    ASSERT_TRUE(Open(0));
    const State stopped = Read(0);
    EXPECT_EQ(DSCAPTURE_OK, stopped.result);
    EXPECT_EQ(DSCAPTURE_STATE_STOPPED, stopped.state);
    EXPECT_EQ(0, stopped.lastFailure);
    m_library.StartCapture(0);
    ASSERT_TRUE(m_recorder.WaitForCalls(2));
    EXPECT_EQ(DSCAPTURE_STATE_RUNNING, Read(0).state);
    // A running size change stops the capture and runs it again.
    m_library.SetVideoResolution(0, 24, 640, 480, 30);
    EXPECT_EQ(DSCAPTURE_STATE_RUNNING, Read(0).state);
    m_library.StopCapture(0);
    const State again = Read(0);
    EXPECT_EQ(DSCAPTURE_STATE_STOPPED, again.state);
    EXPECT_EQ(0, again.lastFailure);
    m_library.ClearCapture(0);
}

TEST_P(CaptureStateTest, APositionWithoutADeviceSaysSo)
{
    ASSERT_TRUE(m_library.Load());
    ASSERT_TRUE(Open(5));
    m_library.StartCapture(5);
    const State state = Read(5);
    EXPECT_EQ(DSCAPTURE_OK, state.result);
    EXPECT_EQ(DSCAPTURE_STATE_NO_DEVICE, state.state);
    EXPECT_EQ(0, state.lastFailure);
    m_library.ClearCapture(5);
}

// A device refused as the library binds it, connects it or starts it (held
// by another program, or refused by the system's camera privacy setting,
// which answers E_ACCESSDENIED): the state says where, the result what. A
// refused connection reaches the library through the capture graph
// builder, which may answer with a code of its own.
TEST_P(CaptureStateTest, ARefusedDeviceShowsWhereAndWhy)
{
    const struct {
        const char* pOperation;
        int32_t state;
        bool bDeviceCode; // the device's own code reaches the library
    } kCases[] = {
        {"BindToObject", DSCAPTURE_STATE_UNCONNECTED, true},
        {"Connect", DSCAPTURE_STATE_UNCONNECTED, false},
        {"Start", DSCAPTURE_STATE_RUN_FAILED, true},
    };
    auto expectFailure = [](bool bDeviceCode, int32_t lastFailure) {
        if (bDeviceCode) {
            EXPECT_EQ(int32_t(E_ACCESSDENIED), lastFailure);
        } else {
            EXPECT_LT(lastFailure, 0) << "a failing result";
        }
    };
    for (const auto& test : kCases) {
        SCOPED_TRACE(test.pOperation);
        SimDeviceFail(0, test.pOperation, E_ACCESSDENIED);
        ASSERT_TRUE(m_library.Load());
        ASSERT_TRUE(Open(0));
        ASSERT_TRUE(Open(1));
        m_library.StartCapture(0);
        m_library.StartCapture(1);
        const State refused = Read(0);
        EXPECT_EQ(DSCAPTURE_OK, refused.result);
        EXPECT_EQ(test.state, refused.state);
        expectFailure(test.bDeviceCode, refused.lastFailure);
        const State other = Read(1);
        EXPECT_EQ(DSCAPTURE_STATE_RUNNING, other.state) << "the other camera";
        EXPECT_EQ(0, other.lastFailure);

        // Stopped, the failure is kept; once the device can be had, a
        // start runs it.
        m_library.StopCapture(0);
        const State after = Read(0);
        EXPECT_EQ(test.state == DSCAPTURE_STATE_RUN_FAILED ? DSCAPTURE_STATE_STOPPED : test.state,
                  after.state);
        EXPECT_EQ(refused.lastFailure, after.lastFailure);
        SimDeviceFail(0, test.pOperation, S_OK);
        if (test.state == DSCAPTURE_STATE_RUN_FAILED) {
            m_library.StartCapture(0);
            EXPECT_EQ(DSCAPTURE_STATE_RUNNING, Read(0).state);
            EXPECT_TRUE(m_recorder.WaitForCalls(1));
        }
        m_library.Unload();
    }
}

// Under Wine the graph answers a start its camera refused with success and
// stays stopped: the capture still shows a failed start, without a code,
// and never as running; a stop and a start run it once the camera is free.
TEST_P(CaptureStateTest, AStartTheGraphHidesAsSuccessStillShowsAsFailed)
{
    SimSetStartFailureMode(SIM_START_FAILURE_HIDDEN);
    SimDeviceFail(0, "Start", E_ACCESSDENIED);
    ASSERT_TRUE(m_library.Load());
    ASSERT_TRUE(Open(0));
    m_library.StartCapture(0);
    const State refused = Read(0);
    EXPECT_EQ(DSCAPTURE_OK, refused.result);
    EXPECT_EQ(DSCAPTURE_STATE_RUN_FAILED, refused.state);
    EXPECT_EQ(0, refused.lastFailure);
    m_library.StopCapture(0);
    EXPECT_EQ(DSCAPTURE_STATE_STOPPED, Read(0).state);
    SimDeviceFail(0, "Start", S_OK);
    m_library.StartCapture(0);
    EXPECT_EQ(DSCAPTURE_STATE_RUNNING, Read(0).state);
    EXPECT_TRUE(m_recorder.WaitForCalls(1));
    m_library.ClearCapture(0);
}

// A webcam offers no RGB; without the platform's converters (as under
// Wine 8.0) its stream cannot reach the library.
TEST_P(CaptureStateTest, AWebcamWithoutAConverterIsUnconnected)
{
    SimSetConverterProfile(SIM_CONVERTERS_NONE);
    SimDeviceApplyPreset(0, SIM_PRESET_WEBCAM_UNCOMPRESSED);
    SimDeviceSetPinLayout(0, GetParam());
    ASSERT_TRUE(m_library.Load());
    ASSERT_TRUE(Open(0));
    m_library.StartCapture(0);
    const State state = Read(0);
    EXPECT_EQ(DSCAPTURE_STATE_UNCONNECTED, state.state);
    EXPECT_LT(state.lastFailure, 0) << "a failing result";
    m_library.ClearCapture(0);
}

TEST_P(CaptureStateTest, AnUnpluggedCameraIsLostAndStaysLost)
{
    ASSERT_TRUE(m_library.Load());
    ASSERT_TRUE(Open(0));
    ASSERT_TRUE(Open(1));
    m_library.StartCapture(0);
    m_library.StartCapture(1);
    ASSERT_TRUE(m_recorder.WaitForCalls(2));
    SimUnplugDevice(0);
    EXPECT_TRUE(WaitForState(0, DSCAPTURE_STATE_DEVICE_LOST)) << Read(0).state;
    EXPECT_EQ(DSCAPTURE_STATE_RUNNING, Read(1).state) << "the other camera";
    m_library.StopCapture(0);
    m_library.StartCapture(0);
    EXPECT_EQ(DSCAPTURE_STATE_DEVICE_LOST, Read(0).state);
    m_library.ClearCapture(0);
    m_library.ClearCapture(1);
}

// A stopped capture's filter streams nothing and tells its graph nothing:
// the device is lost because it has left the machine's list. The other
// camera, now at the first position, is not taken for it.
TEST_P(CaptureStateTest, AStoppedCaptureIsLostOnceItsCameraLeavesTheList)
{
    ASSERT_TRUE(m_library.Load());
    ASSERT_TRUE(Open(0));
    ASSERT_TRUE(Open(1));
    SimUnplugDevice(0);
    EXPECT_EQ(DSCAPTURE_STATE_DEVICE_LOST, Read(0).state);
    EXPECT_EQ(DSCAPTURE_STATE_STOPPED, Read(1).state);
    m_library.StartCapture(1);
    EXPECT_EQ(DSCAPTURE_STATE_RUNNING, Read(1).state);
    m_library.ClearCapture(0);
    m_library.ClearCapture(1);
}

// The docs' example, taken from them by the build, as a client runs it
// when no frame came: it names the privacy setting for access denied, the
// other program for another code, and the unplugged camera.
TEST_P(CaptureStateTest, TheDocsExampleTellsTheUserWhy)
{
    ASSERT_TRUE(m_library.Load());
    const PFN_GetCaptureState _GetCaptureState = m_library.GetCaptureState;
    auto runExample = [&](int32_t index) {
        ::testing::internal::CaptureStdout();
#include "doc_state_example.inc"
        return ::testing::internal::GetCapturedStdout();
    };
    const struct {
        HRESULT hr;
        const char* pText;
    } refusals[] = {
        {E_ACCESSDENIED, "Allow desktop apps to use the camera (Settings > Privacy > Camera)\n"},
        {HRESULT(0x800700AAu), "The camera is in use (0x800700AA): close the other program\n"},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.pText);
        SimDeviceFail(0, "Start", refusal.hr);
        ASSERT_TRUE(Open(0));
        m_library.StartCapture(0);
        EXPECT_EQ(refusal.pText, runExample(0));
        m_library.ClearCapture(0);
    }
    SimDeviceFail(0, "Start", S_OK);
    ASSERT_TRUE(Open(0));
    SimUnplugDevice(0);
    EXPECT_EQ("The camera was unplugged\n", runExample(0));
    m_library.ClearCapture(0);
}

// It asks the capture's graph, which a callback must not wait for.
TEST_P(CaptureStateTest, IsRefusedInsideACallback)
{
    ASSERT_TRUE(m_library.Load());
    std::atomic<int> refused{0};
    std::atomic<int> other{0};
    m_recorder.onCall = [&](const FrameCall&) {
        int32_t state = -1;
        int32_t lastFailure = -1;
        if (m_library.GetCaptureState(0, &state, &lastFailure) == DSCAPTURE_IN_CALLBACK &&
            state == DSCAPTURE_STATE_EMPTY && lastFailure == 0) {
            refused++;
        } else {
            other++;
        }
    };
    ASSERT_TRUE(Open(0));
    m_library.StartCapture(0);
    EXPECT_TRUE(m_recorder.WaitForCalls(2));
    m_library.ClearCapture(0);
    EXPECT_GE(refused.load(), 2);
    EXPECT_EQ(0, other.load());
}

TEST_P(CaptureStateTest, WithoutMemoryForTheManagerItAnswersNoLibrary)
{
    FailNothrowAllocations(1);
    const bool loaded = m_library.Load();
    FailNothrowAllocations(0);
    ASSERT_TRUE(loaded);
    const State state = Read(0);
    EXPECT_EQ(DSCAPTURE_NO_LIBRARY, state.result);
    EXPECT_EQ(DSCAPTURE_STATE_EMPTY, state.state);
    EXPECT_EQ(0, state.lastFailure);
}

INSTANTIATE_TEST_SUITE_P(PinShapes, CaptureStateTest, PinShapes(), PinShapeName);

} // namespace
