// Questions the graph manager and the capture graph builder ask of filters
// and pins, answered through the pins' own interfaces only.
#pragma once

#include <vector>

#include "graph/ComRef.h"
#include "simdshow.h"

namespace sim {

// Every pin of `pFilter` in the filter's order; empty when EnumPins fails.
std::vector<CComRef<IPin>> FilterPins(IBaseFilter* pFilter);

// The filter that owns `pPin`, or null.
CComRef<IBaseFilter> PinOwner(IPin* pPin);

// The pin `pPin` is connected to, or null.
CComRef<IPin> PinPeer(IPin* pPin);

bool PinHasDirection(IPin* pPin, PIN_DIRECTION direction);

// Whether the pin reports `category` through its IKsPropertySet; a pin
// without the property set belongs to no category.
bool PinHasCategory(IPin* pPin, REFGUID category);

// Whether one of the pin's offered media types has the major type `type`.
bool PinOffersMajorType(IPin* pPin, REFGUID type);

} // namespace sim
