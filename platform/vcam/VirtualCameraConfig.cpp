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
    pConfig->nFormats = 0;
    for (const VirtualCameraFormat& format : aDefaults) {
        pConfig->aFormats[pConfig->nFormats++] = format;
    }
    pConfig->nCurrentFormat = 0;
    pConfig->nPinLayout = VCAM_PINS_CAPTURE_ONLY;
    pConfig->nFormatChange = VCAM_FORMAT_NOT_STOPPED;
    pConfig->nStreamThread = VCAM_THREAD_LEAVES_LOOP;
    pConfig->nFrameRates = VCAM_RATES_ANY;
    pConfig->nTypeListing = VCAM_TYPES_ALL;
    pConfig->bStreamConfig = true;
    pConfig->currentFormatType = GUID_NULL;
    pConfig->lCurrentFormatSize = -1;
    pConfig->pStats = nullptr;
    pConfig->hooks.pContext = nullptr;
    pConfig->hooks.pfnFault = nullptr;
    pConfig->hooks.pfnRecord = nullptr;
    pConfig->hooks.pfnThreadStart = nullptr;
    pConfig->hooks.pfnThreadEnd = nullptr;
    pConfig->hooks.pfnIsUnplugged = nullptr;
    pConfig->hooks.pfnEncodeJpeg = nullptr;
}

namespace {

// Many USB 2.0 webcams stream uncompressed YUY2 only at low rates, and only
// MJPG at 30 fps (the platform's notes on stream capabilities; the shape
// measured with such a camera: MJPG 1280x720, 640x480 and 320x240 at 30 fps,
// YUY2 1280x720 at 5 fps and 640x480 at 15 fps). Each format's frame time
// is its fastest.
void ConfigureSlowUncompressedWebcam(VirtualCameraConfig* pConfig)
{
    const VirtualCameraFormat aFormats[] = {
        {MEDIASUBTYPE_YUY2, FORMAT_VideoInfo, 640, 480, 16, 666666, -1},
        {MEDIASUBTYPE_YUY2, FORMAT_VideoInfo, 1280, 720, 16, 2000000, -1},
        {MEDIASUBTYPE_MJPG, FORMAT_VideoInfo, 320, 240, 24, 333333, -1},
        {MEDIASUBTYPE_MJPG, FORMAT_VideoInfo, 640, 480, 24, 333333, -1},
        {MEDIASUBTYPE_MJPG, FORMAT_VideoInfo, 1280, 720, 24, 333333, -1},
    };
    pConfig->nFormats = 0;
    for (const VirtualCameraFormat& format : aFormats) {
        pConfig->aFormats[pConfig->nFormats++] = format;
    }
    // Many cameras come up in an HD format.
    pConfig->nCurrentFormat = pConfig->nFormats - 1;
    pConfig->nFrameRates = VCAM_RATES_UP_TO_FORMAT;
    // The pins and format changes of the other webcams.
    pConfig->nPinLayout = VCAM_PINS_CAPTURE_STILL;
    pConfig->nFormatChange = VCAM_FORMAT_NOT_STOPPED;
}

} // namespace

void GetWebcamVirtualCameraConfig(VirtualCameraConfig* pConfig, int nWebcam)
{
    GetDefaultVirtualCameraConfig(pConfig);
    if (!pConfig) {
        return;
    }
    if (nWebcam == VCAM_WEBCAM_SLOW_UNCOMPRESSED) {
        ConfigureSlowUncompressedWebcam(pConfig);
        return;
    }
    // The USB video class ("USB Device Class Definition for Video Devices",
    // its uncompressed and MJPEG payload formats) carries uncompressed YUY2
    // and NV12 and compressed MJPG, and no camera of the class offers 24-bit
    // RGB; its cameras list several sizes, commonly from 160x120 to
    // 1920x1080 (the platform's notes on webcams).
    // Uncompressed HD runs slower: USB 2.0 high-speed isochronous transfers
    // carry at most 3 x 1024 bytes per 125 us microframe (24.6 MB/s), and
    // 1280x720 YUY2 at 30 fps would need 55 MB/s; MJPG keeps 30 fps at
    // every size. Each header gives its pixels' bit count: 24 for MJPG, the
    // depth its pictures decode to.
    struct Size {
        LONG width;
        LONG height;
        REFERENCE_TIME uncompressed;
    };
    const Size aSizes[] = {{160, 120, 333333},   {320, 240, 333333},  {640, 480, 333333},
                           {1280, 720, 1000000}, {1920, 1080, 2000000}};
    struct Subtype {
        const GUID* pSubtype;
        WORD bitCount;
        bool bCompressed;
    };
    const Subtype aSubtypes[] = {{&MEDIASUBTYPE_YUY2, 16, false},
                                 {&MEDIASUBTYPE_NV12, 12, false},
                                 {&MEDIASUBTYPE_MJPG, 24, true}};
    pConfig->nFormats = 0;
    for (const Subtype& subtype : aSubtypes) {
        if (subtype.bCompressed && nWebcam != VCAM_WEBCAM_MJPG) {
            continue;
        }
        for (const Size& size : aSizes) {
            pConfig->aFormats[pConfig->nFormats++] = VirtualCameraFormat{
                *subtype.pSubtype, FORMAT_VideoInfo, size.width,
                size.height,       subtype.bitCount, subtype.bCompressed ? 333333 : size.uncompressed,
                -1};
        }
    }
    // Many cameras come up in an HD format; one without MJPG in VGA.
    const int nSizes = static_cast<int>(sizeof(aSizes) / sizeof(aSizes[0]));
    pConfig->nCurrentFormat = nWebcam == VCAM_WEBCAM_MJPG ? 2 * nSizes + 3 : 2;
    // A capture pin and a still pin, as the platform's USB video class
    // driver exposes for a camera that takes still images ("USB Video Class
    // Driver Overview"); changes refused unless stopped, as "on most
    // filters" (IAMStreamConfig::SetFormat).
    pConfig->nPinLayout = VCAM_PINS_CAPTURE_STILL;
    pConfig->nFormatChange = VCAM_FORMAT_NOT_STOPPED;
    pConfig->nStreamThread = VCAM_THREAD_LEAVES_LOOP;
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
