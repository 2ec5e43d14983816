/*
 * Holds the camera's class id, its default configuration and the entry point that creates it. A
 * caller fills a configuration, from the defaults or by hand, and passes it to
 * CreateVirtualCamera, which checks the pointers and leaves construction and the query for the
 * interface to CVirtualCamera.
 */
#include "VirtualCameraConfig.h"

#include "VirtualCamera.h"

// {4FC8316D-2F5E-4A8F-A60B-FCC45B0C5C1D}
const CLSID CLSID_VirtualCamera = {
    0x4fc8316d, 0x2f5e, 0x4a8f, {0xa6, 0x0b, 0xfc, 0xc4, 0x5b, 0x0c, 0x5c, 0x1d}};

void GetDefaultVirtualCameraConfig(VirtualCameraConfig* pConfig)
{
    if (!pConfig) {
        return;
    }
    ZeroMemory(pConfig, sizeof(*pConfig));
    const REFERENCE_TIME thirtyPerSecond = 333333;
    const VirtualCameraFormat aDefaults[] = {
        {MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, 320, 240, 24, thirtyPerSecond, -1},
        {MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, 640, 480, 24, thirtyPerSecond, -1},
        {MEDIASUBTYPE_YUY2, FORMAT_VideoInfo, 320, 240, 16, thirtyPerSecond, -1},
    };
    // The count grows with each copied entry, so three defaults leave it at 3. The table may hold
    // at most VCAM_MAX_FORMATS entries, the size of the array they are copied into.
    pConfig->nFormats = 0;
    for (const VirtualCameraFormat& format : aDefaults) {
        pConfig->aFormats[pConfig->nFormats++] = format;
    }
    pConfig->nPinLayout = VCAM_PINS_CAPTURE_ONLY;
    pConfig->nFormatChange = VCAM_FORMAT_NOT_STOPPED;
    pConfig->currentFormatType = GUID_NULL;
    pConfig->lCurrentFormatSize = -1;
    pConfig->pStats = nullptr;
    pConfig->hooks.pContext = nullptr;
    pConfig->hooks.pfnFault = nullptr;
    pConfig->hooks.pfnRecord = nullptr;
    pConfig->hooks.pfnThreadStart = nullptr;
    pConfig->hooks.pfnThreadEnd = nullptr;
    pConfig->hooks.pfnIsUnplugged = nullptr;
}

HRESULT CreateVirtualCamera(const VirtualCameraConfig* pConfig, REFIID riid, void** ppv)
{
    if (!ppv) {
        return E_POINTER;
    }
    *ppv = nullptr;
    if (!pConfig) {
        return E_POINTER;
    }
    return CVirtualCamera::Create(*pConfig, riid, ppv);
}
