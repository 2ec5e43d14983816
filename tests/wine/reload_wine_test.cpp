// The DLL loaded, used and freed 3,000 times in one process under Wine, as
// a host that hot-reloads its plug-ins does: the process's next free
// thread local storage index, its handles and its threads end where they
// began, and the library works in every load. Two suites: "reload" on a
// machine without cameras, where every handle is counted, and
// "reload_camera" with camera 1 registered, where captures are opened and
// stream in between.
//
// Wine 8.0's own objects keep handles that their release does not give
// back, whoever uses them (measured with a client calling the platform
// directly): a device enumerator over a category with a device, a walk of
// its monikers' property bags, and a filter graph manager, one handle
// each. So with a camera the handles that are the library's own are left
// to the native reload test, which counts them on the simulated platform,
// and to GetProcessHandleCount, which counts them on Windows (Wine answers
// 0 for every process, measured).
#include <gtest/gtest.h>

#include <windows.h>
#include <oleauto.h>
#include <tlhelp32.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "CaptureLibrary.h"
#include "FrameLog.h"
#include "Watchdog.h"

namespace {

const int kCycles = 3000;
// Loads before the counts are taken: what the platform sets up once per
// process (COM, the DirectShow runtime, the camera server) is in place.
const int kWarmUp = 20;
// Every this many cycles a capture streams on the camera before it is
// cleared and the library freed.
const int kStreamingEvery = 100;
const int kCountEvery = 500;
const DWORD kFramesWithin = 5000;
const DWORD kSettleWithin = 5000;
const DWORD kCycleWithin = 20000;

// The index TlsAlloc would hand out next, given straight back.
DWORD NextFreeTlsIndex()
{
    const DWORD index = TlsAlloc();
    if (index != TLS_OUT_OF_INDEXES) {
        TlsFree(index);
    }
    return index;
}

DWORD HandleCount()
{
    DWORD count = 0;
    return GetProcessHandleCount(GetCurrentProcess(), &count) ? count : DWORD(-1);
}

// Every handle value that GetHandleInformation takes is an open handle;
// handles are multiples of 4, and a process of this size stays far below
// the highest value probed.
DWORD OpenHandles()
{
    const uintptr_t kHighest = 4 * 32768;
    DWORD count = 0;
    for (uintptr_t value = 4; value <= kHighest; value += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
            count++;
        }
    }
    return count;
}

DWORD ThreadCount()
{
    HANDLE hSnapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (hSnapshot == INVALID_HANDLE_VALUE) {
        return 0;
    }
    DWORD count = 0;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL bMore = Thread32First(hSnapshot, &entry); bMore;
         bMore = Thread32Next(hSnapshot, &entry)) {
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) {
            count++;
        }
    }
    CloseHandle(hSnapshot);
    return count;
}

struct ProcessCounts {
    DWORD dwNextTls;
    DWORD dwHandleCount;
    DWORD dwOpenHandles; // left out (0) where the platform's objects keep handles
    DWORD dwThreads;

    static ProcessCounts Now(bool bOpenHandles)
    {
        return {NextFreeTlsIndex(), HandleCount(), bOpenHandles ? OpenHandles() : 0,
                ThreadCount()};
    }
    bool operator==(const ProcessCounts& other) const
    {
        return dwNextTls == other.dwNextTls && dwHandleCount == other.dwHandleCount &&
               dwOpenHandles == other.dwOpenHandles && dwThreads == other.dwThreads;
    }
    std::string Describe() const
    {
        return "next TLS index " + std::to_string(dwNextTls) + ", handle count " +
               std::to_string(dwHandleCount) + ", open handles " + std::to_string(dwOpenHandles) +
               ", threads " + std::to_string(dwThreads);
    }
};

