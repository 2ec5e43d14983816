// The camera's two pin shapes, for suites that run every case over both;
// each instantiation names its cases after the shape.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "simctl.h"

inline auto PinShapes()
{
    return ::testing::Values(int(SIM_PINS_CAPTURE_PREVIEW), int(SIM_PINS_CAPTURE_ONLY));
}

inline std::string PinShapeName(const ::testing::TestParamInfo<int>& info)
{
    return info.param == SIM_PINS_CAPTURE_ONLY ? std::string("CaptureOnly")
                                               : std::string("CaptureAndPreview");
}
