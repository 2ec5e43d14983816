// A device's identity through the loaded library: the path of hardware,
// the display name of a device without one, and finding a device's
// position again by it, when two cameras share a name and when the list
// changes.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "AllocationFailure.h"
#include "FrameRecorder.h"
#include "LibraryTest.h"
#include "simctl.h"

namespace {

class DeviceIdentityTest : public LibraryTest {
protected:
    // The identity at `index`, or the result code as text.
    std::wstring Identity(int32_t index)
    {
        wchar_t* pPath = nullptr;
        const int32_t result = m_library.GetDevicePath(index, &pPath);
        if (result != DSCAPTURE_OK) {
            EXPECT_EQ(nullptr, pPath);
            return L"<result " + std::to_wstring(result) + L">";
        }
        std::wstring text = pPath ? std::wstring(pPath, SysStringLen(pPath)) : L"<null>";
        SysFreeString(pPath);
        return text;
    }

    int32_t Find(const std::wstring& path, int32_t* pResult = nullptr)
    {
        int32_t index = 12345;
        const int32_t result = m_library.FindDevice(path.c_str(), &index);
        if (pResult) {
            *pResult = result;
        }
        EXPECT_EQ(result == DSCAPTURE_OK, index >= 0) << result << " " << index;
        return index;
    }

