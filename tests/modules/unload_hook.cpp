// A module that runs a test's function while it is being unloaded: the C
// library's dlclose holds its loader lock while it runs a module's
// finalizers, as the platform's FreeLibrary holds its own around a detach.
using UnloadHook = void (*)();

namespace {

UnloadHook g_pfnUnloadHook = nullptr;

__attribute__((destructor)) void OnUnload()
{
    if (g_pfnUnloadHook) {
        g_pfnUnloadHook();
    }
}

} // namespace

extern "C" __attribute__((visibility("default"))) void SetUnloadHook(UnloadHook pfnHook)
{
    g_pfnUnloadHook = pfnHook;
}
