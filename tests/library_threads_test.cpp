// The library under real clients' threads: callbacks that run long or call
// back into the library while the client stops, clears, replaces or
// unloads; several client threads at once on shared and distinct slots
// with the directory read alongside; a thread outside COM. No call may hang
// (a watchdog ends the run with the case's name instead), none may crash,
// no callback may start once a stop was asked for, and the platform ends
// as it was.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "FrameRecorder.h"
#include "HResultCheck.h"
#include "LibraryTest.h"
#include "PlatformCounters.h"
#include "platform.h"
#include "simctl.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Longer than several frame intervals at 30 fps: the next sample is due
// long before such a callback returns.
const milliseconds kLongCallback(150);
// A capture that must deliver nothing is watched this long.
const milliseconds kQuietWindow(300);

// Ends the process, naming the step, when the step does not finish in
// time: a deadlock shows as a failure instead of a run that never ends.
class Watchdog {
public:
    explicit Watchdog(std::string step, milliseconds limit = milliseconds(20000))
        : m_step(std::move(step)), m_thread([this, limit] {
              std::unique_lock<std::mutex> lock(m_lock);
              if (!m_done.wait_for(lock, limit, [this] { return m_bDone; })) {
                  std::fprintf(stderr, "watchdog: '%s' did not return\n", m_step.c_str());
                  std::fflush(stderr);
                  std::abort();
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_bDone = true;
        }
        m_done.notify_all();
        m_thread.join();
    }

private:
    std::string m_step;
    std::mutex m_lock;
    std::condition_variable m_done;
    bool m_bDone = false;
    std::thread m_thread;
};

// A client thread joins COM before it calls the library, as the header asks.
struct ComThread {
    ComThread() { EXPECT_HR(S_OK, CoInitialize(nullptr)); }
    ~ComThread() { CoUninitialize(); }
};

std::wstring TakeName(BSTR name)
{
    std::wstring text = name ? std::wstring(name) : L"<null>";
    SysFreeString(name);
    return text;
}

int64_t Size(int32_t width, int32_t height)
{
    return int64_t(uint64_t(uint32_t(width)) | (uint64_t(uint32_t(height)) << 32));
}

class ThreadsTest : public LibraryTest {};

// --- callbacks against client actions -----------------------------------------

enum class Behaviour { Sleep, Spin, CallOwn, CallOther };
enum class Action { Stop, Clear, Replace, Unload };

// What one capture's callback does and saw; found through the context.
struct CallbackState {
    std::atomic<Behaviour> behaviour{Behaviour::Sleep};
    std::atomic<int> started{0};
    std::atomic<int> startedAfterRequest{0};
    std::atomic<bool> inCallback{false};
    std::atomic<bool> requested{false};
    std::atomic<int> wrongAnswers{0};
    int32_t target = 0; // the slot whose exports CallOwn and CallOther call
    // Calls into the library and then runs past a frame, so that the action
    // can be asked for while a callback is certainly in progress.
    std::atomic<bool> lingers{false};
};

CaptureLibrary* g_pLibrary = nullptr;
CallbackState g_states[2];

void Expect(CallbackState& state, bool bRight)
{
    if (!bRight) {
        state.wrongAnswers++;
    }
}

// Every export on `target`: the readers answer, everything that would
// wait for a streaming thread is refused and changes nothing.
void CallEveryExport(CallbackState& state)
{
    CaptureLibrary& library = *g_pLibrary;
    const int32_t target = state.target;
    Expect(state, library.GetCaptureCount() == 2);
    Expect(state, TakeName(library.GetCaptureName(target)) ==
                      L"Camera " + std::to_wstring(target));
    Expect(state, library.GetResolution(target) == Size(640, 480));
    Expect(state, library.CreateCapture(nullptr, 0, target, 0) == 0);
    library.StartCapture(target);
    library.StopCapture(target);
    library.ClearCapture(target);
    library.SetVideoResolution(target, 24, 320, 240, 15);
    library.SetFrameRate(target, 10.0);
    Expect(state, library.GetResolution(target) == Size(640, 480));
}

void DSCAPTURE_CALL Callback(unsigned char*, int32_t, int32_t, int32_t, int32_t, int32_t,
                             int32_t context)
{
    CallbackState& state = g_states[context];
    state.started++;
    if (state.requested) {
        state.startedAfterRequest++;
    }
    state.inCallback = true;
    switch (state.behaviour.load()) {
    case Behaviour::Sleep:
        std::this_thread::sleep_for(kLongCallback);
        break;
    case Behaviour::Spin: {
        const Clock::time_point end = Clock::now() + kLongCallback;
        while (Clock::now() < end) {
        }
        break;
    }
    case Behaviour::CallOwn:
    case Behaviour::CallOther:
        CallEveryExport(state);
        if (state.lingers) {
            std::this_thread::sleep_for(kLongCallback);
        }
        break;
    }
    state.inCallback = false;
}

bool WaitUntil(const std::function<bool()>& condition, milliseconds timeout = milliseconds(5000))
{
    const Clock::time_point deadline = Clock::now() + timeout;
    while (!condition()) {
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(milliseconds(1));
    }
    return true;
}

struct TableCase {
    Behaviour behaviour;
    Action action;
};

std::string CaseName(const TableCase& c)
{
    const char* behaviours[] = {"Sleep", "Spin", "CallOwn", "CallOther"};
    const char* actions[] = {"Stop", "Clear", "Replace", "Unload"};
    return std::string(behaviours[int(c.behaviour)]) + "_" + actions[int(c.action)];
}

class CallbackTableTest : public ThreadsTest, public ::testing::WithParamInterface<TableCase> {
};

// Capture 0's callback behaves as the case says while the client acts on
// capture 0; capture 1 streams beside it. The action returns once the
// callback in progress has returned, no callback of capture 0 starts after
// the action was asked for, refused calls change nothing, and capture 1 is
// untouched.
TEST_P(CallbackTableTest, TheActionReturnsPromptlyAndNothingHangs)
{
    const TableCase c = GetParam();
    UseDevices(2);
    ASSERT_TRUE(m_library.Load());
    g_pLibrary = &m_library;
    // Capture 1's callback reads and tries everything on its own capture,
    // at the same time, and keeps streaming.
    for (int i = 0; i < 2; i++) {
        CallbackState& state = g_states[i];
        state.behaviour = i == 0 ? c.behaviour : Behaviour::CallOwn;
        state.started = 0;
        state.startedAfterRequest = 0;
        state.requested = false;
        state.wrongAnswers = 0;
        state.target = i == 0 && c.behaviour == Behaviour::CallOther ? 1 : i;
        state.lingers = i == 0;
    }
    for (int i = 0; i < 2; i++) {
        ASSERT_EQ(1, m_library.CreateCapture(&Callback, i, i, 0));
        m_library.SetVideoResolution(i, 24, 640, 480, 30);
    }
    const SimDeviceStats before[2] = {DeviceStats(0), DeviceStats(1)};
    m_library.StartCapture(0);
    m_library.StartCapture(1);
    ASSERT_TRUE(WaitUntil([] { return g_states[0].started >= 3 && g_states[1].started >= 3; }));
    // Asked for while a callback runs, and long before it returns: the next
    // sample is due by then. Between two short callbacks a sample could
    // begin while the action is still on its way into the library.
    ASSERT_TRUE(WaitUntil([] { return g_states[0].inCallback.load(); }));

    g_states[0].requested = true;
    const Clock::time_point asked = Clock::now();
    {
        Watchdog watchdog(CaseName(c));
        switch (c.action) {
        case Action::Stop:
            m_library.StopCapture(0);
            break;
        case Action::Clear:
            m_library.ClearCapture(0);
            break;
        case Action::Replace:
            EXPECT_EQ(1, m_library.CreateCapture(&Callback, 0, 0, 0));
            break;
        case Action::Unload:
            m_library.Unload();
            break;
        }
    }
    const double waited = std::chrono::duration<double, std::milli>(Clock::now() - asked).count();
    const int startedAtReturn = g_states[0].started;
    EXPECT_EQ(0, g_states[0].startedAfterRequest.load())
        << "a callback started after the action was asked for (it took " << waited << " ms)";
    EXPECT_FALSE(g_states[0].inCallback) << "the action returned while a callback still ran";

    if (c.action != Action::Unload) {
        // Capture 1 goes on, whatever capture 0's callback asked of it.
        const int other = g_states[1].started;
        EXPECT_TRUE(WaitUntil([&] { return g_states[1].started >= other + 3; }))
            << "capture 1 stopped";
        EXPECT_EQ(Size(640, 480), m_library.GetResolution(1));
    } else {
        std::this_thread::sleep_for(kQuietWindow);
    }
    EXPECT_EQ(startedAtReturn, g_states[0].started.load()) << "a callback came after the action";
    EXPECT_EQ(0, g_states[0].wrongAnswers.load());
    EXPECT_EQ(0, g_states[1].wrongAnswers.load());
    // The format requests made inside callbacks never reached a device.
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(before[i].setFormatCalls, DeviceStats(i).setFormatCalls) << "device " << i;
    }