// Streaming threads end shortly after their capture let go of them: the
// counts are given until a deadline to come back.
bool SettlesAt(const ProcessCounts& expected, bool bOpenHandles, ProcessCounts* pNow)
{
    const DWORD dwStart = GetTickCount();
    for (;;) {
        *pNow = ProcessCounts::Now(bOpenHandles);
        if (*pNow == expected || GetTickCount() - dwStart > kSettleWithin) {
            return *pNow == expected;
        }
        Sleep(10);
    }
}

// One load of a plug-in host: the directory read, a capture opened on a
// position without a device and closed, now and then one that streams on
// the camera, and the library freed.
void Cycle(int cycle, bool bCamera, FrameLog& log)
{
    Watchdog watchdog("a load, its calls and FreeLibrary", kCycleWithin);
    CaptureLibrary library;
    char error[256] = "";
    ASSERT_TRUE(library.Load(error)) << error;
    ASSERT_EQ(library->GetCaptureCount(), bCamera ? 1 : 0);
    BSTR name = library->GetCaptureName(0);
    ASSERT_EQ(name != nullptr, bCamera);
    SysFreeString(name);
    // Without any camera the create fails and the rest does nothing.
    EXPECT_EQ(library->CreateCapture(FrameLog::Callback(), log.Context(), 5, 0), bCamera ? 1 : 0);
    library->SetVideoResolution(5, 24, 640, 480, 15);
    library->StartCapture(5);
    library->StopCapture(5);
    EXPECT_EQ(library->GetResolution(5), bCamera ? int64_t(640) | (int64_t(480) << 32) : 0);
    library->ClearCapture(5);
    if (bCamera && cycle % kStreamingEvery == 0) {
        // Cleared before FreeLibrary: a capture still open then leaves its
        // graph manager behind, which cannot be released in the loader
        // lock (docs/windows.md).
        ASSERT_EQ(library->CreateCapture(FrameLog::Callback(), log.Context(), 0, 0), 1);
        library->StartCapture(0);
        EXPECT_TRUE(log.WaitForMore(2, kFramesWithin)) << "no frames in cycle " << cycle;
        library->ClearCapture(0);
    }
    library.Unload();
    ASSERT_FALSE(CaptureLibrary::IsInProcess());
}

void RunCycles(bool bCamera)
{
    // Each handle is counted only where no platform object keeps one.
    const bool bOpenHandles = !bCamera;
    FrameLog log;
    for (int cycle = 0; cycle < kWarmUp; cycle++) {
        ASSERT_NO_FATAL_FAILURE(Cycle(cycle, bCamera, log)) << "cycle " << cycle;
    }
    // The warm-up's one streaming capture ended many loads ago.
    const ProcessCounts baseline = ProcessCounts::Now(bOpenHandles);
    ASSERT_NE(baseline.dwNextTls, TLS_OUT_OF_INDEXES);
    ASSERT_NE(baseline.dwHandleCount, DWORD(-1)) << "GetProcessHandleCount failed";
    ASSERT_TRUE(!bOpenHandles || baseline.dwOpenHandles != 0) << "no handle found open";
    ASSERT_NE(baseline.dwThreads, 0u) << "the thread snapshot failed";

    ProcessCounts now{};
    for (int cycle = 0; cycle < kCycles; cycle++) {
        ASSERT_NO_FATAL_FAILURE(Cycle(cycle, bCamera, log)) << "cycle " << cycle;
        if (cycle % kCountEvery == kCountEvery - 1) {
            ASSERT_TRUE(SettlesAt(baseline, bOpenHandles, &now))
                << "after " << cycle + 1 << " cycles: " << now.Describe()
                << "\n  at the start: " << baseline.Describe();
        }
    }
    EXPECT_EQ(log.BadFrames(), 0);
}

TEST(Reload, ThousandsOfLoadsWithoutCamerasTakeNothing)
{
    RunCycles(false);
}

TEST(ReloadCamera, ThousandsOfLoadsWithCapturesTakeNoTlsIndexOrThread)
{
    RunCycles(true);
}

} // namespace
