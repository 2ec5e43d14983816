// Installing a converter: as an in-process COM class of this server and
// as a filter of the legacy filter category with a merit, where the
// platform's intelligent connect finds it. Wine 8.0 has no converter from
// YUY2, NV12 or MJPG to RGB24 of its own (measured).
#pragma once

#include "ConverterClasses.h"

// COM must be initialized on the calling thread.
HRESULT RegisterConverter(const ConverterClass& converter, const wchar_t* pszServerPath);
// Removing one that is not installed is no failure.
HRESULT UnregisterConverter(const ConverterClass& converter);
