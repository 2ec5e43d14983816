// HRESULT comparisons that print both codes in hex when they differ.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>

#include "simwin.h"

inline ::testing::AssertionResult HResultEquals(const char* pExpectedText, const char* pActualText,
                                                HRESULT expected, HRESULT actual)
{
    if (expected == actual) {
        return ::testing::AssertionSuccess();
    }
    char text[64];
    snprintf(text, sizeof(text), "0x%08X, expected 0x%08X", static_cast<unsigned>(actual),
             static_cast<unsigned>(expected));
    return ::testing::AssertionFailure()
           << pActualText << " answered " << text << " (" << pExpectedText << ")";
}

#define EXPECT_HR(expected, actual) EXPECT_PRED_FORMAT2(HResultEquals, expected, actual)
#define ASSERT_HR(expected, actual) ASSERT_PRED_FORMAT2(HResultEquals, expected, actual)
