// The fixture of every scenario on the simulated platform: the platform
// reset to a known device list, the test's thread in an apartment where the
// suite drives COM objects itself, and at the end injected failures cleared
// and the platform's counters back where they started. The apartment closes
// before the counters are compared, so that its balance is checked too.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "PlatformCounters.h"

class PlatformFixture : public ::testing::Test {
protected:
    enum Devices { kNoDevices, kDefaultDevices };
    enum Apartment { kNoApartment, kApartment };

    explicit PlatformFixture(Devices devices = kNoDevices, Apartment apartment = kApartment)
        : m_devices(devices), m_apartment(apartment)
    {
    }

    void SetUp() override;
    void TearDown() override;

    // Replaces the devices with `count` cameras, named DeviceName(0)...
    static void UseDevices(int count);
    // "Camera 0", "Camera 1"...
    static std::wstring DeviceName(int index);

    PlatformCounters m_baseline{};

private:
    const Devices m_devices;
    const Apartment m_apartment;
    bool m_bInApartment = false;
};
