// Reading one value of a device's property bag.
#pragma once

#include "platform.h"

// Reads the string value `pName` of the device's property bag; S_OK leaves
// a caller-owned BSTR in *pValue, anything else leaves it untouched.
HRESULT ReadDeviceProperty(IMoniker* pMoniker, LPCOLESTR pName, BSTR* pValue);
