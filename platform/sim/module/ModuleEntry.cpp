// A module built for the simulated platform: the shared object's load and
// unload hooks hand the module's DllMain to the platform's loader, which
// calls it inside its loader lock for the attach and the detach, as the
// platform's own loader does for LoadLibrary and FreeLibrary.
#include "simctl.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

namespace {

__attribute__((constructor)) void OnLoad()
{
    SimCallEntryPoint(DllMain, DLL_PROCESS_ATTACH);
}

__attribute__((destructor)) void OnUnload()
{
    SimCallEntryPoint(DllMain, DLL_PROCESS_DETACH);
}

} // namespace