    if (m_library.IsLoaded()) {
        m_library.ClearCapture(0);
        m_library.ClearCapture(1);
    }
    g_pLibrary = nullptr;
}

std::vector<TableCase> AllTableCases()
{
    std::vector<TableCase> cases;
    for (Behaviour behaviour :
         {Behaviour::Sleep, Behaviour::Spin, Behaviour::CallOwn, Behaviour::CallOther}) {
        for (Action action : {Action::Stop, Action::Clear, Action::Replace, Action::Unload}) {
            cases.push_back(TableCase{behaviour, action});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, CallbackTableTest, ::testing::ValuesIn(AllTableCases()),
                         [](const ::testing::TestParamInfo<TableCase>& info) {
                             return CaseName(info.param);
                         });

// Two captures whose callbacks try to stop and clear each other: both are
// refused, both go on streaming, and the client still takes both down.
TEST_F(ThreadsTest, CallbacksThatStopEachOtherAreRefused)
{
    UseDevices(2);
    ASSERT_TRUE(m_library.Load());
    FrameRecorder recorders[2];
    std::atomic<int> attempts[2] = {{0}, {0}};
    for (int i = 0; i < 2; i++) {
        const int32_t other = 1 - i;
        recorders[i].onCall = [this, other, &attempts, i](const FrameCall&) {
            m_library.StopCapture(other);
            m_library.ClearCapture(other);
            attempts[i]++;
        };
        ASSERT_EQ(1, m_library.CreateCapture(&FrameRecorder::Callback, recorders[i].Context(), i, 0));
    }
    m_library.StartCapture(0);
    m_library.StartCapture(1);
    // Once each callback has asked for the other capture's stop and clear,
    // both captures still stream, their devices still run, and both
    // callbacks keep asking.
    ASSERT_TRUE(WaitUntil([&] { return attempts[0] > 0 && attempts[1] > 0; }));
    const int asked[2] = {attempts[0], attempts[1]};
    EXPECT_TRUE(recorders[0].WaitForMoreCalls(5)) << "capture 0 was stopped by the other's callback";
    EXPECT_TRUE(recorders[1].WaitForMoreCalls(5)) << "capture 1 was stopped by the other's callback";
    EXPECT_EQ(1, DeviceStats(0).running);
    EXPECT_EQ(1, DeviceStats(1).running);
    EXPECT_GT(attempts[0], asked[0]);
    EXPECT_GT(attempts[1], asked[1]);
    Watchdog watchdog("clearing captures that stop each other");
    m_library.ClearCapture(0);
    m_library.ClearCapture(1);
}

// --- several client threads ----------------------------------------------------

// Eight threads on four shared slots, every export in a random order, and a
// thread reading the directory alongside: nothing crashes or hangs, the
// directory's answers stay right, and clearing at the end leaves nothing.
TEST_F(ThreadsTest, ClientThreadsOnSharedSlots)
{
    const int kDevices = 4;
    const int kThreads = 8;
    const int kOperations = 200;
    UseDevices(kDevices);
    ASSERT_TRUE(m_library.Load());
    FrameRecorder recorder;
    std::atomic<bool> bDone(false);
    std::atomic<int> wrongNames(0);
    std::thread reader([&] {
        std::mt19937 random(7);
        while (!bDone) {
            const int32_t count = m_library.GetCaptureCount();
            const int32_t index = count > 0 ? int32_t(random() % unsigned(count)) : 0;
            if (count != kDevices || TakeName(m_library.GetCaptureName(index)) != DeviceName(index)) {
                wrongNames++;
            }
        }
    });
    {
        Watchdog watchdog("client threads on shared slots", milliseconds(50000));
        std::vector<std::thread> clients;
        for (int t = 0; t < kThreads; t++) {
            clients.emplace_back([&, t] {
                ComThread com;
                std::mt19937 random(unsigned(1000 + t));
                for (int n = 0; n < kOperations; n++) {
                    const int32_t slot = int32_t(random() % kDevices);
                    switch (random() % 8) {
                    case 0:
                        m_library.CreateCapture(&FrameRecorder::Callback, recorder.Context(), slot,
                                                t);
                        break;
                    case 1:
                    case 2:
                        m_library.StartCapture(slot);
                        break;
                    case 3:
                        m_library.StopCapture(slot);
                        break;
                    case 4:
                        m_library.ClearCapture(slot);
                        break;
                    case 5: {
                        const bool bLarge = random() % 2 != 0;
                        m_library.SetVideoResolution(slot, 24, bLarge ? 640 : 320,
                                                     bLarge ? 480 : 240, 15 + int(random() % 16));
                        break;
                    }
                    case 6:
                        m_library.SetFrameRate(slot, 5.0 + double(random() % 26));
                        break;
                    default: {
                        // Both halves come from one request.
                        const int64_t size = m_library.GetResolution(slot);
                        EXPECT_TRUE(size == 0 || size == Size(320, 240) || size == Size(640, 480))
                            << std::hex << size;
                        break;
                    }
                    }
                }
            });
        }
        for (std::thread& client : clients) {
            client.join();
        }
        bDone = true;
        reader.join();
        for (int32_t slot = 0; slot < kDevices; slot++) {
            m_library.ClearCapture(slot);
        }
    }
    EXPECT_EQ(0, wrongNames.load());
    for (int device = 0; device < kDevices; device++) {
        EXPECT_EQ(0, DeviceStats(device).filtersAlive) << "device " << device;
    }
}

// One thread per slot opens, starts, resizes and closes its own capture
// over and over while another thread lists the cameras: every open binds
// its own device, and every start delivers.
TEST_F(ThreadsTest, ClientThreadsOnDistinctSlotsWithTheDirectoryReadAlongside)
{
    const int kDevices = 4;
    const int kRounds = 15;
    UseDevices(kDevices);
    ASSERT_TRUE(m_library.Load());
    std::atomic<bool> bDone(false);
    std::atomic<int> wrongNames(0);
    std::thread reader([&] {
        int32_t index = 0;
        while (!bDone) {
            if (m_library.GetCaptureCount() != kDevices ||
                TakeName(m_library.GetCaptureName(index)) != DeviceName(index)) {
                wrongNames++;
            }
            index = (index + 1) % kDevices;
        }
    });
    std::atomic<int> wrongDevices(0);
    std::atomic<int> silentStarts(0);
    {
        Watchdog watchdog("client threads on distinct slots", milliseconds(50000));
        std::vector<std::thread> clients;
        for (int32_t slot = 0; slot < kDevices; slot++) {
            clients.emplace_back([&, slot] {
                ComThread com;
                FrameRecorder recorder;
                for (int round = 0; round < kRounds; round++) {
                    if (m_library.CreateCapture(&FrameRecorder::Callback, recorder.Context(), slot,
                                                round) != 1 ||
                        DeviceStats(slot).filtersAlive != 1) {
                        wrongDevices++;
                    }
                    const int32_t width = round % 2 ? 640 : 320;
                    const int32_t height = round % 2 ? 480 : 240;
                    m_library.SetVideoResolution(slot, 24, width, height, 30);
                    if (m_library.GetResolution(slot) != Size(width, height)) {
                        wrongDevices++;
                    }
                    m_library.StartCapture(slot);
                    if (!recorder.WaitForMoreCalls(1)) {
                        silentStarts++;
                    }
                    m_library.ClearCapture(slot);
                    if (DeviceStats(slot).filtersAlive != 0) {
                        wrongDevices++;
                    }
                }
                for (const FrameCall& call : recorder.All()) {
                    if (call.deviceNumber != slot + 1) {
                        wrongDevices++;
                    }
                }
            });
        }
        for (std::thread& client : clients) {
            client.join();
        }
    }
    bDone = true;
    reader.join();
    EXPECT_EQ(0, wrongNames.load());
    EXPECT_EQ(0, wrongDevices.load());
    EXPECT_EQ(0, silentStarts.load());
}

// --- threads outside COM ---------------------------------------------------------

// A thread that never joined COM cannot create a capture, and a start from
// there runs nothing: the capture stays stopped, whole, and starts, stops
// and clears as usual from a thread in COM.
TEST_F(ThreadsTest, AThreadOutsideComStartsNothingAndLeavesTheCaptureWhole)
{
    ASSERT_TRUE(m_library.Load());
    FrameRecorder recorder;
    ASSERT_EQ(1, m_library.CreateCapture(&FrameRecorder::Callback, recorder.Context(), 0, 0));

    std::thread outside([&] {
        EXPECT_EQ(0, m_library.CreateCapture(&FrameRecorder::Callback, recorder.Context(), 1, 0));
        m_library.StartCapture(0);
    });
    outside.join();
    EXPECT_FALSE(recorder.WaitForCalls(1, kQuietWindow)) << "a start outside COM delivered";
    EXPECT_EQ(0, DeviceStats(0).running) << "the device runs for a start that delivers nothing";

    m_library.StartCapture(0);
    EXPECT_TRUE(recorder.WaitForCalls(3));
    m_library.StopCapture(0);
    const int stopped = recorder.Calls();
    EXPECT_FALSE(recorder.WaitForCalls(stopped + 1, kQuietWindow));
    m_library.ClearCapture(0);
    EXPECT_EQ(0, DeviceStats(0).filtersAlive);
}

} // namespace
