// The control interface (simctl.h) is C, for any test harness, so it
// declares its own copies of the virtual camera's format, pin layouts,
// format-change modes and statistics, and the device list passes them
// across field by field and value by value. These checks fail the build
// when a copy and the camera's own type stop agreeing: a field added,
// removed, moved or retyped on one side only, or an enum value that
// differs. A new field or value goes into both types and into a line here.
#pragma once

#include <cstddef>
#include <type_traits>

#include "simctl.h"
#include "vcam/VirtualCameraConfig.h"

namespace sim {
namespace checks {

// Converts to any member type; counts the fields of an aggregate by how
// many of it brace-initialize one.
struct AnyField {
    template <class T>
    operator T() const;
};

template <class T, class... Fields>
constexpr std::size_t CountFields(long)
{
    return sizeof...(Fields);
}

template <class T, class... Fields>
constexpr auto CountFields(int) -> decltype(T{Fields{}..., AnyField{}}, std::size_t())
{
    return CountFields<T, Fields..., AnyField>(0);
}

// Same type at the same place in both structs.
#define SIM_SAME_FIELD(SimType, CameraType, simField, cameraField)                              \
    static_assert(std::is_same<decltype(SimType::simField), decltype(CameraType::cameraField)>::value, \
                  #SimType "::" #simField " and " #CameraType "::" #cameraField " differ in type"); \
    static_assert(offsetof(SimType, simField) == offsetof(CameraType, cameraField),              \
                  #SimType "::" #simField " and " #CameraType "::" #cameraField " differ in place")

static_assert(sizeof(SimFormat) == sizeof(VirtualCameraFormat), "SimFormat differs in size");
static_assert(CountFields<SimFormat>(0) == 7 && CountFields<VirtualCameraFormat>(0) == 7,
              "SimFormat and VirtualCameraFormat: a field added or removed");
SIM_SAME_FIELD(SimFormat, VirtualCameraFormat, subtype, subtype);
SIM_SAME_FIELD(SimFormat, VirtualCameraFormat, formattype, formattype);
SIM_SAME_FIELD(SimFormat, VirtualCameraFormat, width, width);
SIM_SAME_FIELD(SimFormat, VirtualCameraFormat, height, height);
SIM_SAME_FIELD(SimFormat, VirtualCameraFormat, bitCount, bitCount);
SIM_SAME_FIELD(SimFormat, VirtualCameraFormat, avgTimePerFrame, avgTimePerFrame);
SIM_SAME_FIELD(SimFormat, VirtualCameraFormat, formatSize, formatSize);

static_assert(sizeof(SimDeviceStats) == sizeof(VirtualCameraStats), "SimDeviceStats differs in size");
static_assert(CountFields<SimDeviceStats>(0) == 12 && CountFields<VirtualCameraStats>(0) == 12,
              "SimDeviceStats and VirtualCameraStats: a field added or removed");
SIM_SAME_FIELD(SimDeviceStats, VirtualCameraStats, getFormatCalls, getFormatCalls);
SIM_SAME_FIELD(SimDeviceStats, VirtualCameraStats, setFormatCalls, setFormatCalls);
SIM_SAME_FIELD(SimDeviceStats, VirtualCameraStats, setFormatAccepted, setFormatAccepted);
SIM_SAME_FIELD(SimDeviceStats, VirtualCameraStats, currentWidth, currentWidth);
SIM_SAME_FIELD(SimDeviceStats, VirtualCameraStats, currentHeight, currentHeight);
SIM_SAME_FIELD(SimDeviceStats, VirtualCameraStats, currentAvgTimePerFrame, currentAvgTimePerFrame);
SIM_SAME_FIELD(SimDeviceStats, VirtualCameraStats, lastSetAvgTimePerFrame, lastSetAvgTimePerFrame);
SIM_SAME_FIELD(SimDeviceStats, VirtualCameraStats, framesDelivered, framesDelivered);
SIM_SAME_FIELD(SimDeviceStats, VirtualCameraStats, filtersAlive, filtersAlive);
SIM_SAME_FIELD(SimDeviceStats, VirtualCameraStats, running, running);
SIM_SAME_FIELD(SimDeviceStats, VirtualCameraStats, scheduleStart, scheduleStart);
SIM_SAME_FIELD(SimDeviceStats, VirtualCameraStats, scheduleFrame, scheduleFrame);

#undef SIM_SAME_FIELD

// The device list hands a layout and a mode over as they are.
static_assert(int(SIM_PINS_CAPTURE_PREVIEW) == int(VCAM_PINS_CAPTURE_PREVIEW) &&
                  int(SIM_PINS_CAPTURE_ONLY) == int(VCAM_PINS_CAPTURE_ONLY) &&
                  int(SIM_PINS_FORMATS_ON_SECOND) == int(VCAM_PINS_FORMATS_ON_SECOND) &&
                  int(SIM_PINS_NONE) == int(VCAM_PINS_NONE) &&
                  int(SIM_PINS_CAPTURE_PREVIEW_INDEPENDENT) ==
                      int(VCAM_PINS_CAPTURE_PREVIEW_INDEPENDENT) &&
                  int(SIM_PINS_CAPTURE_STILL) == int(VCAM_PINS_CAPTURE_STILL),
              "SimPinLayout and VirtualCameraPinLayout differ");
static_assert(int(SIM_FORMAT_DYNAMIC) == int(VCAM_FORMAT_DYNAMIC) &&
                  int(SIM_FORMAT_NOT_STOPPED) == int(VCAM_FORMAT_NOT_STOPPED),
              "SimFormatChangeMode and VirtualCameraFormatChange differ");

} // namespace checks
} // namespace sim
