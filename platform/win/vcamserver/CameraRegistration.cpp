#include "CameraRegistration.h"

#include "ComClassRegistration.h"

HRESULT RegisterCamera(const CameraClass& camera, const wchar_t* pszServerPath)
{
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
    return RegisterFilterClass(*camera.pClsid, camera.pszFriendlyName, pszServerPath,
                               CLSID_VideoInputDeviceCategory, camera.pszFriendlyName, filter);
}

HRESULT UnregisterCamera(const CameraClass& camera)
{
    return UnregisterFilterClass(*camera.pClsid, CLSID_VideoInputDeviceCategory,
                                 camera.pszFriendlyName);
}
