// HRESULT comparisons that print both codes in hex when they differ; a
// test may stream more after them.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>

#include "simwin.h"

#include <string>

// An HRESULT as eight hex digits, for failure messages.
inline std::string HResultText(HRESULT hr)
{
    char text[16];
    snprintf(text, sizeof(text), "0x%08X", static_cast<unsigned>(hr));
    return text;
}

inline ::testing::AssertionResult HResultEquals(const char* pExpectedText, const char* pActualText,
                                                HRESULT expected, HRESULT actual)
{
    if (expected == actual) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << pActualText << " answered " << HResultText(actual)
                                         << ", expected " << HResultText(expected) << " ("
                                         << pExpectedText << ")";
}

#define EXPECT_HR(expected, actual) EXPECT_PRED_FORMAT2(HResultEquals, expected, actual)
#define ASSERT_HR(expected, actual) ASSERT_PRED_FORMAT2(HResultEquals, expected, actual)
