// Installing a camera class: as an in-process COM class of this server and
// as a device of the video input category, where device enumerators find it.
#pragma once

#include "CameraClasses.h"

// COM must be initialized on the calling thread.
HRESULT RegisterCamera(const CameraClass& camera, const wchar_t* pszServerPath);
// Removing a camera that is not installed is no failure.
HRESULT UnregisterCamera(const CameraClass& camera);
