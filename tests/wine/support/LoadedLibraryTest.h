// A case that loads the library afresh and unloads it at its end, checking
// that no earlier case left it in the process and that FreeLibrary really
// took it out.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "CaptureLibrary.h"

class LoadedLibraryTest : public ::testing::Test {
protected:
    // `captures`: the capture indices the suite may open, cleared before
    // the unload so that a failed case does not leave one running.
    explicit LoadedLibraryTest(std::vector<int32_t> captures) : m_captures(std::move(captures)) {}

    void SetUp() override
    {
        ASSERT_FALSE(CaptureLibrary::IsInProcess()) << "an earlier case left the library loaded";
        char error[256] = "";
        ASSERT_TRUE(m_library.Load(error)) << error;
    }

    void TearDown() override
    {
        if (m_library.IsLoaded()) {
            for (int32_t index : m_captures) {
                m_library->ClearCapture(index);
            }
            m_library.Unload();
        }
        EXPECT_FALSE(CaptureLibrary::IsInProcess()) << "FreeLibrary left the library loaded";
    }

    CaptureLibrary m_library;

private:
    const std::vector<int32_t> m_captures;
};
