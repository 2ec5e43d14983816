// The fixture of every scenario that drives the loaded library: the default
// devices to start with, and at the end the library unloaded for real and
// the platform back where it was.
#pragma once

#include <gtest/gtest.h>

#include "CaptureLibrary.h"
#include "PlatformCounters.h"

class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    CaptureLibrary m_library;
    PlatformCounters m_baseline{};
};
