// The server DLL's own state: its module handle, and the factories and
// server locks that keep it loaded besides the camera objects themselves.
#pragma once

#include "platform.h"

extern HMODULE g_hServerModule;

void LockServerModule();
void UnlockServerModule();
bool IsServerModuleLocked();

// The camera's streaming-thread hooks: the thread holds this DLL from its
// start and lets go of it as its very last act, so that the DLL is never
// unloaded under a thread still running its code.
void HoldServerModuleOnThread(void* pContext);
void LeaveThreadReleasingServerModule(void* pContext);
