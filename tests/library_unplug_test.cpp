// A camera pulled out while it streams, through the loaded library: its
// frames end and its graph hears the device is lost, the other captures
// stream on, and stopping, clearing and unloading still return promptly
// with nothing left behind. Run on each pin shape a camera can have.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <future>
#include <string>
#include <thread>

#include "FrameRecorder.h"
#include "LibraryTest.h"
#include "PinShapes.h"
#include "simctl.h"

namespace {

using std::chrono::milliseconds;

// Long enough for several frames at 30 fps.
const milliseconds kQuietWindow(400);

// True when `call` returns within a few seconds; a call that hangs is left
// running and fails the test instead of stopping it. It runs on a client
// thread of its own, in an apartment as a client's thread is.
bool ReturnsPromptly(const std::function<void()>& call)
{
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> future = done->get_future();
    std::thread([call, done] {
        CoInitialize(nullptr);
        call();
        CoUninitialize();
        done->set_value();
    }).detach();
    return future.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
}

// Waits (bounded) for the graph event a removed Plug and Play device
// reports, as the record shows it: EC_DEVICE_LOST, 0 for "removed". The
// camera's streaming thread sends it once it has found its camera gone,
// after any frame it was delivering.
bool WaitForDeviceLost()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        std::istringstream record(PlatformRecord());
        for (std::string line; std::getline(record, line);) {
            const size_t event = line.find("FilterGraph event ");
            if (event != std::string::npos && line.find(" 0x1F ", event) != std::string::npos &&
                line.compare(line.size() - 2, 2, " 0") == 0) {
                return true;
            }
        }
        std::this_thread::sleep_for(milliseconds(5));
    }
    return false;
}

class UnplugTest : public LibraryTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        SimResetPlatform(0);
        for (const wchar_t* pName : {L"Camera A", L"Camera B"}) {
            SimDeviceSetPinLayout(SimAddDevice(pName), GetParam());
        }
        ASSERT_TRUE(m_library.Load());
    }

    // Unloading uninitializes COM on its thread, so it runs on the test's
    // own thread, which loaded the library.
    void ExpectUnloadReturns()
    {
        const auto began = std::chrono::steady_clock::now();
        m_library.Unload();
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5));
    }

    bool Create(FrameRecorder& recorder, int32_t index)
    {
        return m_library.CreateCapture(&FrameRecorder::Callback, recorder.Context(), index, 0) == 1;
    }
};

TEST_P(UnplugTest, TheUnpluggedCameraFallsSilentAndTheOtherStreamsOn)
{
    FrameRecorder first, second;
    ASSERT_TRUE(Create(first, 0));
    ASSERT_TRUE(Create(second, 1));
    m_library.StartCapture(0);
    m_library.StartCapture(1);
    ASSERT_TRUE(first.WaitForCalls(3));
    ASSERT_TRUE(second.WaitForCalls(3));

    SimClearRecord();
    SimUnplugDevice(0);
    ASSERT_TRUE(WaitForDeviceLost()) << PlatformRecord();
    const int silentFrom = first.Calls();
    EXPECT_TRUE(second.WaitForMoreCalls(10)) << "the other camera stopped too";
    EXPECT_EQ(silentFrom, first.Calls()) << "frames after the camera was unplugged";

    EXPECT_TRUE(ReturnsPromptly([&] { m_library.StopCapture(0); }));
    // Started again, the removed camera delivers nothing and hangs nothing.
    EXPECT_TRUE(ReturnsPromptly([&] { m_library.StartCapture(0); }));
    std::this_thread::sleep_for(kQuietWindow);
    EXPECT_EQ(silentFrom, first.Calls());
    EXPECT_TRUE(ReturnsPromptly([&] { m_library.ClearCapture(0); }));
    EXPECT_TRUE(second.WaitForMoreCalls(3)) << "the other camera stopped after the clear";
    ExpectUnloadReturns();
}

TEST_P(UnplugTest, UnloadingWithTheUnpluggedCaptureStillRunningReturns)
{
    FrameRecorder recorder;
    ASSERT_TRUE(Create(recorder, 0));
    m_library.StartCapture(0);
    ASSERT_TRUE(recorder.WaitForCalls(2));
    SimUnplugDevice(0);
    ASSERT_TRUE(WaitForDeviceLost()) << PlatformRecord();
    ExpectUnloadReturns();
}

TEST_P(UnplugTest, ACameraUnpluggedWhileStoppedNeverStarts)
{
    FrameRecorder recorder;
    ASSERT_TRUE(Create(recorder, 0));
    SimUnplugDevice(0);
    EXPECT_TRUE(ReturnsPromptly([&] { m_library.StartCapture(0); }));
    EXPECT_TRUE(WaitForDeviceLost()) << PlatformRecord();
    std::this_thread::sleep_for(kQuietWindow);
    EXPECT_EQ(0, recorder.Calls());
    EXPECT_TRUE(ReturnsPromptly([&] { m_library.ClearCapture(0); }));
}

INSTANTIATE_TEST_SUITE_P(PinShapes, UnplugTest, PinShapes(), PinShapeName);

} // namespace
