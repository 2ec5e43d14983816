#include "CameraRegistration.h"

#include "ComClassRegistration.h"

HRESULT RegisterCamera(const CameraClass& camera, const wchar_t* pszServerPath)
{
    HRESULT hr = RegisterComClass(*camera.pClsid, camera.pszFriendlyName, pszServerPath);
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
    HRESULT hr = CreateFilterMapper(&pMapper);
    if (SUCCEEDED(hr)) {
        // Fails when the device was not registered, which is what we want.
        pMapper->UnregisterFilter(&CLSID_VideoInputDeviceCategory, camera.pszFriendlyName,
                                  *camera.pClsid);
        pMapper->Release();
    }
    const HRESULT hrClass = UnregisterComClass(*camera.pClsid);
    return FAILED(hrClass) ? hrClass : hr;
}
