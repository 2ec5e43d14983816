/*
 * Writes and removes the two records a filter needs: its COM class in the registry and its entry
 * with the DirectShow filter mapper. Registration writes the class first and then the filter,
 * stopping at the first failure. Removal takes the filter out first, then the class, and still
 * removes the class when the mapper cannot be created. Registry status codes become HRESULTs
 * before they leave the helpers.
 */
#include "ComClassRegistration.h"

#include <cwchar>

namespace {

// "CLSID\{...}" under HKEY_CLASSES_ROOT.
void ClassKeyName(REFCLSID clsid, wchar_t (&szKey)[64])
{
    // A GUID in braces is 38 characters, so 40 holds it with its terminator; with the six of
    // "CLSID\" before it the key needs 45 of the 64.
    wchar_t szClsid[40] = {};
    StringFromGUID2(clsid, szClsid, 40);
    swprintf(szKey, 64, L"CLSID\\%ls", szClsid);
}

LONG SetStringValue(HKEY hKey, const wchar_t* pszName, const wchar_t* pszValue)
{
    // REG_SZ data is sized in bytes with the terminator counted: "Both" is 5 characters, 10 bytes.
    const DWORD cbValue = static_cast<DWORD>((wcslen(pszValue) + 1) * sizeof(wchar_t));
    return RegSetValueExW(hKey, pszName, 0, REG_SZ, reinterpret_cast<const BYTE*>(pszValue),
                          cbValue);
}

HRESULT RegisterComClass(REFCLSID clsid, const wchar_t* pszName, const wchar_t* pszServerPath)
{
    wchar_t szKey[64];
    ClassKeyName(clsid, szKey);
    HKEY hClass = nullptr;
    LONG status = RegCreateKeyExW(HKEY_CLASSES_ROOT, szKey, 0, nullptr, 0, KEY_WRITE, nullptr,
                                  &hClass, nullptr);
    if (status != ERROR_SUCCESS) {
        return HRESULT_FROM_WIN32(status);
    }
    HKEY hServer = nullptr;
    // A null value name sets the key's default value, which for the class is its display name and
    // for InprocServer32 the DLL's path.
    status = SetStringValue(hClass, nullptr, pszName);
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
    // Reached on success and failure alike, so the class key is closed once whichever step set the
    // status.
    RegCloseKey(hClass);
    return HRESULT_FROM_WIN32(status);
}

HRESULT UnregisterComClass(REFCLSID clsid)
{
    wchar_t szKey[64];
    ClassKeyName(clsid, szKey);
    const LONG status = RegDeleteTreeW(HKEY_CLASSES_ROOT, szKey);
    // A key that is already gone counts as removed, so uninstalling twice succeeds.
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
        return HRESULT_FROM_WIN32(status);
    }
    return S_OK;
}

HRESULT CreateFilterMapper(IFilterMapper2** ppMapper)
{
    *ppMapper = nullptr;
    return CoCreateInstance(CLSID_FilterMapper2, nullptr,
                            CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER, IID_IFilterMapper2,
                            reinterpret_cast<void**>(ppMapper));
}

} // namespace

HRESULT RegisterFilterClass(REFCLSID clsid, const wchar_t* pszName, const wchar_t* pszServerPath,
                            REFCLSID category, const wchar_t* pszInstance,
                            const REGFILTER2& filter)
{
    HRESULT hr = RegisterComClass(clsid, pszName, pszServerPath);
    if (FAILED(hr)) {
        return hr;
    }
    IFilterMapper2* pMapper = nullptr;
    hr = CreateFilterMapper(&pMapper);
    if (FAILED(hr)) {
        return hr;
    }
    hr = pMapper->RegisterFilter(clsid, pszName, nullptr, &category, pszInstance, &filter);
    pMapper->Release();
    return hr;
}

HRESULT UnregisterFilterClass(REFCLSID clsid, REFCLSID category, const wchar_t* pszInstance)
{
    IFilterMapper2* pMapper = nullptr;
    HRESULT hr = CreateFilterMapper(&pMapper);
    if (SUCCEEDED(hr)) {
        // Fails when the filter was not registered, which is no failure here.
        pMapper->UnregisterFilter(&category, pszInstance, clsid);
        pMapper->Release();
    }
    // The class is removed whatever became of the mapper; its failure is reported ahead of the
    // mapper's.
    const HRESULT hrClass = UnregisterComClass(clsid);
    return FAILED(hrClass) ? hrClass : hr;
}
