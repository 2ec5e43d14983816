// The machine's video input devices as the platform simulates them.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "vcam/VirtualCameraConfig.h"

namespace sim {

// One device. Records are never freed: capture filters bound from a device
// keep writing its stats for as long as they live, even after the device has
// been removed from the list.
struct Device {
    int nPosition;           // its place in the list when it was added, for the record
    int nSerial;             // unique over the process, for display names
    bool bNamed;
    std::wstring name;
    std::wstring path;       // "DevicePath"; empty for a device without one
    HRESULT hrBindToStorage; // S_OK unless a test made the operation fail
    HRESULT hrRead;
    HRESULT hrBindToObject;
    HRESULT hrStart;   // its filters' start from stopped, as a device in use answers
    HRESULT hrConnect; // its filters' pin connections
    VirtualCameraConfig config; // formats, pins, format change; no stats or hooks
    VirtualCameraStats stats;   // written by the device's capture filters
    std::atomic<bool> bUnplugged{false}; // pulled out; its filters' streams end
};

// The devices present now, in category order.
std::vector<Device*> DevicesPresent();

// Copies of a device's settings, taken under the list's lock since tests may
// change them at any time.
bool ReadDeviceName(const Device& device, std::wstring* pName);
// False for a device without a "DevicePath".
bool ReadDevicePath(const Device& device, std::wstring* pPath);
HRESULT DeviceFailure(const Device& device, const char* pOperation);
// The configuration of a new capture filter, hooks and stats included.
void GetCameraConfig(Device& device, VirtualCameraConfig* pConfig);

// Capture filters of every device, present or removed, still alive.
LONG LiveCaptureFilters();

} // namespace sim
