// Pulling a camera out while it streams: the server's cameras have no
// hardware to lose, so a test tells the server, through the exported
// VirtualCameraUnplug, that one of them is gone. From then on every filter
// of that camera in the process ends its stream as a removed device does.
#pragma once

#include "CameraClasses.h"

// The streaming threads' hook; `pContext` is the filter's CameraClass.
bool IsCameraUnplugged(void* pContext);
