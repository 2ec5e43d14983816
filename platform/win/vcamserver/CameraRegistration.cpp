/*
 * Installs a camera in two places: the COM class under HKEY_CLASSES_ROOT, which leads to the
 * server's path, and the video input category, written through the filter mapper. Registering
 * stops at the first failure. Unregistering tries both parts even when the mapper cannot be made.
 * The mapper is a COM object, so the calling thread must have COM initialised.
 */
#include "CameraRegistration.h"

#include <cwchar>

namespace {

const DWORD kInprocContext = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;

// "CLSID\{...}" under HKEY_CLASSES_ROOT.
void ClassKeyName(const CameraClass& camera, wchar_t (&szKey)[64])
{
    // A GUID in braces takes 38 characters and a terminator, 39 of the 40 here; with the six of
    // "CLSID\" the key needs 45 of its 64.
    wchar_t szClsid[40] = {};
    StringFromGUID2(*camera.pClsid, szClsid, 40);
    swprintf(szKey, 64, L"CLSID\\%ls", szClsid);
}

LONG SetStringValue(HKEY hKey, const wchar_t* pszName, const wchar_t* pszValue)
{
    // The registry counts a string in bytes with its terminator: "Both" is (4 + 1) * 2 = 10.
    const DWORD cbValue = static_cast<DWORD>((wcslen(pszValue) + 1) * sizeof(wchar_t));
    return RegSetValueExW(hKey, pszName, 0, REG_SZ, reinterpret_cast<const BYTE*>(pszValue),
                          cbValue);
}

HRESULT RegisterComClass(const CameraClass& camera, const wchar_t* pszServerPath)
{
    wchar_t szKey[64];
    ClassKeyName(camera, szKey);
    HKEY hClass = nullptr;
    LONG status = RegCreateKeyExW(HKEY_CLASSES_ROOT, szKey, 0, nullptr, 0, KEY_WRITE, nullptr,
                                  &hClass, nullptr);
    if (status != ERROR_SUCCESS) {
        return HRESULT_FROM_WIN32(status);
    }
    HKEY hServer = nullptr;
    // A null value name writes the key's default value. From here on each step runs only if status
    // is still ERROR_SUCCESS, so the first error is the one returned and hClass is closed on every
    // path.
    status = SetStringValue(hClass, nullptr, camera.pszFriendlyName);
    if (status == ERROR_SUCCESS) {
        status = RegCreateKeyExW(hClass, L"InprocServer32", 0, nullptr, 0, KEY_WRITE, nullptr,
                                 &hServer, nullptr);
    }
    if (status == ERROR_SUCCESS) {
        status = SetStringValue(hServer, nullptr, pszServerPath);
        if (status == ERROR_SUCCESS) {
            status = SetStringValue(hServer, L"ThreadingModel", L"Both");
        }
        RegCloseKey(hServer);
    }
    RegCloseKey(hClass);
    return HRESULT_FROM_WIN32(status);
}

HRESULT CreateFilterMapper(IFilterMapper2** ppMapper)
{
    *ppMapper = nullptr;
    return CoCreateInstance(CLSID_FilterMapper2, nullptr, kInprocContext, IID_IFilterMapper2,
                            reinterpret_cast<void**>(ppMapper));
}

} // namespace

HRESULT RegisterCamera(const CameraClass& camera, const wchar_t* pszServerPath)
{
    HRESULT hr = RegisterComClass(camera, pszServerPath);
    if (FAILED(hr)) {
        return hr;
    }
    IFilterMapper2* pMapper = nullptr;
    hr = CreateFilterMapper(&pMapper);
    if (FAILED(hr)) {
        return hr;
    }
    // One capture output pin of the camera's own video type; a capture
    // source is never picked by merit to render anything.
    const REGPINTYPES pinType = {&MEDIATYPE_Video, camera.pSubtype};
    REGFILTERPINS2 pin = {};
    pin.dwFlags = REG_PINFLAG_B_OUTPUT;
    pin.cInstances = 1;
    pin.nMediaTypes = 1;
    pin.lpMediaType = &pinType;
    pin.clsPinCategory = &PIN_CATEGORY_CAPTURE;
    // Version 2 makes the mapper read the cPins2 and rgPins2 members of the union.
    REGFILTER2 filter = {};
    filter.dwVersion = 2;
    filter.dwMerit = MERIT_DO_NOT_USE;
    filter.cPins2 = 1;
    filter.rgPins2 = &pin;
    hr = pMapper->RegisterFilter(*camera.pClsid, camera.pszFriendlyName, nullptr,
                                 &CLSID_VideoInputDeviceCategory, camera.pszFriendlyName, &filter);
    pMapper->Release();
    return hr;
}

HRESULT UnregisterCamera(const CameraClass& camera)
{
    IFilterMapper2* pMapper = nullptr;
    // This result is returned at the end unless deleting the key fails, so a missing mapper is
    // still reported after the class key has gone.
    HRESULT hr = CreateFilterMapper(&pMapper);
    if (SUCCEEDED(hr)) {
        // Fails when the device was not registered, which is what we want.
        pMapper->UnregisterFilter(&CLSID_VideoInputDeviceCategory, camera.pszFriendlyName,
                                  *camera.pClsid);
        pMapper->Release();
    }
    wchar_t szKey[64];
    ClassKeyName(camera, szKey);
    const LONG status = RegDeleteTreeW(HKEY_CLASSES_ROOT, szKey);
    // A key that is already absent counts as removed, so unregistering twice is no error.
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
        return HRESULT_FROM_WIN32(status);
    }
    return hr;
}
