#include "LibraryTest.h"

#include "simctl.h"

void LibraryTest::SetUp()
{
    SimResetPlatform(1);
    m_baseline = PlatformCounters::Now();
}

void LibraryTest::TearDown()
{
    m_library.Unload();
    EXPECT_FALSE(CaptureLibrary::IsResident()) << "the library stayed mapped after unload";
    SimClearFailures();
    ExpectPlatformBackTo(m_baseline);
}
