// The Windows DLL under Wine, as a client uses it: loaded with LoadLibrary,
// every export found with GetProcAddress and called through the header's
// declarations (stdcall in the 32-bit build, the one x86-64 convention in
// the 64-bit build). Each suite runs in a Wine prefix of its own in which
// the virtual camera server has registered the cameras the suite names
// (see run-suite.sh): NoDevice none, OneCamera camera 1 and, again, the
// preview camera and the camera built as the SDK's sources are (its stop
// waits for its streaming thread's exit), ProcessExit camera 1, TwoCameras and OpenAtUnload cameras
// 1 and 2, Yuy2Camera the YUY2 camera.
#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "CaptureLibrary.h"
#include "ChildProcess.h"
#include "FrameLog.h"
#include "LoadedLibraryTest.h"
#include "SlowFrameLog.h"
#include "Watchdog.h"
#ifdef _WIN64
#include "X64CallProbe.h"
#else
#include "StdcallProbe.h"
#endif

namespace {

const wchar_t kCamera1[] = L"Simulated Virtual Camera 1";
const wchar_t kCamera2[] = L"Simulated Virtual Camera 2";
// The one camera registered that takes format changes while streaming; the
// others refuse them unless stopped, as the platform's own capture filter.
const wchar_t kPreviewCamera[] = L"Simulated Preview Camera";
const wchar_t kSdkSourceCamera[] = L"Simulated SDK Source Camera";
const wchar_t kYuy2Camera[] = L"Simulated YUY2 Camera";

// Budgets: generous for a loaded machine, far below the suite's timeout.
const DWORD kFramesWithin = 5000;
const DWORD kQuietFor = 700;
const DWORD kUnloadWithin = 5000;

// Copies a name handed over by the library and frees it as a client must.
std::wstring TakeName(BSTR name)
{
    std::wstring text = name ? std::wstring(name, SysStringLen(name)) : L"(null)";
    SysFreeString(name);
    return text;
}

class LibraryTest : public LoadedLibraryTest {
protected:
    LibraryTest() : LoadedLibraryTest({0, 1, 2, 5}) {}

    // Unloads with a watchdog, and says whether the library really left.
    void UnloadPromptly(const char* pszStep)
    {
        Watchdog watchdog(pszStep, kUnloadWithin);
        m_library.Unload();
        EXPECT_LT(watchdog.Elapsed(), kUnloadWithin) << pszStep;
        EXPECT_FALSE(CaptureLibrary::IsInProcess()) << pszStep;
    }

    void Reload()
    {
        char error[256] = "";
        ASSERT_TRUE(m_library.Load(error)) << error;
    }

    // Opens a capture whose callback records into `log`.
    bool Create(int32_t index, FrameLog& log, int32_t tag)
    {
        return m_library->CreateCapture(FrameLog::Callback(), log.Context(), index, tag) == 1;
    }

