// Constructors of the objects behind the system device enumerator.
#pragma once

#include <memory>
#include <vector>

#include "devenum/DeviceList.h"

namespace sim {

// The devices an enumerator lists: fixed when the enumerator is created and
// shared with its clones.
typedef std::shared_ptr<const std::vector<Device*>> DeviceSnapshot;

// Each answers S_OK and one reference in `*pp`, or E_OUTOFMEMORY.
HRESULT CreateDeviceEnumMoniker(DeviceSnapshot pDevices, ULONG nPosition, IEnumMoniker** pp);
HRESULT CreateDeviceMoniker(Device* pDevice, IMoniker** pp);
HRESULT CreateDevicePropertyBag(Device* pDevice, IPropertyBag** pp);

} // namespace sim
