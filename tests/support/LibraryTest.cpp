/*
 * Unloads the library and checks it is gone before platform teardown.
 */
#include "LibraryTest.h"

void LibraryTest::TearDown()
{
    m_library.Unload();
    EXPECT_FALSE(CaptureLibrary::IsResident()) << "the library stayed mapped after unload";
    PlatformFixture::TearDown();
}