    void ExpectFramesOf(FrameLog& log, int32_t deviceNumber, int32_t tag, int32_t width,
                        int32_t height)
    {
        ASSERT_TRUE(log.WaitForMore(3, kFramesWithin)) << "frames: " << log.Count();
        const FrameRecord last = log.Last();
        EXPECT_EQ(last.width, width);
        EXPECT_EQ(last.height, height);
        EXPECT_EQ(last.size, width * height * 3);
        EXPECT_EQ(last.deviceNumber, deviceNumber);
        EXPECT_EQ(last.tag, tag);
        EXPECT_EQ(last.context, log.Context());
        EXPECT_TRUE(last.bPattern) << "the camera's picture was not recognised";
        EXPECT_NE(last.threadId, GetCurrentThreadId()) << "frames come on a streaming thread";
        EXPECT_EQ(log.BadFrames(), 0);
    }
};

// ---------------------------------------------------------------- no device

using NoDevice = LibraryTest;

TEST_F(NoDevice, ExportsAreFoundByNameAndByOrdinal)
{
    for (const ExportEntry& entry : g_aExportTable) {
        const FARPROC pfnByName = m_library.ByName(entry.pszName);
        EXPECT_NE(pfnByName, nullptr) << entry.pszName;
        EXPECT_EQ(m_library.ByOrdinal(entry.wOrdinal), pfnByName) << entry.pszName;
    }
    // Nothing at the ordinal after the table's last, nor under decorated
    // names.
    EXPECT_EQ(m_library.ByOrdinal(WORD(kExportCount + 1)), nullptr);
    EXPECT_EQ(m_library.ByName("_StartCapture@4"), nullptr);
    EXPECT_EQ(m_library.ByName("StartCapture"), nullptr);
}

#ifdef _WIN64
TEST_F(NoDevice, EachExportKeepsTheCallersRegistersAndAnswersInRax)
{
    // Arguments that are harmless without devices: slot 0 and 7, 24-bit
    // 640x480 at 30 fps (the fifth argument on the stack), 15.0 fps as the
    // bits of a double (in XMM1).
    double fps = 15.0;
    uint64_t fpsBits;
    memcpy(&fpsBits, &fps, sizeof(fps));
    struct Call {
        uint64_t aArguments[5];
        uint32_t nArguments;
    };
    const Call aCalls[9] = {
        {{0}, 1}, {{0}, 0}, {{0}, 1}, {{0}, 1}, {{0, 24, 640, 480, 30}, 5}, {{7, fpsBits}, 2},
        {{0, 1234, 0, 42}, 4}, {{0}, 1}, {{7}, 1},
    };
    for (int i = 0; i < 9; i++) {
        const ExportEntry& entry = g_aExportTable[i];
        const void* pfn = reinterpret_cast<const void*>(m_library.ByName(entry.pszName));
        ASSERT_NE(pfn, nullptr) << entry.pszName;
        // Garbage in RAX where the function answers nothing is no fault.
        const X64CallResult result = CallX64(pfn, aCalls[i].aArguments, aCalls[i].nArguments);
        EXPECT_TRUE(result.bPreserved) << entry.pszName;
        if (entry.wOrdinal == 2) {
            EXPECT_EQ(uint32_t(result.rax), 0u) << "_GetCaptureCount answers 0 in EAX";
        }
        if (entry.wOrdinal == 3) {
            EXPECT_EQ(result.rax, 0u) << "_GetCaptureName answers null in RAX";
        }
        if (entry.wOrdinal == 7) {
            EXPECT_EQ(result.rax & 0xFF, 0u) << "_CreateCapture answers false in AL";
        }
        if (entry.wOrdinal == 9) {
            EXPECT_EQ(result.rax, 0u) << "_GetResolution of an empty slot";
        }
    }
}
#else
TEST_F(NoDevice, EachExportRemovesItsOwnArgumentBytes)
{
    // Arguments that are harmless without devices: slot 0 and 7, 24-bit
    // 640x480 at 30 fps, 15.0 fps as a double split in two words.
    double fps = 15.0;
    uint32_t fpsWords[2];
    memcpy(fpsWords, &fps, sizeof(fps));
    const uint32_t aArguments[9][5] = {
        {0}, {0}, {0}, {0}, {0, 24, 640, 480, 30}, {7, fpsWords[0], fpsWords[1]},
        {0, 1234, 0, 42}, {0}, {7},
    };
    // What each function, in the order of the ordinals, takes off the stack.
    const DWORD acbArguments[9] = {4, 0, 4, 4, 20, 12, 16, 4, 4};
    for (int i = 0; i < 9; i++) {
        const ExportEntry& entry = g_aExportTable[i];
        const void* pfn = reinterpret_cast<const void*>(m_library.ByName(entry.pszName));
        ASSERT_NE(pfn, nullptr) << entry.pszName;
        const StdcallResult result = CallStdcall(pfn, aArguments[i], acbArguments[i] / 4);
        EXPECT_EQ(result.cbRemoved, acbArguments[i]) << entry.pszName;
        if (entry.wOrdinal == 7) {
            EXPECT_EQ(result.eax & 0xFF, 0u) << "_CreateCapture answers false in AL";
        }
        if (entry.wOrdinal == 9) {
            EXPECT_EQ(result.eax, 0u) << "_GetResolution of an empty slot";
            EXPECT_EQ(result.edx, 0u) << "_GetResolution of an empty slot";
        }
    }
}
#endif

TEST_F(NoDevice, DirectoryIsEmptyAndNoCaptureOpens)
{
    EXPECT_EQ(m_library->GetCaptureCount(), 0);
    for (int32_t index : {0, 1, -1, 1023}) {
        EXPECT_EQ(m_library->GetCaptureName(index), nullptr) << index;
    }
    FrameLog log;
    for (int32_t index : {0, 1, 5}) {
        EXPECT_FALSE(Create(index, log, 7)) << index;
        EXPECT_EQ(m_library->GetResolution(index), 0) << index;
    }
    m_library->StartCapture(0);
    m_library->SetVideoResolution(0, 24, 640, 480, 30);
    m_library->SetFrameRate(0, 15.0);
    m_library->StopCapture(0);
    m_library->ClearCapture(0);
    EXPECT_EQ(m_library->GetResolution(0), 0);
    EXPECT_EQ(log.Count(), 0);
}

TEST_F(NoDevice, CarriesAVersionResource)
{
    wchar_t szPath[MAX_PATH];
    ASSERT_NE(GetModuleFileNameW(m_library.Module(), szPath, MAX_PATH), 0u);
    DWORD dwHandle = 0;
    const DWORD cbInfo = GetFileVersionInfoSizeW(szPath, &dwHandle);
    ASSERT_GT(cbInfo, 0u) << "no version resource";
    std::string info(cbInfo, '\0');
    ASSERT_TRUE(GetFileVersionInfoW(szPath, 0, cbInfo, &info[0]));
    VS_FIXEDFILEINFO* pFixed = nullptr;
    UINT cbFixed = 0;
    ASSERT_TRUE(VerQueryValueW(&info[0], L"\\", reinterpret_cast<void**>(&pFixed), &cbFixed));
    ASSERT_NE(pFixed, nullptr);
    EXPECT_EQ(pFixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(pFixed->dwFileType, DWORD(VFT_DLL));
    // The release's version, from the VERSION file.
    EXPECT_EQ(HIWORD(pFixed->dwFileVersionMS), unsigned(DSCAPTURE_VERSION_MAJOR));
    EXPECT_EQ(LOWORD(pFixed->dwFileVersionMS), unsigned(DSCAPTURE_VERSION_MINOR));
    EXPECT_EQ(HIWORD(pFixed->dwFileVersionLS), unsigned(DSCAPTURE_VERSION_PATCH));
    EXPECT_EQ(pFixed->dwProductVersionMS, pFixed->dwFileVersionMS);
}

TEST_F(NoDevice, CClientLinksThroughTheImportLibrary)
{
    DWORD dwExitCode = 0;
    ASSERT_TRUE(RunChildProcess("\"" + BesideThisExecutable("linked_client.exe") + "\"", 20000,
                                &dwExitCode));
    EXPECT_EQ(dwExitCode, 10u) << "10 + the device count, 1 for a wrong answer";
}

TEST_F(NoDevice, UnloadAndReloadStartAfresh)
{
    UnloadPromptly("FreeLibrary without devices");
    Reload();
    EXPECT_EQ(m_library->GetCaptureCount(), 0);
    EXPECT_EQ(m_library->GetCaptureName(0), nullptr);
}

// --------------------------------------------------------------- one camera

using OneCamera = LibraryTest;

TEST_F(OneCamera, NamesTheCamera)
{
    EXPECT_EQ(m_library->GetCaptureCount(), 1);
    BSTR first = m_library->GetCaptureName(0);
    BSTR second = m_library->GetCaptureName(0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second) << "every call hands over a new string";
    SysFreeString(first);
    const std::wstring name = TakeName(second);
    EXPECT_TRUE(name == kCamera1 || name == kPreviewCamera || name == kSdkSourceCamera);
    for (int32_t index : {1, -1, 1023}) {
        EXPECT_EQ(m_library->GetCaptureName(index), nullptr) << index;
    }
    EXPECT_EQ(m_library->GetCaptureCount(), 1);
}

TEST_F(OneCamera, CaptureDeliversStopsRestartsAndClears)
{
    FrameLog log;
    ASSERT_TRUE(Create(0, log, 0x5EED));
    EXPECT_EQ(m_library->GetResolution(0), 0) << "nothing requested yet";
    EXPECT_TRUE(log.StaysQuiet(kQuietFor)) << "no frame before the capture starts";

    m_library->StartCapture(0);
    ExpectFramesOf(log, 1, 0x5EED, 320, 240);

    m_library->StopCapture(0);
    EXPECT_TRUE(log.StaysQuiet(kQuietFor)) << "a frame after _StopCapture returned";

    m_library->StartCapture(0);
    ExpectFramesOf(log, 1, 0x5EED, 320, 240);

    m_library->ClearCapture(0);
    EXPECT_TRUE(log.StaysQuiet(kQuietFor)) << "a frame after _ClearCapture returned";
    EXPECT_EQ(m_library->GetResolution(0), 0);
}

DWORD WINAPI ReturnAtOnce(LPVOID)
{
    return 0;
}

TEST_F(OneCamera, ThreadsComingAndGoingChangeNothing)
{
    FrameLog log;
    ASSERT_TRUE(Create(0, log, 3));
    m_library->StartCapture(0);
    ExpectFramesOf(log, 1, 3, 320, 240);
    // Each thread's start and end reach the library's entry point.
    for (int i = 0; i < 4; i++) {
        HANDLE hThread = CreateThread(nullptr, 0, ReturnAtOnce, nullptr, 0, nullptr);
        ASSERT_NE(hThread, nullptr);
        EXPECT_EQ(WaitForSingleObject(hThread, kUnloadWithin), WAIT_OBJECT_0);
        CloseHandle(hThread);
    }
    EXPECT_EQ(m_library->GetCaptureCount(), 1);
    ExpectFramesOf(log, 1, 3, 320, 240);
}

struct OutsideCom {
    const CaptureExports* pExports;
    int32_t context;
};

// A thread that never joined COM.
DWORD WINAPI CallOutsideCom(LPVOID pParameter)
{
    const OutsideCom& call = *static_cast<OutsideCom*>(pParameter);
    call.pExports->CreateCapture(FrameLog::Callback(), call.context, 1, 0);
    call.pExports->StartCapture(0);
    return 0;
}

// What a thread outside COM gets is the platform's to say: in a process
// with a multithreaded apartment it is taken into that one implicitly.
// Whatever its start did, the capture is whole afterwards: a thread in COM
// stops, starts and clears it as usual.
TEST_F(OneCamera, AThreadOutsideComLeavesTheCaptureWhole)
{
    FrameLog log;
    ASSERT_TRUE(Create(0, log, 4));
    OutsideCom call = {&*m_library, log.Context()};
    HANDLE hThread = CreateThread(nullptr, 0, CallOutsideCom, &call, 0, nullptr);
    ASSERT_NE(hThread, nullptr);
    EXPECT_EQ(WaitForSingleObject(hThread, kUnloadWithin), WAIT_OBJECT_0);
    CloseHandle(hThread);

    m_library->StopCapture(0);
    EXPECT_TRUE(log.StaysQuiet(kQuietFor)) << "a frame after _StopCapture returned";
    m_library->StartCapture(0);
    ExpectFramesOf(log, 1, 4, 320, 240);
    m_library->ClearCapture(0);
    EXPECT_TRUE(log.StaysQuiet(kQuietFor)) << "a frame after _ClearCapture returned";
}

struct CreateOutsideCom {
    const CaptureExports* pExports;
    int32_t context;
    unsigned char created;
};

DWORD WINAPI CreateOnSlot0OutsideCom(LPVOID pParameter)
{
    CreateOutsideCom& call = *static_cast<CreateOutsideCom*>(pParameter);
    call.created = call.pExports->CreateCapture(FrameLog::Callback(), call.context, 0, 9);
    return 0;
}

// A create from a thread that never joined COM, on the slot of a running
// capture: where the platform refuses that thread a graph, the create
// answers 0 and the capture streams on; where it takes the thread into
// the process's multithreaded apartment, the create succeeds and the slot
// holds the new capture, stopped (as under Wine 8.0, measured; the native
// suite has the refusal).
TEST_F(OneCamera, ACreateOutsideComOnARunningCaptureLeavesItOrReplacesIt)
{
    FrameLog log;
    ASSERT_TRUE(Create(0, log, 4));
    m_library->StartCapture(0);
    ASSERT_TRUE(log.WaitForMore(3, kFramesWithin));
    CreateOutsideCom call = {&*m_library, log.Context(), 0xFF};
    HANDLE hThread = CreateThread(nullptr, 0, CreateOnSlot0OutsideCom, &call, 0, nullptr);
    ASSERT_NE(hThread, nullptr);
    EXPECT_EQ(WaitForSingleObject(hThread, kUnloadWithin), WAIT_OBJECT_0);
    CloseHandle(hThread);
    ASSERT_TRUE(call.created == 0 || call.created == 1) << int(call.created);
    if (call.created == 0) {
        ExpectFramesOf(log, 1, 4, 320, 240);
    } else {
        EXPECT_TRUE(log.StaysQuiet(kQuietFor)) << "the replaced capture still streams";
        m_library->StartCapture(0);
        ExpectFramesOf(log, 1, 9, 320, 240);
    }
    m_library->ClearCapture(0);
    EXPECT_TRUE(log.StaysQuiet(kQuietFor)) << "a frame after _ClearCapture returned";
}

// A running capture follows each change: a camera that takes changes while
// streaming carries it on its next frame, one that refuses them is stopped
// for the change and run again. The frames change size once, never back.
TEST_F(OneCamera, ResolutionSwitchesWhileRunning)
{
    FrameLog log;
    ASSERT_TRUE(Create(0, log, 3));
    auto setResolution = [&](int32_t width, int32_t height) {
        const LONG nChanges = log.GeometryChanges();
        m_library->SetVideoResolution(0, 24, width, height, 30);
        EXPECT_TRUE(log.WaitForGeometry(width, height, kFramesWithin));
        ExpectFramesOf(log, 1, 3, width, height);
        EXPECT_EQ(log.GeometryChanges(), nChanges + 1);
    };
    m_library->StartCapture(0);
    ExpectFramesOf(log, 1, 3, 320, 240);

    setResolution(640, 480);
    EXPECT_TRUE(log.WaitForGeometry(640, 480, kFramesWithin));
    ExpectFramesOf(log, 1, 3, 640, 480);
    EXPECT_EQ(m_library->GetResolution(0), Resolution(640, 480));

#ifdef _WIN64
    // The 64-bit result comes back whole in RAX. A 32-bit argument is the
    // low half of its register; the high half holds whatever the caller
    // left there, here slot 0 under garbage.
    const uint64_t index = 0xDEADBEEF00000000ull;
    const X64CallResult result =
        CallX64(reinterpret_cast<const void*>(m_library->GetResolution), &index, 1);
    EXPECT_EQ(result.rax, (uint64_t(480) << 32) | 640u);
    EXPECT_TRUE(result.bPreserved);
#else
    // The 64-bit result comes back in EDX:EAX.
    const uint32_t index = 0;
    const StdcallResult result =
        CallStdcall(reinterpret_cast<const void*>(m_library->GetResolution), &index, 1);
    EXPECT_EQ(result.eax, 640u);
    EXPECT_EQ(result.edx, 480u);
#endif

    setResolution(320, 240);
    EXPECT_TRUE(log.WaitForGeometry(320, 240, kFramesWithin));
    ExpectFramesOf(log, 1, 3, 320, 240);
    EXPECT_EQ(m_library->GetResolution(0), Resolution(320, 240));
}

// A size and a rate set before the first start, and a size set after a
// stop: each capture starts streaming in what was asked, through the
// platform's Smart Tee on a camera with a capture pin only.
TEST_F(OneCamera, FormatsSetWhileStoppedStream)
{
    FrameLog log;
    ASSERT_TRUE(Create(0, log, 9));
    m_library->SetVideoResolution(0, 24, 640, 480, 30);
    m_library->SetFrameRate(0, 10.0);
    m_library->StartCapture(0);
    ExpectFramesOf(log, 1, 9, 640, 480);
    ASSERT_TRUE(log.WaitForMore(2, kFramesWithin));
    const double at10 = log.MeasureInterval(4, kFramesWithin);
    EXPECT_GT(at10, 70.0);
    EXPECT_LT(at10, 150.0);

    m_library->StopCapture(0);
    m_library->SetVideoResolution(0, 24, 320, 240, 30);
    m_library->StartCapture(0);
    EXPECT_TRUE(log.WaitForGeometry(320, 240, kFramesWithin));
    ExpectFramesOf(log, 1, 9, 320, 240);
    m_library->ClearCapture(0);
    EXPECT_TRUE(log.StaysQuiet(kQuietFor)) << "a frame after _ClearCapture returned";
}

// Rates asked of the running capture, whether the camera takes them while
// streaming or the library stops it for each.
TEST_F(OneCamera, FrameRateFollowsRequests)
{
    FrameLog log;
    ASSERT_TRUE(Create(0, log, 0));
    m_library->StartCapture(0);
    ASSERT_TRUE(log.WaitForMore(2, kFramesWithin));
    const double at30 = log.MeasureInterval(10, kFramesWithin);
    EXPECT_GT(at30, 20.0);
    EXPECT_LT(at30, 60.0);

    m_library->SetFrameRate(0, 8.0);
    // The frame already scheduled may come at the old rate.
    ASSERT_TRUE(log.WaitForMore(2, kFramesWithin));
    const double at8 = log.MeasureInterval(4, kFramesWithin);
    EXPECT_GT(at8, 100.0);
    EXPECT_LT(at8, 200.0);

    m_library->SetVideoResolution(0, 24, 640, 480, 20);
    EXPECT_TRUE(log.WaitForGeometry(640, 480, kFramesWithin));
    ASSERT_TRUE(log.WaitForMore(2, kFramesWithin));
    const double at20 = log.MeasureInterval(8, kFramesWithin);
    EXPECT_GT(at20, 35.0);
    EXPECT_LT(at20, 80.0);
}

TEST_F(OneCamera, CaptureWithoutDeviceRecordsOnlyTheRequest)
{
    FrameLog log;
    ASSERT_TRUE(Create(5, log, 1));
    m_library->StartCapture(5);
    EXPECT_TRUE(log.StaysQuiet(kQuietFor));
    m_library->SetVideoResolution(5, 24, 640, 480, 30);
    EXPECT_EQ(m_library->GetResolution(5), Resolution(640, 480));
    m_library->SetFrameRate(5, 10.0);
    m_library->StopCapture(5);
    m_library->ClearCapture(5);
    EXPECT_EQ(m_library->GetResolution(5), 0);
}

TEST_F(OneCamera, SecondCreateReplacesTheFirstCapture)
{
    FrameLog first;
    FrameLog second;
    ASSERT_TRUE(Create(0, first, 1));
    m_library->StartCapture(0);
    ASSERT_TRUE(first.WaitForMore(2, kFramesWithin));

    ASSERT_TRUE(Create(0, second, 2));
    EXPECT_TRUE(first.StaysQuiet(kQuietFor)) << "the replaced capture still delivers";
    m_library->StartCapture(0);
    ExpectFramesOf(second, 1, 2, 320, 240);
}

TEST_F(OneCamera, ClearedLibraryReallyUnloadsAndReloadsAfresh)
{
    FrameLog log;
    ASSERT_TRUE(Create(0, log, 9));
    m_library->StartCapture(0);
    ASSERT_TRUE(log.WaitForMore(2, kFramesWithin));
    m_library->ClearCapture(0);
    UnloadPromptly("FreeLibrary after clearing");

    Reload();
    EXPECT_EQ(m_library->GetCaptureCount(), 1);
    EXPECT_EQ(m_library->GetResolution(0), 0) << "a reload starts with an empty table";
    FrameLog again;
    ASSERT_TRUE(Create(0, again, 10));
    m_library->StartCapture(0);
    ExpectFramesOf(again, 1, 10, 320, 240);
}

// -------------------------------------------------------------- two cameras

using TwoCameras = LibraryTest;

TEST_F(TwoCameras, NamesBothCameras)
{
    EXPECT_EQ(m_library->GetCaptureCount(), 2);
    EXPECT_EQ(TakeName(m_library->GetCaptureName(0)), kCamera1);
    EXPECT_EQ(TakeName(m_library->GetCaptureName(1)), kCamera2);
    EXPECT_EQ(m_library->GetCaptureName(2), nullptr);
}

// Two cameras of the server, without a "DevicePath" either, are told apart
// by their monikers' display names.
TEST_F(TwoCameras, AreToldApartByTheirIdentities)
{
    std::wstring aPaths[2];
    for (int32_t i = 0; i < 2; i++) {
        wchar_t* pPath = nullptr;
        ASSERT_EQ(m_library->GetDevicePath(i, &pPath), DSCAPTURE_OK);
        aPaths[i] = TakeName(pPath);
        int32_t index = -1;
        EXPECT_EQ(m_library->FindDevice(aPaths[i].c_str(), &index), DSCAPTURE_OK);
        EXPECT_EQ(index, i);
    }
    EXPECT_NE(aPaths[0], aPaths[1]);
}

TEST_F(TwoCameras, CapturesRunSideBySide)
{
    FrameLog first;
    FrameLog second;
    ASSERT_TRUE(Create(0, first, 100));
    ASSERT_TRUE(Create(1, second, 200));
    m_library->StartCapture(0);
    m_library->StartCapture(1);
    ExpectFramesOf(first, 1, 100, 320, 240);
    ExpectFramesOf(second, 2, 200, 320, 240);
    EXPECT_NE(first.Last().threadId, second.Last().threadId) << "one streaming thread each";

    // The cameras take a new format while stopped.
    m_library->StopCapture(1);
    m_library->SetVideoResolution(1, 24, 640, 480, 30);
    m_library->StartCapture(1);
    EXPECT_TRUE(second.WaitForGeometry(640, 480, kFramesWithin));
    ExpectFramesOf(first, 1, 100, 320, 240);

    m_library->StopCapture(0);
    EXPECT_TRUE(first.StaysQuiet(kQuietFor));
    ExpectFramesOf(second, 2, 200, 640, 480);

    m_library->ClearCapture(1);
    EXPECT_TRUE(second.StaysQuiet(kQuietFor));
    m_library->StartCapture(0);
    ExpectFramesOf(first, 1, 100, 320, 240);
}

// What each of two captures' callbacks asks of the other capture.
struct CrossCalls {
    const CaptureExports* pExports;
    volatile LONG nCalls[2];
    volatile LONG nWrong;
};
CrossCalls* g_pCrossCalls = nullptr;

void DSCAPTURE_CALL CallTheOther(unsigned char*, int32_t, int32_t, int32_t, int32_t deviceNumber,
                                 int32_t, int32_t)
{
    CrossCalls& calls = *g_pCrossCalls;
    const CaptureExports& library = *calls.pExports;
    const int32_t own = deviceNumber - 1;
    const int32_t other = 1 - own;
    InterlockedIncrement(&calls.nCalls[own]);
    library.StopCapture(other);
    library.ClearCapture(other);
    library.SetVideoResolution(other, 24, 640, 480, 15);
    library.SetFrameRate(own, 10.0);
    const bool bRight = library.CreateCapture(CallTheOther, 0, other, 0) == 0 &&
                        library.GetCaptureCount() == 2 &&
                        TakeName(library.GetCaptureName(other)) == (other ? kCamera2 : kCamera1) &&
                        library.GetResolution(other) == Resolution(320, 240);
    if (!bRight) {
        InterlockedIncrement(&calls.nWrong);
    }
}

// Callbacks that stop, clear and reconfigure each other's capture are
// refused; both captures go on, and the client takes both down promptly.
TEST_F(TwoCameras, CallbacksCannotTakeCapturesDown)
{
    CrossCalls calls = {&*m_library, {0, 0}, 0};
    g_pCrossCalls = &calls;
    for (int32_t index = 0; index < 2; index++) {
        ASSERT_EQ(m_library->CreateCapture(CallTheOther, 0, index, 0), 1);
        m_library->SetVideoResolution(index, 24, 320, 240, 30);
    }
    m_library->StartCapture(0);
    m_library->StartCapture(1);
    const DWORD dwStart = GetTickCount();
    while ((calls.nCalls[0] < 10 || calls.nCalls[1] < 10) &&
           GetTickCount() - dwStart < kFramesWithin) {
        Sleep(10);
    }
    EXPECT_GE(calls.nCalls[0], 10);
    EXPECT_GE(calls.nCalls[1], 10);
    {
        Watchdog watchdog("clearing captures whose callbacks call each other", kUnloadWithin);
        m_library->ClearCapture(0);
        m_library->ClearCapture(1);
    }
    EXPECT_EQ(calls.nWrong, 0);
    g_pCrossCalls = nullptr;
}

// ------------------------------------------------- unload with open captures

using OpenAtUnload = LibraryTest;

TEST_F(OpenAtUnload, RunningStoppedAndDevicelessCapturesLetGo)
{
    FrameLog running;
    FrameLog stopped;
    FrameLog deviceless;
    ASSERT_TRUE(Create(0, running, 1));
    ASSERT_TRUE(Create(1, stopped, 2));
    ASSERT_TRUE(Create(5, deviceless, 3));
    m_library->StartCapture(0);
    m_library->StartCapture(1);
    m_library->StartCapture(5);
    ASSERT_TRUE(running.WaitForMore(2, kFramesWithin));
    ASSERT_TRUE(stopped.WaitForMore(2, kFramesWithin));
    m_library->StopCapture(1);

    UnloadPromptly("FreeLibrary with open captures");
    EXPECT_TRUE(running.StaysQuiet(kQuietFor)) << "a frame after FreeLibrary returned";
    EXPECT_TRUE(stopped.StaysQuiet(0));

    // The cameras were let go: a new library opens them again.
    Reload();
    EXPECT_EQ(m_library->GetCaptureCount(), 2);
    FrameLog again;
    ASSERT_TRUE(Create(0, again, 4));
    m_library->StartCapture(0);
    ExpectFramesOf(again, 1, 4, 320, 240);
}

TEST_F(OpenAtUnload, FreeLibraryRightAfterStart)
{
    // The camera's streaming thread may not have begun when the unload
    // starts; a few rounds make that likely at least once.
    for (int round = 0; round < 5; round++) {
        FrameLog log;
        ASSERT_TRUE(Create(0, log, round));
        ASSERT_TRUE(Create(1, log, round));
        m_library->StartCapture(0);
        m_library->StartCapture(1);
        UnloadPromptly("FreeLibrary right after _StartCapture");
        EXPECT_TRUE(log.StaysQuiet(100));
        Reload();
    }
}

TEST_F(OpenAtUnload, FreeLibraryWaitsForACallbackInProgress)
{
    SlowFrameLog log(150);
    ASSERT_TRUE(m_library->CreateCapture(SlowFrameLog::Callback(), log.Context(), 0, 0) == 1);
    m_library->StartCapture(0);
    ASSERT_TRUE(log.WaitForEntry(kFramesWithin));
    UnloadPromptly("FreeLibrary during a callback");
    EXPECT_FALSE(log.IsInCallback()) << "FreeLibrary returned while a callback ran";
    EXPECT_TRUE(log.StaysQuiet(kQuietFor));
}

// ------------------------------------------------------ camera of YUY2 only

using Yuy2Camera = LibraryTest;

TEST_F(Yuy2Camera, CaptureDeliversNothingAndTakesDownCleanly)
{
    EXPECT_EQ(m_library->GetCaptureCount(), 1);
    EXPECT_EQ(TakeName(m_library->GetCaptureName(0)), kYuy2Camera);
    FrameLog log;
    ASSERT_TRUE(Create(0, log, 1)) << "the capture exists even though it cannot connect";
    m_library->StartCapture(0);
    EXPECT_TRUE(log.StaysQuiet(1500));
    m_library->SetVideoResolution(0, 24, 640, 480, 30);
    EXPECT_EQ(m_library->GetResolution(0), Resolution(640, 480));
    m_library->StopCapture(0);
    m_library->ClearCapture(0);
    UnloadPromptly("FreeLibrary after clearing the YUY2 capture");
    Reload();
    EXPECT_EQ(m_library->GetCaptureCount(), 1);
}

TEST_F(Yuy2Camera, FreeLibraryWithTheCaptureOpen)
{
    FrameLog log;
    ASSERT_TRUE(Create(0, log, 1));
    m_library->StartCapture(0);
    EXPECT_TRUE(log.StaysQuiet(kQuietFor));
    UnloadPromptly("FreeLibrary with the YUY2 capture open");
    Reload();
    ASSERT_TRUE(Create(0, log, 2));
    m_library->StartCapture(0);
    EXPECT_TRUE(log.StaysQuiet(kQuietFor));
}

} // namespace
