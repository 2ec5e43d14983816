// The fixture of every scenario that drives the loaded library: the default
// devices to start with, and at the end the library unloaded for real and
// the platform back where it was. The test's thread stays outside COM, as
// a client's may.
#pragma once

#include "CaptureLibrary.h"
#include "PlatformFixture.h"

class LibraryTest : public PlatformFixture {
protected:
    LibraryTest() : PlatformFixture(kDefaultDevices, kNoApartment) {}

    void TearDown() override;

    CaptureLibrary m_library;
};
