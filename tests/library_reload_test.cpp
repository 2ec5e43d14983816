// The library loaded and unloaded over and over in one process, as a host
// that hot-reloads its plug-ins does: every load takes its thread local
// storage index, threads, handles and memory back at unload, the callback
// flag works in every load, and a load without a storage index left
// answers as a library without a manager.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "FrameRecorder.h"
#include "LibraryTest.h"
#include "PlatformCounters.h"
#include "simctl.h"

namespace {

const int kCycles = 3000;
// Every this many cycles, a capture streams and its callback calls in.
const int kStreamingEvery = 100;

// The index the platform would hand out next, given straight back.
DWORD NextFreeTlsIndex()
{
    const DWORD index = TlsAlloc();
    EXPECT_NE(TLS_OUT_OF_INDEXES, index);
    TlsFree(index);
    return index;
}

using ReloadTest = LibraryTest;

TEST_F(ReloadTest, ThousandsOfReloadsCostNothing)
{
    const DWORD firstFree = NextFreeTlsIndex();
    FrameRecorder recorder;
    std::atomic<int> createsInCallback(0);
    recorder.onCall = [&](const FrameCall&) {
        // Refused from a callback, in every load: the flag is the load's own.
        if (m_library.CreateCapture(nullptr, 0, 9, 0) != 0) {
            createsInCallback++;
        }
    };
    for (int cycle = 0; cycle < kCycles && !HasFatalFailure(); cycle++) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        ASSERT_TRUE(m_library.Load());
        EXPECT_EQ(2, m_library.GetCaptureCount());
        BSTR name = m_library.GetCaptureName(1);
        EXPECT_NE(nullptr, name);
        SysFreeString(name);
        // A capture without a device: a graph manager and nothing more.
        EXPECT_EQ(1, m_library.CreateCapture(&FrameRecorder::Callback, recorder.Context(), 5, 0));
        m_library.SetVideoResolution(5, 24, 640, 480, 15);
        m_library.StartCapture(5);
        m_library.StopCapture(5);
        m_library.ClearCapture(5);
        if (cycle % kStreamingEvery == 0) {
            // Unloaded with the capture streaming.
            ASSERT_EQ(1, m_library.CreateCapture(&FrameRecorder::Callback, recorder.Context(), 0, 0));
            m_library.StartCapture(0);
            ASSERT_TRUE(recorder.WaitForMoreCalls(2));
        }
        m_library.Unload();
        ASSERT_FALSE(CaptureLibrary::IsResident());
        if (cycle % kStreamingEvery == 0) {
            ASSERT_EQ(firstFree, NextFreeTlsIndex()) << "a storage index stayed taken";
            ExpectPlatformBackTo(m_baseline);
        }
    }
    EXPECT_EQ(0, createsInCallback.load()) << "a callback's create was let through";
    EXPECT_EQ(firstFree, NextFreeTlsIndex());
}

// Every storage index taken by the host: the library loads, without a
// manager, and answers every export as such.
TEST_F(ReloadTest, WithoutAFreeTlsIndexTheLibraryLoadsWithoutAManager)
{
    std::vector<DWORD> taken;
    for (DWORD index = TlsAlloc(); index != TLS_OUT_OF_INDEXES; index = TlsAlloc()) {
        taken.push_back(index);
    }
    ASSERT_GE(taken.size(), 64u) << "the platform guarantees at least 64";
    const bool loaded = m_library.Load();
    for (DWORD index : taken) {
        TlsFree(index);
    }
    ASSERT_TRUE(loaded);
    EXPECT_EQ(0, m_library.GetCaptureCount());
    EXPECT_EQ(nullptr, m_library.GetCaptureName(0));
    EXPECT_EQ(0, m_library.CreateCapture(nullptr, 0, 0, 0));
    m_library.StartCapture(0);
    m_library.SetVideoResolution(0, 24, 640, 480, 30);
    EXPECT_EQ(0, m_library.GetResolution(0));
    EXPECT_EQ(0, SimApartmentDepth(GetCurrentThreadId())) << "COM was joined without a manager";
    m_library.Unload();

    // With an index free again, the next load has its manager.
    ASSERT_TRUE(m_library.Load());
    EXPECT_EQ(2, m_library.GetCaptureCount());
}

} // namespace