    // Two cameras of one model, both "USB Camera", each in a port of its
    // own, after a virtual camera.
    void UseTwinWebcams()
    {
        SimResetPlatform(0);
        SimAddDevice(L"Virtual Camera");
        for (int i = 0; i < 2; i++) {
            SimDeviceApplyPreset(SimAddDevice(L"USB Camera"), SIM_PRESET_WEBCAM);
        }
    }
};

TEST_F(DeviceIdentityTest, TwinCamerasAreToldApartByTheirPaths)
{
    UseTwinWebcams();
    ASSERT_TRUE(m_library.Load());
    const std::wstring first = Identity(1);
    const std::wstring second = Identity(2);
    // Hardware is named by its interface path, which the platform gives as
    // "\\?\usb#...".
    EXPECT_EQ(0u, first.find(L"\\\\?\\usb#")) << first.c_str();
    EXPECT_EQ(0u, second.find(L"\\\\?\\usb#")) << second.c_str();
    EXPECT_NE(first, second);
    EXPECT_EQ(1, Find(first));
    EXPECT_EQ(2, Find(second));
    // Each call hands out a string of its own with the same text.
    EXPECT_EQ(first, Identity(1));
}

TEST_F(DeviceIdentityTest, DevicesWithoutAPathAreNamedByTheirMonikers)
{
    UseTwinWebcams();
    ASSERT_TRUE(m_library.Load());
    const std::wstring identity = Identity(0);
    EXPECT_EQ(0u, identity.find(L"@device:")) << identity.c_str();
    EXPECT_EQ(0, Find(identity));

    // Even a device whose property bag cannot be read has a moniker.
    SimDeviceFail(0, "BindToStorage", E_FAIL);
    EXPECT_EQ(identity, Identity(0));
}

TEST_F(DeviceIdentityTest, PathsAreComparedWithoutRegardToCase)
{
    UseTwinWebcams();
    ASSERT_TRUE(m_library.Load());
    std::wstring upper = Identity(2);
    for (wchar_t& c : upper) {
        if (c >= L'a' && c <= L'z') {
            c = static_cast<wchar_t>(c - L'a' + L'A');
        }
    }
    EXPECT_EQ(2, Find(upper));
}

TEST_F(DeviceIdentityTest, ACameraIsFoundAtItsNewPositionAfterTheListChanged)
{
    UseTwinWebcams();
    ASSERT_TRUE(m_library.Load());
    const std::wstring second = Identity(2);
    const std::wstring first = Identity(1);
    // The library reads the device list it was loaded with, the category's
    // enumerator of that moment; loaded again, it has the new one.
    m_library.Unload();
    SimUnplugDevice(1);
    ASSERT_TRUE(m_library.Load());
    EXPECT_EQ(1, Find(second));
    int32_t result = DSCAPTURE_OK;
    EXPECT_EQ(-1, Find(first, &result));
    EXPECT_EQ(DSCAPTURE_NO_DEVICE, result);
}

TEST_F(DeviceIdentityTest, BadArgumentsGetTheirResults)
{
    UseTwinWebcams();
    ASSERT_TRUE(m_library.Load());
    EXPECT_EQ(L"<result " + std::to_wstring(DSCAPTURE_BAD_INDEX) + L">", Identity(-1));
    EXPECT_EQ(L"<result " + std::to_wstring(DSCAPTURE_BAD_INDEX) + L">", Identity(DSCAPTURE_SLOTS));
    EXPECT_EQ(L"<result " + std::to_wstring(DSCAPTURE_NO_DEVICE) + L">", Identity(3));
    EXPECT_EQ(DSCAPTURE_BAD_ARGUMENT, m_library.GetDevicePath(0, nullptr));

    int32_t index = 7;
    EXPECT_EQ(DSCAPTURE_BAD_ARGUMENT, m_library.FindDevice(nullptr, &index));
    EXPECT_EQ(-1, index);
    EXPECT_EQ(DSCAPTURE_BAD_ARGUMENT, m_library.FindDevice(L"x", nullptr));
    int32_t result = DSCAPTURE_OK;
    EXPECT_EQ(-1, Find(L"", &result));
    EXPECT_EQ(DSCAPTURE_NO_DEVICE, result);
    // A prefix of a path is not the path.
    EXPECT_EQ(-1, Find(Identity(1).substr(0, 10), &result));
    EXPECT_EQ(DSCAPTURE_NO_DEVICE, result);
}

TEST_F(DeviceIdentityTest, AMachineWithoutDevicesHasNoIdentities)
{
    SimResetPlatform(0);
    ASSERT_TRUE(m_library.Load());
    EXPECT_EQ(L"<result " + std::to_wstring(DSCAPTURE_NO_DEVICE) + L">", Identity(0));
    int32_t result = DSCAPTURE_OK;
    EXPECT_EQ(-1, Find(L"@device:sim:camera0", &result));
    EXPECT_EQ(DSCAPTURE_NO_DEVICE, result);
}

// Both read the device list alone, which a callback may.
TEST_F(DeviceIdentityTest, WorksFromInsideACallback)
{
    UseTwinWebcams();
    SimSetConverterProfile(SIM_CONVERTERS_WINDOWS);
    ASSERT_TRUE(m_library.Load());
    const std::wstring expected = Identity(2);
    std::atomic<int> found{0};
    std::atomic<int> failures{0};
    FrameRecorder recorder;
    recorder.onCall = [&](const FrameCall&) {
        wchar_t* pPath = nullptr;
        int32_t index = -1;
        if (m_library.GetDevicePath(2, &pPath) == DSCAPTURE_OK && pPath == expected &&
            m_library.FindDevice(pPath, &index) == DSCAPTURE_OK && index == 2) {
            found++;
        } else {
            failures++;
        }
        SysFreeString(pPath);
    };
    ASSERT_EQ(1, m_library.CreateCapture(FrameRecorder::Callback, recorder.Context(), 2, 0));
    m_library.StartCapture(2);
    EXPECT_TRUE(recorder.WaitForCalls(2));
    m_library.ClearCapture(2);
    EXPECT_GE(found.load(), 2);
    EXPECT_EQ(0, failures.load());
}

// The identity and mode calls without the library's state: each answers
// for it and writes nothing.
TEST_F(DeviceIdentityTest, WithoutMemoryForTheManagerEachAnswersNoLibrary)
{
    FailNothrowAllocations(1);
    const bool loaded = m_library.Load();
    FailNothrowAllocations(0);
    ASSERT_TRUE(loaded);
    wchar_t* pPath = nullptr;
    int32_t value = 7;
    DSCAPTURE_MODE mode = {};
    EXPECT_EQ(DSCAPTURE_NO_LIBRARY, m_library.GetDevicePath(0, &pPath));
    EXPECT_EQ(nullptr, pPath);
    EXPECT_EQ(DSCAPTURE_NO_LIBRARY, m_library.FindDevice(L"x", &value));
    EXPECT_EQ(DSCAPTURE_NO_LIBRARY, m_library.GetModeCount(0, &value));
    EXPECT_EQ(DSCAPTURE_NO_LIBRARY, m_library.GetModes(0, &mode, 1, &value));
    EXPECT_EQ(7, value);
}

} // namespace
