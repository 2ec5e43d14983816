#include "PlatformFixture.h"

#include "HResultCheck.h"
#include "simctl.h"

void PlatformFixture::SetUp()
{
    SimResetPlatform(m_devices == kDefaultDevices);
    m_baseline = PlatformCounters::Now();
    if (m_apartment == kApartment) {
        ASSERT_HR(S_OK, CoInitialize(nullptr));
        m_bInApartment = true;
    }
}

void PlatformFixture::TearDown()
{
    SimClearFailures();
    if (m_bInApartment) {
        CoUninitialize();
        m_bInApartment = false;
    }
    ExpectPlatformBackTo(m_baseline);
}

void PlatformFixture::UseDevices(int count)
{
    SimResetPlatform(0);
    for (int i = 0; i < count; i++) {
        SimAddDevice(DeviceName(i).c_str());
    }
}

std::wstring PlatformFixture::DeviceName(int index)
{
    return L"Camera " + std::to_wstring(index);
}
