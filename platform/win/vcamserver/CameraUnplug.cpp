#include "CameraUnplug.h"

namespace {

// One flag per camera class, set once and never cleared in the process's
// life, as a removed device stays gone until it is plugged in again.
volatile LONG g_alUnplugged[kMaxCameraClasses];

} // namespace

bool IsCameraUnplugged(void* pContext)
{
    const int index = CameraClassIndex(static_cast<const CameraClass*>(pContext));
    return index >= 0 && InterlockedCompareExchange(&g_alUnplugged[index], 0, 0) != 0;
}

// The camera named `pszKey` as DllInstall names it ("1", "2", ...); false
// for a name the server does not know.
extern "C" BOOL STDAPICALLTYPE VirtualCameraUnplug(LPCWSTR pszKey)
{
    if (!pszKey) {
        return FALSE;
    }
    const int index = CameraClassIndex(FindCameraClassByKey(pszKey, wcslen(pszKey)));
    if (index < 0) {
        return FALSE;
    }
    InterlockedExchange(&g_alUnplugged[index], 1);
    return TRUE;
}
