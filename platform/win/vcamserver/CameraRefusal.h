// A camera that refuses to start, as one held by another program or
// refused by the system's camera privacy setting does: the server's cameras
// have neither, so a test tells the server, through the exported
// VirtualCameraRefuseStart, the code a camera's start answers.
#pragma once

#include "CameraClasses.h"

// The cameras' fault hook; `pContext` is the filter's CameraClass.
HRESULT CameraRefusal(void* pContext, const char* pOperation);
