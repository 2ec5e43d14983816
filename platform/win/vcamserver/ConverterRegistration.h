// Installing the YUV to RGB converter: as an in-process COM class of this
// server and as a filter of the legacy filter category with a merit, where
// the platform's intelligent connect finds it. Wine 8.0 has no converter
// from YUY2 or NV12 to RGB24 of its own (measured).
#pragma once

#include "platform.h"

// The DllInstall key that installs it beside the cameras.
extern const wchar_t kConverterKey[];

// COM must be initialized on the calling thread.
HRESULT RegisterConverter(const wchar_t* pszServerPath);
// Removing it when it is not installed is no failure.
HRESULT UnregisterConverter();
