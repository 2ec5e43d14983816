// An interface of the tests' own that test filters and pins answer with a
// tag, so that a test sees which object a search found.
#pragma once

#include "simdshow.h"

extern const IID IID_ITestMarker;

struct ITestMarker : public IUnknown {
    STDMETHOD_(LONG, Tag)() PURE;
};

// The tag of the marker found at `pv` (an ITestMarker*), releasing it.
LONG TakeMarkerTag(void* pv);
