// The control interface (simctl.h) is C, for any test harness, so it
// declares its own copies of the virtual camera's format, pin layouts,
// format-change modes, streaming thread models and statistics, and the
// device list passes them across field by field and value by value. These
// checks fail the build when a copy and the camera's own type stop
// agreeing: a field added, removed, moved or retyped on one side only, or
// an enum value that differs. A new field goes into both types and into
// the field list below, from which the device list copies; a new value
// into both enums and a line here.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

#include "simctl.h"
#include "vcam/VirtualCameraConfig.h"

namespace sim {
namespace checks {

// Converts to any member type; counts the fields of an aggregate as the
// most of it that brace-initialize one, trying from more than any of
// these structs has downwards, so that no trial leaves a field out.
struct AnyField {
    template <class T>
    operator T() const;
};

template <class T, std::size_t... I>
constexpr auto Initializes(std::index_sequence<I...>) -> decltype(T{(void(I), AnyField{})...}, true)
{
    return true;
}

template <class T>
constexpr bool Initializes(...)
{
    return false;
}

template <class T, std::size_t N = 32>
constexpr std::size_t CountFields()
{
    if constexpr (N == 0 || Initializes<T>(std::make_index_sequence<N>())) {
        return N;
    } else {
        return CountFields<T, N - 1>();
    }
}

// The fields the device list copies, under the same name on both sides:
// X(a, b, field) for each.
#define SIM_FORMAT_FIELDS(X, a, b)                                                               \
    X(a, b, subtype) X(a, b, formattype) X(a, b, width) X(a, b, height) X(a, b, bitCount)         \
    X(a, b, avgTimePerFrame) X(a, b, formatSize)
#define SIM_DEVICE_STATS_FIELDS(X, a, b)                                                         \
    X(a, b, getFormatCalls) X(a, b, setFormatCalls) X(a, b, setFormatAccepted)                   \
    X(a, b, currentWidth) X(a, b, currentHeight) X(a, b, currentAvgTimePerFrame)                 \
    X(a, b, lastSetAvgTimePerFrame) X(a, b, framesDelivered) X(a, b, filtersAlive)               \
    X(a, b, running) X(a, b, scheduleStart) X(a, b, scheduleFrame)

#define SIM_ONE_FIELD(SimType, CameraType, field) +1
// Same type at the same place in both structs.
#define SIM_SAME_FIELD(SimType, CameraType, field)                                               \
    static_assert(std::is_same<decltype(SimType::field), decltype(CameraType::field)>::value,     \
                  #SimType " and " #CameraType " differ in the type of " #field);               \
    static_assert(offsetof(SimType, field) == offsetof(CameraType, field),                       \
                  #SimType " and " #CameraType " differ in the place of " #field);
// The same size, no field that the list lacks on either side, and every
// listed field the same.
#define SIM_SAME_STRUCT(SimType, CameraType, FIELDS)                                             \
    static_assert(sizeof(SimType) == sizeof(CameraType), #SimType " differs in size");           \
    static_assert(CountFields<SimType>() == 0 FIELDS(SIM_ONE_FIELD, SimType, CameraType) &&     \
                      CountFields<CameraType>() == 0 FIELDS(SIM_ONE_FIELD, SimType, CameraType), \
                  #SimType " or " #CameraType " has a field that " #FIELDS " lacks");           \
    FIELDS(SIM_SAME_FIELD, SimType, CameraType)

SIM_SAME_STRUCT(SimFormat, VirtualCameraFormat, SIM_FORMAT_FIELDS)
SIM_SAME_STRUCT(SimDeviceStats, VirtualCameraStats, SIM_DEVICE_STATS_FIELDS)

#undef SIM_SAME_STRUCT
#undef SIM_SAME_FIELD
#undef SIM_ONE_FIELD

// The device list hands a layout, a mode and a thread model over as they
// are.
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
static_assert(int(SIM_THREAD_LEAVES_LOOP) == int(VCAM_THREAD_LEAVES_LOOP) &&
                  int(SIM_THREAD_JOINED) == int(VCAM_THREAD_JOINED),
              "SimStreamingThread and VirtualCameraStreamThread differ");
static_assert(int(SIM_TYPES_ALL) == int(VCAM_TYPES_ALL) &&
                  int(SIM_TYPES_CURRENT_ONLY) == int(VCAM_TYPES_CURRENT_ONLY),
              "SimTypeListing and VirtualCameraTypeListing differ");
static_assert(int(SIM_FRAME_TIMES_TOLD) == int(VCAM_FRAME_TIMES_TOLD) &&
                  int(SIM_FRAME_TIMES_UNTIMED) == int(VCAM_FRAME_TIMES_UNTIMED),
              "SimFrameTimes and VirtualCameraFrameTimes differ");
static_assert(int(SIM_RATES_ANY) == int(VCAM_RATES_ANY) &&
                  int(SIM_RATES_UP_TO_FORMAT) == int(VCAM_RATES_UP_TO_FORMAT),
              "SimFrameRates and VirtualCameraFrameRates differ");

static_assert(int(SIM_CONTROLS_NONE) == int(VCAM_CONTROLS_NONE) &&
                  int(SIM_CONTROLS_STUDIO) == int(VCAM_CONTROLS_STUDIO) &&
                  int(SIM_CONTROLS_WEBCAM) == int(VCAM_CONTROLS_WEBCAM) &&
                  int(SIM_CONTROLS_PICTURE_ONLY) == int(VCAM_CONTROLS_PICTURE_ONLY),
              "SimControlSet and VirtualCameraControlSet differ");
static_assert(int(SIM_VIDEO_PROC_AMP) == int(VCAM_VIDEO_PROC_AMP) &&
                  int(SIM_CAMERA_CONTROL) == int(VCAM_CAMERA_CONTROL),
              "SimControlInterface and VirtualCameraControlInterface differ");

} // namespace checks
} // namespace sim
