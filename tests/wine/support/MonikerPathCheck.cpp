/*
 * Takes the path of device 0, looks it up again and expects index 0 back.
 */
#include "MonikerPathCheck.h"

#include <oleauto.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

void CheckNamedByMonikerAndFoundByIt(const CaptureLibrary& library)
{
    wchar_t* pPath = nullptr;
    ASSERT_EQ(library->GetDevicePath(0, &pPath), DSCAPTURE_OK);
    ASSERT_NE(pPath, nullptr);
    const std::wstring path(pPath, SysStringLen(pPath));
    SysFreeString(pPath);
    EXPECT_EQ(path.find(L"@device:"), 0u);
    int32_t index = -1;
    EXPECT_EQ(library->FindDevice(path.c_str(), &index), DSCAPTURE_OK);
    EXPECT_EQ(index, 0);
    // pPath still holds the freed pointer, so the null expected below shows that the failing call
    // overwrote it.
    EXPECT_EQ(library->GetDevicePath(1, &pPath), DSCAPTURE_NO_DEVICE);
    EXPECT_EQ(pPath, nullptr);
}
