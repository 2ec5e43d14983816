// The server DLL's own state: its module handle, and the factories and
// server locks that keep it loaded besides the camera objects themselves.
#pragma once

#include "platform.h"

extern HMODULE g_hServerModule;

void LockServerModule();
void UnlockServerModule();
bool IsServerModuleLocked();
