// Captures through the loaded library, as a client drives them: frames
// through a real callback, the capture table's answers, replacing and
// clearing captures, unload, and many captures at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <string>
#include <thread>

#include "AllocationFailure.h"
#include "LibraryTest.h"
#include "FrameRecorder.h"
#include "PlatformCounters.h"
#include "channel/CaptureChannel.h"
#include "simctl.h"

namespace {

using std::chrono::milliseconds;

// Long enough for several frames at 30 fps: a capture that should deliver
// nothing is watched this long.
const milliseconds kQuietWindow(400);

// Base of the plain tests here and of the two parameterised suites further down.
class CaptureTest : public LibraryTest {
protected:
    // Only an answer of 1 counts as created; any other value reads as false. The recorder's
    // context is what the callback is handed back with each frame, so tests can tell whose frame
    // arrived.
    bool Create(FrameRecorder& recorder, int32_t index, int32_t tag)
    {
        return m_library.CreateCapture(&FrameRecorder::Callback, recorder.Context(), index, tag) ==
               1;
    }

};

// Two captures run side by side with different tags and contexts, so values mixed up between slots
// would show in one of the two loops.
TEST_F(CaptureTest, FramesArriveWithTheCapturesOwnValues)
{
    ASSERT_TRUE(m_library.Load());
    FrameRecorder first, second;
    ASSERT_TRUE(Create(first, 0, 1111));
    // A negative tag must come back with its sign intact.
    ASSERT_TRUE(Create(second, 1, -7));
    m_library.StartCapture(0);
    m_library.StartCapture(1);
    ASSERT_TRUE(first.WaitForCalls(3));
    ASSERT_TRUE(second.WaitForCalls(3));
    // Both captures are stopped before the recorded calls are read, so no callback adds to the
    // lists while the loops walk them.
    m_library.StopCapture(0);
    m_library.StopCapture(1);

    for (const FrameCall& call : first.All()) {
        EXPECT_EQ(320, call.width);
        EXPECT_EQ(240, call.height);
        // Three bytes a pixel and no padding: 320 * 240 * 3 = 230400 bytes a frame.
        EXPECT_EQ(320 * 240 * 3, call.size);
        // The callback's device number counts from 1 while slots count from 0: slot 0 reports 1,
        // slot 1 reports 2.
        EXPECT_EQ(1, call.deviceNumber);
        EXPECT_EQ(1111, call.tag);
        EXPECT_EQ(first.Context(), call.context);
        EXPECT_NE(nullptr, call.pixels);
    }
    for (const FrameCall& call : second.All()) {
        EXPECT_EQ(2, call.deviceNumber);
        EXPECT_EQ(-7, call.tag);
        EXPECT_EQ(second.Context(), call.context);
    }
}

TEST_F(CaptureTest, StopHoldsFramesBackUntilTheNextStart)
{
    ASSERT_TRUE(m_library.Load());
    FrameRecorder recorder;
    ASSERT_TRUE(Create(recorder, 0, 0));
    // A capture is stopped until it is started.
    std::this_thread::sleep_for(kQuietWindow);
    // At 30 fps a frame is due about every 33 ms, so 400 ms would have brought some 12 of them had
    // the capture been running.
    EXPECT_EQ(0, recorder.Calls());

    m_library.StartCapture(0);
    ASSERT_TRUE(recorder.WaitForCalls(2));
    m_library.StopCapture(0);
    // Read only once the stop has returned: a frame delivered while the stop was under way is
    // allowed, one after it is not.
    const int stoppedAt = recorder.Calls();
    std::this_thread::sleep_for(kQuietWindow);
    EXPECT_EQ(stoppedAt, recorder.Calls()) << "a callback came after _StopCapture returned";

    m_library.StartCapture(0);
    // The recorder still holds the calls from the first run, so this must wait for further ones; a
    // wait for a total of 2 would be met at once.
    EXPECT_TRUE(recorder.WaitForMoreCalls(2));
    m_library.ClearCapture(0);
}

// Each request reaches the graph, as the platform's record shows, whatever
// state the graph is in.
TEST_F(CaptureTest, StartTwiceAndStopBeforeStartArePassedOn)
{
    ASSERT_TRUE(m_library.Load());
    FrameRecorder recorder;
    ASSERT_TRUE(Create(recorder, 0, 0));
    // Cleared after the create, so that the counts below cover only the requests made from here
    // on.
    SimClearRecord();
    m_library.StopCapture(0);
    m_library.StartCapture(0);
    m_library.StartCapture(0);
    EXPECT_TRUE(recorder.WaitForCalls(2));
    m_library.StopCapture(0);
    m_library.StopCapture(0);
    // Two starts give two runs, although the graph was already running at the second.
    EXPECT_EQ(2, RecordEntries("FilterGraph Run ")) << PlatformRecord();
    // One stop before the first start and two after the last make three. The counts are taken with
    // the capture still in its slot, so nothing from a clear is among them.
    EXPECT_EQ(3, RecordEntries("FilterGraph Stop ")) << PlatformRecord();
}

TEST_F(CaptureTest, StopWaitsForARunningCallback)
{
    ASSERT_TRUE(m_library.Load());
    FrameRecorder recorder;
    std::atomic<bool> inCallback{false};
    recorder.onCall = [&](const FrameCall&) {
        // The flag is up for the 150 ms the callback sleeps, which gives the stop below a wide
        // window to land in.
        inCallback = true;
        std::this_thread::sleep_for(milliseconds(150));
        inCallback = false;
    };
    ASSERT_TRUE(Create(recorder, 0, 0));
    m_library.StartCapture(0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The stop has to be issued while a callback is inside its sleep. The limit of 5 seconds keeps
    // a capture that never calls back from hanging the test.
    while (!inCallback && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    ASSERT_TRUE(inCallback);
    m_library.StopCapture(0);
    // Had the stop not waited, the flag would still be up for the rest of the sleep.
    EXPECT_FALSE(inCallback) << "_StopCapture returned while a callback still ran";
    const int stoppedAt = recorder.Calls();
    std::this_thread::sleep_for(kQuietWindow);
    EXPECT_EQ(stoppedAt, recorder.Calls());
    m_library.ClearCapture(0);
}

TEST_F(CaptureTest, ReplacingACaptureSilencesTheFirstOne)
{
    ASSERT_TRUE(m_library.Load());
    FrameRecorder first, second;
    ASSERT_TRUE(Create(first, 0, 1));
    m_library.StartCapture(0);
    ASSERT_TRUE(first.WaitForCalls(2));

    // The slot is still occupied and its capture running: a create replaces it without a stop or a
    // clear first.
    ASSERT_TRUE(Create(second, 0, 2));
    const int firstCalls = first.Calls();
    // The replacement does not inherit the running state; like a capture in a fresh slot it waits
    // for its own start.
    m_library.StartCapture(0);
    ASSERT_TRUE(second.WaitForCalls(3));
    // Three frames of the second capture, about 100 ms at 30 fps, have passed by now, time enough
    // for a first one still alive to have called.
    EXPECT_EQ(firstCalls, first.Calls()) << "the replaced capture's callback was called again";
    EXPECT_EQ(2, second.Last().tag);
    m_library.ClearCapture(0);
}

// Creating on a position with no device succeeds, and the slot then takes requests like any other.
TEST_F(CaptureTest, APositionWithoutADeviceHoldsACaptureThatDeliversNothing)
{
    ASSERT_TRUE(m_library.Load());
    FrameRecorder recorder;
    ASSERT_TRUE(Create(recorder, 5, 0));
    m_library.StartCapture(5);
    m_library.SetVideoResolution(5, 24, 640, 480, 15);
    m_library.SetFrameRate(5, 10.0);
    // Width sits in the low 32 bits and height in the high 32. No device can report a size here,
    // so the answer is the size asked for.
    EXPECT_EQ(int64_t(640) | (int64_t(480) << 32), m_library.GetResolution(5));
    std::this_thread::sleep_for(kQuietWindow);
    EXPECT_EQ(0, recorder.Calls());
    m_library.ClearCapture(5);
    // Zero is the answer for a slot without a capture, so this shows that the clear emptied it.
    EXPECT_EQ(0, m_library.GetResolution(5));
}

TEST_F(CaptureTest, TheNamelessFirstDeviceStillHoldsPositionZero)
{
    SimResetPlatform(0);
    SimAddDevice(nullptr);
    SimAddDevice(L"Named Camera");
    ASSERT_TRUE(m_library.Load());
    // Two devices, but the nameless one is not counted. The count is therefore no upper bound for
    // positions: index 1 is used below although the count is 1.
    EXPECT_EQ(1, m_library.GetCaptureCount());
    FrameRecorder nameless, named;
    ASSERT_TRUE(Create(nameless, 0, 0));
    ASSERT_TRUE(Create(named, 1, 0));
    m_library.StartCapture(0);
    m_library.StartCapture(1);
    ASSERT_TRUE(nameless.WaitForCalls(1));
    ASSERT_TRUE(named.WaitForCalls(1));
    m_library.ClearCapture(0);
    m_library.ClearCapture(1);
    // The numbers follow the positions, nameless device included, so the named camera reports 2
    // and not 1.
    EXPECT_EQ(1, nameless.Last().deviceNumber);
    EXPECT_EQ(2, named.Last().deviceNumber);
}

TEST_F(CaptureTest, EmptyAndOutOfRangeSlotsAreLeftAlone)
{
    ASSERT_TRUE(m_library.Load());
    FrameRecorder recorder;
    // None of these slots was ever filled; 1023 is the last valid one.
    for (int32_t index : {0, 1, 3, 1023}) {
        m_library.StartCapture(index);
        m_library.StopCapture(index);
        m_library.ClearCapture(index);
        EXPECT_EQ(0, m_library.GetResolution(index)) << index;
    }
    // The valid range is 0 to 1023: -1 and 1024 lie just outside it, and the two extremes would
    // expose arithmetic on the index done before it is checked.
    for (int32_t index : {-1, 1024, 5000, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ(0, Create(recorder, index, 0)) << index;
        m_library.StartCapture(index);
        m_library.StopCapture(index);
        m_library.ClearCapture(index);
        m_library.SetVideoResolution(index, 24, 640, 480, 30);
        m_library.SetFrameRate(index, 15.0);
        EXPECT_EQ(0, m_library.GetResolution(index)) << index;
    }
}

TEST_F(CaptureTest, ClearTwice)
{
    ASSERT_TRUE(m_library.Load());
    FrameRecorder recorder;
    ASSERT_TRUE(Create(recorder, 1, 0));
    m_library.StartCapture(1);
    ASSERT_TRUE(recorder.WaitForCalls(1));
    m_library.ClearCapture(1);
    const int clearedAt = recorder.Calls();
    // The second clear meets a slot that is already empty.
    m_library.ClearCapture(1);
    std::this_thread::sleep_for(kQuietWindow);
    EXPECT_EQ(clearedAt, recorder.Calls());
}

TEST_F(CaptureTest, ANullCallbackStillRunsTheGraph)
{
    ASSERT_TRUE(m_library.Load());
    // A capture without a callback is accepted, with 0 as its context.
    ASSERT_EQ(1, m_library.CreateCapture(nullptr, 0, 0, 0));
    m_library.StartCapture(0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    SimDeviceStats stats{};
    // With no callback there is no recorder to wait on, so the platform's own count of delivered
    // frames is polled every 10 ms, for at most 5 seconds.
    do {
        std::this_thread::sleep_for(milliseconds(10));
        SimDeviceGetStats(0, &stats);
    } while (stats.framesDelivered < 3 && std::chrono::steady_clock::now() < deadline);
    // The loop may also have ended at its deadline, so the count is checked again here.
    EXPECT_GE(stats.framesDelivered, 3);
    m_library.ClearCapture(0);
}

// One way for a create to fail. A case with both flags false must name an operation, as that is
// what gets injected.
struct CreateFailure {
    const char* name;
    const char* operation; // injected into the platform, or null
    HRESULT hr;
    bool noMemory;         // the channel's allocation fails instead
    bool outsideCom;       // called from a thread that never joined COM instead
};

// Runs the same check for each way a create can fail before it has anything to put in the slot.
class CreateFailureTest : public CaptureTest, public ::testing::WithParamInterface<CreateFailure> {
protected:
    // A create that fails as the case says.
    void FailedCreate(FrameRecorder& recorder, int32_t index)
    {
        const CreateFailure& failure = GetParam();
        int32_t result = -1;
        if (failure.outsideCom) {
            // A new thread has not initialised COM. It is joined at once, so the locals it uses by
            // reference outlive it.
            std::thread([&] { result = Create(recorder, index, 0) ? 1 : 0; }).join();
        } else {
            if (failure.noMemory) {
                // Passing the channel's size aims the failure at that allocation and not at an
                // earlier one of another size.
                FailNothrowAllocations(1, sizeof(CaptureChannel));
            } else {
                SimInjectFailure(failure.operation, failure.hr, 0, 1);
            }
            result = Create(recorder, index, 0) ? 1 : 0;
            // Both kinds of failure are withdrawn whichever was set, so one that the create never
            // reached cannot hit a later call.
            FailNothrowAllocations(0);
            SimClearFailures();
        }
        EXPECT_EQ(0, result) << "slot " << index;
    }
};

// A running capture in slot 0, a stopped one with a size asked for in slot
// 1, and an empty slot 2: a create that fails on each leaves it as it was.
TEST_P(CreateFailureTest, AFailedCreateLeavesTheSlotAsItWas)
{
    ASSERT_TRUE(m_library.Load());
    FrameRecorder running, stopped, later;
    ASSERT_TRUE(Create(running, 0, 0));
    m_library.SetVideoResolution(0, 24, 320, 240, 30);
    m_library.StartCapture(0);
    ASSERT_TRUE(running.WaitForCalls(1));
    ASSERT_TRUE(Create(stopped, 1, 0));
    m_library.SetVideoResolution(1, 24, 640, 480, 30);

    // The same recorder serves all three attempts, so its call count of 0 at the end speaks for
    // every slot.
    for (int32_t index : {0, 1, 2}) {
        FailedCreate(later, index);
    }

    // The running capture streams on, on its own device.
    EXPECT_TRUE(running.WaitForMoreCalls(3)) << "the running capture was taken down";
    EXPECT_EQ(1, running.Last().deviceNumber);
    EXPECT_EQ(int64_t(320) | (int64_t(240) << 32), m_library.GetResolution(0));
    // A second filter alive on this device would mean the failed create left part of its own
    // capture behind.
    EXPECT_EQ(1, DeviceStats(0).filtersAlive);
    // The stopped one kept its request and starts as before.
    EXPECT_EQ(int64_t(640) | (int64_t(480) << 32), m_library.GetResolution(1));
    EXPECT_EQ(0, stopped.Calls());
    m_library.StartCapture(1);
    EXPECT_TRUE(stopped.WaitForCalls(3)) << "the stopped capture was taken down";
    EXPECT_EQ(2, stopped.Last().deviceNumber);
    // The empty slot is still empty: a request has nowhere to go.
    m_library.SetVideoResolution(2, 24, 640, 480, 30);
    // A stopped capture answers with the size asked for, as slot 1 does above, so 0 here means
    // there is no capture in the slot.
    EXPECT_EQ(0, m_library.GetResolution(2));
    EXPECT_EQ(0, later.Calls());
    for (int32_t index : {0, 1}) {
        m_library.ClearCapture(index);
    }
}

// NoMemory and OutsideCom carry a null operation and S_OK; FailedCreate takes another branch for
// them and reads neither.
INSTANTIATE_TEST_SUITE_P(
    Table, CreateFailureTest,
    ::testing::Values(
        CreateFailure{"NoMemory", nullptr, S_OK, true, false},
        CreateFailure{"NoGraph", "CoCreateInstance(FilterGraph)", E_OUTOFMEMORY, false, false},
        CreateFailure{"NoMediaControl", "IGraphBuilder::QueryInterface(IMediaControl)",
                      E_NOINTERFACE, false, false},
        CreateFailure{"OutsideCom", nullptr, S_OK, false, true}),
    [](const ::testing::TestParamInfo<CreateFailure>& info) { return info.param.name; });

TEST_F(CaptureTest, WithoutNamedDevicesCreateFailsAndTheEarlierCaptureGoesOn)
{
    ASSERT_TRUE(m_library.Load());
    FrameRecorder earlier, later;
    ASSERT_TRUE(Create(earlier, 0, 0));
    m_library.StartCapture(0);
    ASSERT_TRUE(earlier.WaitForCalls(1));
    // No device's name can be read any more: the count is 0.
    SimDeviceFail(0, "Read", E_FAIL);
    SimDeviceFail(1, "Read", E_FAIL);
    // Aimed at the occupied slot, so a create that cleared the slot before looking at the devices
    // would end the earlier capture.
    EXPECT_EQ(0, Create(later, 0, 0));
    EXPECT_TRUE(earlier.WaitForMoreCalls(2));
    EXPECT_EQ(0, later.Calls());
    m_library.ClearCapture(0);
}

// A platform call that fails once during the create, after skip calls of the same operation have
// been let through.
struct AssemblyFailure {
    const char* name;
    const char* operation;
    int skip;
};

class AssemblyFailureTest : public CaptureTest,
                            public ::testing::WithParamInterface<AssemblyFailure> {};

TEST_P(AssemblyFailureTest, ACaptureAssembledPartWayDeliversNothingAndGoesCleanly)
{
    ASSERT_TRUE(m_library.Load());
    FrameRecorder recorder;
    // Injected before the create, because that is when the graph is put together.
    SimInjectFailure(GetParam().operation, E_FAIL, GetParam().skip, 1);
    // Unlike the failures in CreateFailureTest, these leave a capture in the slot and the create
    // still answers 1; the start and the size change then have to cope with an incomplete graph.
    EXPECT_TRUE(Create(recorder, 0, 0));
    m_library.StartCapture(0);
    m_library.SetVideoResolution(0, 24, 640, 480, 15);
    std::this_thread::sleep_for(kQuietWindow);
    EXPECT_EQ(0, recorder.Calls());
    m_library.StopCapture(0);
    m_library.ClearCapture(0);
}

// The two AddFilter cases rely on the order of assembly: with skip 0 the first call fails, the one
// for the sink; with skip 1 that passes and the second fails, the one for the device.
INSTANTIATE_TEST_SUITE_P(
    Table, AssemblyFailureTest,
    ::testing::Values(AssemblyFailure{"SinkNotAdded", "IFilterGraph::AddFilter", 0},
                      AssemblyFailure{"NoBuilder", "CoCreateInstance(CaptureGraphBuilder2)", 0},
                      AssemblyFailure{"BuilderWithoutGraph", "ICaptureGraphBuilder2::SetFiltergraph", 0},
                      AssemblyFailure{"DeviceNotBound", "IMoniker::BindToObject", 0},
                      AssemblyFailure{"DeviceNotAdded", "IFilterGraph::AddFilter", 1},
                      AssemblyFailure{"NotRendered", "ICaptureGraphBuilder2::RenderStream", 0}),
    [](const ::testing::TestParamInfo<AssemblyFailure>& info) { return info.param.name; });

TEST_F(CaptureTest, ACallbackCannotStopOrClearItsOwnCapture)
{
    ASSERT_TRUE(m_library.Load());
    FrameRecorder recorder;
    std::atomic<int> attempts{0};
    recorder.onCall = [&](const FrameCall&) {
        // Only the first three callbacks try; the later ones show that frames keep coming
        // afterwards.
        if (++attempts <= 3) {
            m_library.StopCapture(0);
            m_library.ClearCapture(0);
            // A create from inside the callback is refused as well, so the running capture is not
            // replaced.
            EXPECT_EQ(0, m_library.CreateCapture(nullptr, 0, 0, 0));
        }
    };
    ASSERT_TRUE(Create(recorder, 0, 0));
    m_library.StartCapture(0);
    // The capture goes on after its callback asked to stop and clear it.
    EXPECT_TRUE(recorder.WaitForCalls(6));
    m_library.ClearCapture(0);
    // The hook counts each call it gets, and after the clear both numbers are final, so they must
    // agree.
    EXPECT_EQ(recorder.Calls(), attempts.load());
}

TEST_F(CaptureTest, UnloadTakesCapturesDownInSlotOrderBeforeTheDirectory)
{
    UseDevices(8);
    ASSERT_TRUE(m_library.Load());
    FrameRecorder seventh, third;
    // Slot 7 is created and started before slot 3, so a teardown in order of creation would not
    // pass for one in slot order.
    ASSERT_TRUE(Create(seventh, 7, 0));
    ASSERT_TRUE(Create(third, 3, 0));
    m_library.StartCapture(7);
    m_library.StartCapture(3);
    ASSERT_TRUE(seventh.WaitForCalls(1));
    ASSERT_TRUE(third.WaitForCalls(1));
    // Leaves only what the unload itself does in the record.
    SimClearRecord();
    m_library.Unload();
    const int seventhCalls = seventh.Calls();
    // Inside the loader lock the two graph managers cannot be released: they
    // stay behind, emptied, and no fault was reported.
    EXPECT_EQ(2, m_library.DroppedGraphs());
    EXPECT_EQ(0, SimLoaderLockFaults());

    const std::string record = PlatformRecord();
    const size_t stop3 = record.find("device 3: Stop");
    const size_t stop7 = record.find("device 7: Stop");
    const size_t directory = record.find("IEnumMoniker released");
    const size_t com = record.find("CoUninitialize");
    ASSERT_NE(std::string::npos, stop3) << record;
    ASSERT_NE(std::string::npos, stop7) << record;
    EXPECT_LT(stop3, stop7) << record;
    // The device enumerator goes after the last capture and before CoUninitialize, since COM
    // objects have to be released while COM is still initialised.
    EXPECT_LT(stop7, directory) << record;
    EXPECT_LT(directory, com) << record;
    std::this_thread::sleep_for(kQuietWindow);
    EXPECT_EQ(seventhCalls, seventh.Calls());
}

TEST_F(CaptureTest, ManyCapturesStreamAtOnceEachWithItsOwnValues)
{
    const int kCaptures = 6;
    UseDevices(kCaptures);
    ASSERT_TRUE(m_library.Load());
    FrameRecorder recorders[kCaptures];
    for (int i = 0; i < kCaptures; i++) {
        ASSERT_TRUE(Create(recorders[i], i, 100 + i));
    }
    for (int i = 0; i < kCaptures; i++) {
        m_library.StartCapture(i);
    }
    // Waiting starts only once all six are running, so the frames counted come while the captures
    // compete with each other.
    for (int i = 0; i < kCaptures; i++) {
        EXPECT_TRUE(recorders[i].WaitForCalls(5)) << "capture " << i;
    }
    // All captures are cleared before any list is read, so the lists no longer change.
    for (int i = 0; i < kCaptures; i++) {
        m_library.ClearCapture(i);
    }
    for (int i = 0; i < kCaptures; i++) {
        for (const FrameCall& call : recorders[i].All()) {
            // Slot 2, for example, must report device 3 and tag 102 on every frame. An assertion
            // ends the test at the first wrong frame and spares one failure for each frame after
            // it.
            ASSERT_EQ(i + 1, call.deviceNumber);
            ASSERT_EQ(100 + i, call.tag);
            ASSERT_EQ(recorders[i].Context(), call.context);
        }
    }
}

} // namespace
