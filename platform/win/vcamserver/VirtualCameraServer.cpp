// The virtual camera as an in-process COM server: class objects for the
// camera classes, the unload query, and registration of one or several
// cameras as video input devices.
//
//   regsvr32 vcamserver.dll                    camera 1
//   regsvr32 /n /i:1,2 vcamserver.dll          cameras 1 and 2
//   regsvr32 /n /i:yuy2 vcamserver.dll         a camera offering only YUY2
//   regsvr32 /n /i:preview vcamserver.dll      capture and preview pins, one format
//   regsvr32 /n /i:independent vcamserver.dll  capture and preview pins, a format each
//   regsvr32 /n /i:webcam vcamserver.dll       a webcam: YUY2 and NV12 at several sizes, no RGB
//   regsvr32 /n /i:nv12webcam vcamserver.dll   the same webcam offering NV12 alone
//   regsvr32 /n /i:webcam,converter vcamserver.dll
//                                              the same with a YUV to RGB converter
//                                              for the platform's intelligent connect
//   regsvr32 /n /i:sdk vcamserver.dll          camera 1 built as the SDK's sources are:
//                                              its stop waits for its thread's exit
//   regsvr32 /n /i:mjpgwebcam vcamserver.dll   a webcam whose fast modes are MJPG only
//   regsvr32 /n /i:mjpgwebcam,converter,mjpgdecoder vcamserver.dll
//                                              the same with the YUV to RGB converter and
//                                              an MJPG to RGB decoder for intelligent connect
//   regsvr32 /u vcamserver.dll                 removes every camera
#include <new>

#include "CameraClassFactory.h"
#include "CameraRegistration.h"
#include "ComScope.h"
#include "ConverterClassFactory.h"
#include "ConverterRegistration.h"
#include "ServerModule.h"

HMODULE g_hServerModule = nullptr;

namespace {

LONG g_lServerLocks = 0;

HRESULT RegisterKey(const wchar_t* pszKey, size_t cchKey, const wchar_t* pszServerPath)
{
    const ConverterClass* pConverter = FindConverterClassByKey(pszKey, cchKey);
    if (pConverter) {
        return RegisterConverter(*pConverter, pszServerPath);
    }
    return RegisterCamera(*FindCameraClassByKey(pszKey, cchKey), pszServerPath);
}

HRESULT RegisterKeys(const wchar_t* pszKeys)
{
    wchar_t szPath[MAX_PATH];
    const DWORD cch = GetModuleFileNameW(g_hServerModule, szPath, MAX_PATH);
    if (cch == 0 || cch >= MAX_PATH) {
        return E_FAIL;
    }
    ComScope com;
    // Keys separated by commas; an unknown key registers nothing at all.
    const wchar_t* pszKey = pszKeys;
    for (;;) {
        const wchar_t* pszEnd = wcschr(pszKey, L',');
        const size_t cchKey = pszEnd ? size_t(pszEnd - pszKey) : wcslen(pszKey);
        if (!FindCameraClassByKey(pszKey, cchKey) && !FindConverterClassByKey(pszKey, cchKey)) {
            return E_INVALIDARG;
        }
        if (!pszEnd) {
            break;
        }
        pszKey = pszEnd + 1;
    }
    for (pszKey = pszKeys;;) {
        const wchar_t* pszEnd = wcschr(pszKey, L',');
        const size_t cchKey = pszEnd ? size_t(pszEnd - pszKey) : wcslen(pszKey);
        const HRESULT hr = RegisterKey(pszKey, cchKey, szPath);
        if (FAILED(hr)) {
            return hr;
        }
        if (!pszEnd) {
            return S_OK;
        }
        pszKey = pszEnd + 1;
    }
}

HRESULT UnregisterAll()
{
    ComScope com;
    HRESULT hrResult = S_OK;
    for (int i = 0; i < g_nConverterClasses; i++) {
        const HRESULT hr = UnregisterConverter(g_aConverterClasses[i]);
        if (FAILED(hr) && SUCCEEDED(hrResult)) {
            hrResult = hr;
        }
    }
    for (int i = 0; i < g_nCameraClasses; i++) {
        const HRESULT hr = UnregisterCamera(g_aCameraClasses[i]);
        if (FAILED(hr) && SUCCEEDED(hrResult)) {
            hrResult = hr;
        }
    }
    return hrResult;
}

} // namespace

void LockServerModule()
{
    InterlockedIncrement(&g_lServerLocks);
}

void UnlockServerModule()
{
    InterlockedDecrement(&g_lServerLocks);
}

bool IsServerModuleLocked()
{
    return InterlockedCompareExchange(&g_lServerLocks, 0, 0) != 0;
}

void HoldServerModuleOnThread(void*)
{
    // Cannot fail: the address is inside this DLL, which is loaded while its
    // code runs.
    HMODULE hModule = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                       reinterpret_cast<LPCWSTR>(&g_hServerModule), &hModule);
}

void LeaveThreadReleasingServerModule(void*)
{
    FreeLibraryAndExitThread(g_hServerModule, 0);
}

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        g_hServerModule = hInstance;
        DisableThreadLibraryCalls(hInstance);
    }
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv)
{
    if (!ppv) {
        return E_POINTER;
    }
    *ppv = nullptr;
    const ConverterClass* pConverter = FindConverterClass(clsid);
    if (pConverter) {
        return CServerClassFactory::Answer(new (std::nothrow) CConverterClassFactory(pConverter),
                                           riid, ppv);
    }
    const CameraClass* pClass = FindCameraClass(clsid);
    if (!pClass) {
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    return CServerClassFactory::Answer(new (std::nothrow) CCameraClassFactory(pClass), riid, ppv);
}

// Cameras, converters, their pins and any thread still streaming count
// among the kit's live objects.
STDAPI DllCanUnloadNow()
{
    return !IsServerModuleLocked() && CBaseObject::ObjectsActive() == 0 ? S_OK : S_FALSE;
}

STDAPI DllRegisterServer()
{
    return RegisterKeys(L"1");
}

STDAPI DllUnregisterServer()
{
    return UnregisterAll();
}

// Installs the cameras (and the converters) named on the command line;
// uninstalling removes everything whatever the command line says.
extern "C" HRESULT STDAPICALLTYPE DllInstall(BOOL bInstall, LPCWSTR pszCmdLine)
{
    if (!bInstall) {
        return UnregisterAll();
    }
    return RegisterKeys(pszCmdLine && *pszCmdLine ? pszCmdLine : L"1");
}
