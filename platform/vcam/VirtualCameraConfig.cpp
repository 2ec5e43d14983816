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
    pConfig->nFrameTimes = VCAM_FRAME_TIMES_TOLD;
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
    GetVirtualCameraControls(&pConfig->controls, VCAM_CONTROLS_WEBCAM);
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

namespace {

struct ControlEntry {
    int nInterface;
    LONG lProperty;
    VirtualCameraControl control;
};

const LONG kAuto = VideoProcAmp_Flags_Auto;
const LONG kManual = VideoProcAmp_Flags_Manual;

// The units of the platform's documentation ("VideoProcAmpProperty
// enumeration", "CameraControlProperty enumeration"): brightness -10,000 to
// 10,000, contrast and saturation a gain factor times 100 (0 to 10,000),
// hue in hundredths of a degree, gamma times 100 (1 to 500), colour enable
// and backlight compensation off or on; pan and tilt in degrees, zoom in
// millimetres (10 to 600), exposure in log2 seconds, focus in millimetres.
const ControlEntry kStudio[] = {
    {VCAM_VIDEO_PROC_AMP, VideoProcAmp_Brightness, {true, -10000, 10000, 100, 0, kManual}},
    {VCAM_VIDEO_PROC_AMP, VideoProcAmp_Contrast, {true, 0, 10000, 100, 5000, kManual}},
    {VCAM_VIDEO_PROC_AMP, VideoProcAmp_Hue, {true, -18000, 18000, 100, 0, kManual}},
    {VCAM_VIDEO_PROC_AMP, VideoProcAmp_Saturation, {true, 0, 10000, 100, 5000, kManual}},
    {VCAM_VIDEO_PROC_AMP, VideoProcAmp_Gamma, {true, 1, 500, 1, 100, kManual}},
    {VCAM_VIDEO_PROC_AMP, VideoProcAmp_ColorEnable, {true, 0, 1, 1, 1, kManual}},
    {VCAM_CAMERA_CONTROL, CameraControl_Pan, {true, -180, 180, 1, 0, kManual}},
    {VCAM_CAMERA_CONTROL, CameraControl_Tilt, {true, -90, 90, 1, 0, kManual}},
    {VCAM_CAMERA_CONTROL, CameraControl_Zoom, {true, 10, 600, 1, 10, kManual}},
    {VCAM_CAMERA_CONTROL, CameraControl_Exposure, {true, -13, 0, 1, -5, kAuto | kManual}},
    {VCAM_CAMERA_CONTROL, CameraControl_Focus, {true, 0, 500, 1, 250, kAuto | kManual}},
};

// The USB video class driver hands its cameras' own ranges on ("USB Device
// Class Definition for Video Devices": processing unit and camera terminal
// controls), so webcams report small device scales: brightness -64 to 64,
// white balance in kelvin, a 10-bit focus; exposure is converted to log2
// seconds. White balance, exposure and focus can also run automatically,
// and backlight compensation has three levels on many cameras.
const ControlEntry kWebcam[] = {
    {VCAM_VIDEO_PROC_AMP, VideoProcAmp_Brightness, {true, -64, 64, 1, 0, kManual}},
    {VCAM_VIDEO_PROC_AMP, VideoProcAmp_Contrast, {true, 0, 95, 1, 32, kManual}},
    {VCAM_VIDEO_PROC_AMP, VideoProcAmp_Hue, {true, -2000, 2000, 1, 0, kManual}},
    {VCAM_VIDEO_PROC_AMP, VideoProcAmp_Saturation, {true, 0, 100, 1, 64, kManual}},
    {VCAM_VIDEO_PROC_AMP, VideoProcAmp_Sharpness, {true, 0, 7, 1, 3, kManual}},
    {VCAM_VIDEO_PROC_AMP, VideoProcAmp_Gamma, {true, 100, 300, 1, 100, kManual}},
    {VCAM_VIDEO_PROC_AMP, VideoProcAmp_WhiteBalance, {true, 2800, 6500, 10, 4600, kAuto | kManual}},
    {VCAM_VIDEO_PROC_AMP, VideoProcAmp_BacklightCompensation, {true, 0, 2, 1, 1, kManual}},
    {VCAM_VIDEO_PROC_AMP, VideoProcAmp_Gain, {true, 0, 100, 1, 0, kManual}},
    {VCAM_CAMERA_CONTROL, CameraControl_Exposure, {true, -13, -1, 1, -6, kAuto | kManual}},
    {VCAM_CAMERA_CONTROL, CameraControl_Focus, {true, 0, 1023, 1, 68, kAuto | kManual}},
};

// Picture settings alone, on the 0 to 255 scale common to V4L2 devices, and
// no IAMCameraControl: the shape of the platform's own capture filter under
// Wine, which maps IAMVideoProcAmp to the device's V4L2 controls (observed,
// Wine 8.0).
const ControlEntry kPictureOnly[] = {
    {VCAM_VIDEO_PROC_AMP, VideoProcAmp_Brightness, {true, 0, 255, 1, 128, kManual}},
    {VCAM_VIDEO_PROC_AMP, VideoProcAmp_Contrast, {true, 0, 255, 1, 128, kManual}},
    {VCAM_VIDEO_PROC_AMP, VideoProcAmp_Saturation, {true, 0, 255, 1, 128, kManual}},
    {VCAM_VIDEO_PROC_AMP, VideoProcAmp_Hue, {true, -180, 180, 1, 0, kManual}},
};

template <size_t N>
void ApplyControls(VirtualCameraControls* pControls, const ControlEntry (&aEntries)[N])
{
    for (const ControlEntry& entry : aEntries) {
        pControls->abPresent[entry.nInterface] = true;
        pControls->aaControls[entry.nInterface][entry.lProperty] = entry.control;
    }
}

} // namespace

void GetVirtualCameraControls(VirtualCameraControls* pControls, int nSet)
{
    if (!pControls) {
        return;
    }
    *pControls = VirtualCameraControls{};
    switch (nSet) {
    case VCAM_CONTROLS_STUDIO:
        ApplyControls(pControls, kStudio);
        break;
    case VCAM_CONTROLS_WEBCAM:
        ApplyControls(pControls, kWebcam);
        break;
    case VCAM_CONTROLS_PICTURE_ONLY:
        ApplyControls(pControls, kPictureOnly);
        break;
    default:
        break;
    }
}
