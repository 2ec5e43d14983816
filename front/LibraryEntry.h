// The library's one CaptureManager, owned by the entry point.
#pragma once

#include "manager/CaptureManager.h"

// Null before attach, after detach, and when no memory was left at attach.
extern CaptureManager* g_pCaptureManager;
