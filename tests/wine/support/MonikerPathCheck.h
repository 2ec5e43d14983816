// Under Wine a camera has no "DevicePath": the library names it by its
// moniker's display name, which must find it again. Wine's own camera and
// the camera server's run the same check.
#pragma once

#include "CaptureLibrary.h"

// Checks that the first camera's path is a moniker's display name that
// _FindDevice resolves to it, and that there is no second camera.
void CheckNamedByMonikerAndFoundByIt(const CaptureLibrary& library);
