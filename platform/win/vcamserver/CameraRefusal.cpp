#include "CameraRefusal.h"

#include <cstring>

namespace {

// One code per camera class, S_OK while its cameras start; read by every
// filter of the class in the process as it leaves stopped.
volatile LONG g_alStartRefusal[kMaxCameraClasses];

} // namespace

HRESULT CameraRefusal(void* pContext, const char* pOperation)
{
    const int index = CameraClassIndex(static_cast<const CameraClass*>(pContext));
    if (index < 0 || !pOperation || std::strcmp(pOperation, "Start streaming") != 0) {
        return S_OK;
    }
    return static_cast<HRESULT>(InterlockedCompareExchange(&g_alStartRefusal[index], 0, 0));
}

// The camera named `pszKey` as DllInstall names it ("1", "2", ...) fails
// every start with `hr` from now on, S_OK restoring it; false for a name
// the server does not know or a code that is not a failure.
extern "C" BOOL STDAPICALLTYPE VirtualCameraRefuseStart(LPCWSTR pszKey, HRESULT hr)
{
    if (!pszKey || (hr != S_OK && SUCCEEDED(hr))) {
        return FALSE;
    }
    const int index = CameraClassIndex(FindCameraClassByKey(pszKey, wcslen(pszKey)));
    if (index < 0) {
        return FALSE;
    }
    InterlockedExchange(&g_alStartRefusal[index], static_cast<LONG>(hr));
    return TRUE;
}
