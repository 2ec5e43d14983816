// The library as a client loads it: its entry point, its one manager and
// the device directory behind _GetCaptureCount and _GetCaptureName.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "AllocationFailure.h"
#include "HResultCheck.h"
#include "LibraryTest.h"
#include "PlatformCounters.h"
#include "simctl.h"

namespace {

// Calls the loaded library's exports against a simulated platform and checks counts, names, string
// ownership and COM apartment depth. Tests shape the simulated devices before Load, because the
// library keeps the category it saw there, then ask through m_library. Positions number every
// device, readable or not, while the count takes in only those with a name, so the two can differ.
// TakeName turns a returned BSTR into a std::wstring and frees it, which lets names be compared in
// one expression without leaking. The later tests arm failures, starve the manager of memory, or
// load and unload from differing apartments and threads.
std::wstring TakeName(wchar_t* pName)
{
    // A std::wstring cannot be built from null, so a missing name becomes a marker that
    // comparisons can test for.
    std::wstring text = pName ? std::wstring(pName, SysStringLen(pName)) : L"<null>";
    // SysFreeString does nothing on null, so the missing name needs no branch.
    SysFreeString(pName);
    return text;
}

class DirectoryTest : public LibraryTest {
protected:
    // Three devices, the first without a readable name.
    void UseNamelessFirstDevice()
    {
        // Zero leaves no default devices, so the three added below take positions 0, 1 and 2.
        SimResetPlatform(0);
        SimAddDevice(nullptr);
        SimAddDevice(L"Front Camera");
        SimAddDevice(L"Rear Camera");
    }

};

TEST_F(DirectoryTest, DefaultDevicesAreTwoSimulatedCameras)
{
    ASSERT_TRUE(m_library.Load());
    EXPECT_EQ(2, m_library.GetCaptureCount());
    for (int32_t index = 0; index < 2; index++) {
        std::wstring name = TakeName(m_library.GetCaptureName(index));
        EXPECT_NE(std::wstring::npos, name.find(L"Simulated")) << index;
    }
}

TEST_F(DirectoryTest, NoDevices)
{
    SimResetPlatform(0);
    ASSERT_TRUE(m_library.Load());
    EXPECT_EQ(0, m_library.GetCaptureCount());
    EXPECT_EQ(nullptr, m_library.GetCaptureName(0));
    // Zero is the refusal; a capture that opens answers 1.
    EXPECT_EQ(0, m_library.CreateCapture(nullptr, 0, 0, 0));
}

TEST_F(DirectoryTest, NamelessFirstDeviceIsPassedOverByTheCount)
{
    UseNamelessFirstDevice();
    ASSERT_TRUE(m_library.Load());
    // Three devices, two of them named: a loop over positions 0 and 1 alone would miss the rear
    // camera at 2.
    EXPECT_EQ(2, m_library.GetCaptureCount());
    EXPECT_EQ(L"<null>", TakeName(m_library.GetCaptureName(0)));
    EXPECT_EQ(L"Front Camera", TakeName(m_library.GetCaptureName(1)));
    EXPECT_EQ(L"Rear Camera", TakeName(m_library.GetCaptureName(2)));
}

// The listing loop of the header's comment, taken from the header itself
// by the build, finds every camera past a nameless device.
TEST_F(DirectoryTest, TheHeadersListingLoopFindsEveryCamera)
{
    UseNamelessFirstDevice();
    ASSERT_TRUE(m_library.Load());
    std::vector<std::pair<int32_t, std::wstring>> listed;
    {
        // The names the loop calls, bound to the exports loaded by name.
        const PFN_GetCaptureCount _GetCaptureCount = m_library.GetCaptureCount;
        const PFN_GetCaptureName _GetCaptureName = m_library.GetCaptureName;
        // Building the pair copies the characters, so the list outlives the BSTR the loop was
        // given.
        auto use = [&listed](int32_t index, const wchar_t* name) { listed.emplace_back(index, name); };
#include "header_listing_loop.inc"
    }
    const std::vector<std::pair<int32_t, std::wstring>> expected = {{1, L"Front Camera"},
                                                                    {2, L"Rear Camera"}};
    EXPECT_EQ(expected, listed);
    EXPECT_EQ(0, SimLiveBstrs());
}

TEST_F(DirectoryTest, PositionsOutsideTheCategoryHaveNoName)
{
    UseNamelessFirstDevice();
    ASSERT_TRUE(m_library.Load());
    // Valid positions end at 2, so 3 is the first one outside; the negative and extreme values
    // must get null as well.
    for (int32_t index : {3, 4, 1023, 1024, 100000, -1, -2, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ(nullptr, m_library.GetCaptureName(index)) << "position " << index;
    }
}

TEST_F(DirectoryTest, EveryNameIsANewStringOwnedByTheCaller)
{
    ASSERT_TRUE(m_library.Load());
    // Taken after Load, so the differences below come from the two name calls alone.
    const LONG bstrsBefore = SimLiveBstrs();
    wchar_t* pFirst = m_library.GetCaptureName(1);
    wchar_t* pSecond = m_library.GetCaptureName(1);
    ASSERT_NE(nullptr, pFirst);
    ASSERT_NE(nullptr, pSecond);
    EXPECT_NE(pFirst, pSecond);
    EXPECT_EQ(bstrsBefore + 2, SimLiveBstrs());
    // Copied before the first string is freed, to show afterwards that the second does not share
    // its storage.
    const std::wstring text(pSecond, SysStringLen(pSecond));
    SysFreeString(pFirst);
    EXPECT_EQ(text, std::wstring(pSecond, SysStringLen(pSecond)));
    SysFreeString(pSecond);
    EXPECT_EQ(bstrsBefore, SimLiveBstrs());
}

TEST_F(DirectoryTest, CountsStartAfreshAndLookupsDoNotDisturbThem)
{
    UseNamelessFirstDevice();
    ASSERT_TRUE(m_library.Load());
    EXPECT_EQ(2, m_library.GetCaptureCount());
    // A walk that went on from where the first count ended would find nothing left and answer 0.
    EXPECT_EQ(2, m_library.GetCaptureCount());
    TakeName(m_library.GetCaptureName(2));
    EXPECT_EQ(2, m_library.GetCaptureCount());
    EXPECT_EQ(L"Front Camera", TakeName(m_library.GetCaptureName(1)));
}

TEST_F(DirectoryTest, TheCategoryIsTheOneSeenAtLoad)
{
    ASSERT_TRUE(m_library.Load());
    // The new device would take position 2, yet the count stays at 2 and that position has no
    // name.
    SimAddDevice(L"Plugged In Later");
    EXPECT_EQ(2, m_library.GetCaptureCount());
    EXPECT_EQ(nullptr, m_library.GetCaptureName(2));
}

struct DeviceFailure {
    const char* operation;
    HRESULT hr;
};

// DirectoryTest already brings in the gtest base, so only the parameter interface is added;
// TestWithParam would bring in a second one.
class DeviceFailureTest : public DirectoryTest,
                          public ::testing::WithParamInterface<DeviceFailure> {};

TEST_P(DeviceFailureTest, DeviceIsPassedOverAndHasNoName)
{
    // Device 0 of the two defaults fails. The count drops to 1, but the other camera keeps
    // position 1 and does not move up to 0.
    SimDeviceFail(0, GetParam().operation, GetParam().hr);
    ASSERT_TRUE(m_library.Load());
    EXPECT_EQ(1, m_library.GetCaptureCount());
    EXPECT_EQ(nullptr, m_library.GetCaptureName(0));
    EXPECT_EQ(L"Simulated Camera 2", TakeName(m_library.GetCaptureName(1)));
    EXPECT_EQ(1, m_library.GetCaptureCount());
}

// S_FALSE passes the SUCCEEDED macro, so its row tells a test for S_OK from a test for mere
// success.
INSTANTIATE_TEST_SUITE_P(Directory, DeviceFailureTest,
                         ::testing::Values(DeviceFailure{"BindToStorage", E_FAIL},
                                           DeviceFailure{"BindToStorage", E_OUTOFMEMORY},
                                           DeviceFailure{"Read", E_FAIL},
                                           // Only S_OK counts as a name.
                                           DeviceFailure{"Read", S_FALSE}));

struct DirectoryFailure {
    const char* operation;
    HRESULT hr;
};

class EmptyDirectoryTest : public DirectoryTest,
                           public ::testing::WithParamInterface<DirectoryFailure> {};

TEST_P(EmptyDirectoryTest, DirectoryStaysEmptyForTheLibrarysLifetime)
{
    // The last two arguments are the calls let through and the calls then failed: 0 and 1 fail the
    // first call only.
    SimInjectFailure(GetParam().operation, GetParam().hr, 0, 1);
    ASSERT_TRUE(m_library.Load());
    // The single failure is spent by the first attempt, so a retry would find the two default
    // cameras. The second round shows that none is made.
    for (int round = 0; round < 2; round++) {
        EXPECT_EQ(0, m_library.GetCaptureCount());
        EXPECT_EQ(nullptr, m_library.GetCaptureName(0));
        EXPECT_EQ(0, m_library.CreateCapture(nullptr, 0, 0, 0));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Directory, EmptyDirectoryTest,
    ::testing::Values(DirectoryFailure{"CoCreateInstance(SystemDeviceEnum)", REGDB_E_CLASSNOTREG},
                      DirectoryFailure{"CreateClassEnumerator", E_OUTOFMEMORY},
                      // Success without an enumerator: an empty category.
                      DirectoryFailure{"CreateClassEnumerator", S_FALSE}));

TEST_F(DirectoryTest, AFailedFetchEndsTheWalk)
{
    ASSERT_TRUE(m_library.Load());
    // The first fetch passes and the second fails, so the count stops at 1 with two devices
    // present.
    SimInjectFailure("IEnumMoniker::Next", E_FAIL, 1, 1);
    EXPECT_EQ(1, m_library.GetCaptureCount());
    SimInjectFailure("IEnumMoniker::Next", E_FAIL, 1, 1);
    // Position 1 needs the second fetch, which fails again. With that failure spent, the next
    // count is back to 2.
    EXPECT_EQ(nullptr, m_library.GetCaptureName(1));
    EXPECT_EQ(2, m_library.GetCaptureCount());
}

TEST_F(DirectoryTest, WithoutMemoryForTheManagerEveryExportAnswersForNoManager)
{
    FailNothrowAllocations(1);
    const bool loaded = m_library.Load();
    // Switched off before the ASSERT, which would otherwise return with allocations still failing.
    FailNothrowAllocations(0);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(0, m_library.GetCaptureCount());
    EXPECT_EQ(nullptr, m_library.GetCaptureName(0));
    EXPECT_EQ(0, m_library.CreateCapture(nullptr, 0, 0, 0));
    EXPECT_EQ(0, m_library.GetResolution(0));
    // These calls return nothing to check; they only have to come back without a manager.
    m_library.StartCapture(0);
    m_library.StopCapture(0);
    m_library.ClearCapture(0);
    m_library.SetVideoResolution(0, 24, 640, 480, 30);
    m_library.SetFrameRate(0, 15.0);
    EXPECT_EQ(0, m_library.GetResolution(0));
    // This call and CopyLatestFrame give the reason as a code, where the earlier ones answer only
    // 0 or null.
    EXPECT_EQ(DSCAPTURE_NO_LIBRARY, m_library.CreateCaptureEx(0, nullptr, nullptr, 0));
    unsigned char pixel[4];
    DSCAPTURE_FRAME frame{};
    EXPECT_EQ(DSCAPTURE_NO_LIBRARY,
              m_library.CopyLatestFrame(0, DSCAPTURE_RGBA32, pixel, 0, sizeof pixel, &frame));
    // Without a manager nothing of the platform was touched.
    EXPECT_EQ(0, SimApartmentDepth(GetCurrentThreadId()));
}

TEST_F(DirectoryTest, UnloadAndReloadBuildANewManager)
{
    ASSERT_TRUE(m_library.Load());
    EXPECT_EQ(2, m_library.GetCaptureCount());
    m_library.Unload();
    // Were the module still resident, the next Load would find the old manager instead of building
    // one.
    EXPECT_FALSE(CaptureLibrary::IsResident());
    EXPECT_EQ(0, SimApartmentDepth(GetCurrentThreadId()));

    SimResetPlatform(0);
    SimAddDevice(L"Only Camera");
    ASSERT_TRUE(m_library.Load());
    EXPECT_EQ(1, m_library.GetCaptureCount());
    EXPECT_EQ(L"Only Camera", TakeName(m_library.GetCaptureName(0)));
}

TEST_F(DirectoryTest, LoadJoinsAnApartmentAndUnloadLeavesItAfterTheEnumerators)
{
    const DWORD thread = GetCurrentThreadId();
    SimClearRecord();
    ASSERT_TRUE(m_library.Load());
    EXPECT_EQ(1, SimApartmentDepth(thread));
    m_library.Unload();
    EXPECT_EQ(0, SimApartmentDepth(thread));
    const std::string record = PlatformRecord();
    // Interfaces have to be released before their apartment is left, so the enumerator's entry
    // must come first in the record.
    const size_t released = record.find("IEnumMoniker released");
    const size_t left = record.find("CoUninitialize");
    ASSERT_NE(std::string::npos, released) << record;
    ASSERT_NE(std::string::npos, left) << record;
    EXPECT_LT(released, left) << record;
}

TEST_F(DirectoryTest, AnApartmentTheClientAlreadyJoinedStaysBalanced)
{
    const DWORD thread = GetCurrentThreadId();
    ASSERT_HR(S_OK, CoInitialize(nullptr));
    ASSERT_TRUE(m_library.Load());
    // One level is the client's and one the library's: a repeated CoInitialize returns S_FALSE but
    // still needs its own CoUninitialize.
    EXPECT_EQ(2, SimApartmentDepth(thread));
    m_library.Unload();
    EXPECT_EQ(1, SimApartmentDepth(thread));
    CoUninitialize();
}

TEST_F(DirectoryTest, ALoadingThreadInAnotherKindOfApartmentIsLeftAsItWas)
{
    const DWORD thread = GetCurrentThreadId();
    ASSERT_HR(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    // CoInitialize asks for a single-threaded apartment, which this multithreaded thread refuses.
    // Nothing was joined, so Unload must not call CoUninitialize, and the depth stays 1
    // throughout.
    ASSERT_TRUE(m_library.Load());
    // The library's CoInitialize failed; the directory still opened.
    EXPECT_EQ(1, SimApartmentDepth(thread));
    EXPECT_EQ(2, m_library.GetCaptureCount());
    m_library.Unload();
    EXPECT_EQ(1, SimApartmentDepth(thread));
    CoUninitialize();
}

TEST_F(DirectoryTest, UnloadOnAnotherThreadLeavesThatThreadsApartmentAlone)
{
    const DWORD loader = GetCurrentThreadId();
    ASSERT_TRUE(m_library.Load());
    DWORD unloader = 0;
    // No real depth is negative, so a value never written by the thread would fail the check.
    LONG unloaderDepth = -99;
    std::thread([&] {
        unloader = GetCurrentThreadId();
        m_library.Unload();
        unloaderDepth = SimApartmentDepth(unloader);
    }).join();
    EXPECT_EQ(0, unloaderDepth);
    // The loading thread's apartment can only be left by that thread.
    EXPECT_EQ(1, SimApartmentDepth(loader));
    // Unload ran elsewhere, so the test itself gives back the level that Load took on this thread.
    CoUninitialize();
}

} // namespace
