#include "CameraClasses.h"

#include "ClassTable.h"
#include "JpegEncoder.h"

namespace {

// {2E7B4D76-DB86-4025-B081-7CAC41C707D1}
const CLSID CLSID_SimulatedCamera1 = {
    0x2e7b4d76, 0xdb86, 0x4025, {0xb0, 0x81, 0x7c, 0xac, 0x41, 0xc7, 0x07, 0xd1}};
// {4334E78D-4A96-401B-8CB7-BE083AECA419}
const CLSID CLSID_SimulatedCamera2 = {
    0x4334e78d, 0x4a96, 0x401b, {0x8c, 0xb7, 0xbe, 0x08, 0x3a, 0xec, 0xa4, 0x19}};
// {904AFF72-2F8C-44B7-AF43-AEBF5D3298A4}
const CLSID CLSID_SimulatedYuy2Camera = {
    0x904aff72, 0x2f8c, 0x44b7, {0xaf, 0x43, 0xae, 0xbf, 0x5d, 0x32, 0x98, 0xa4}};
// {6B1F9E3A-52C4-4D8B-9A0E-3C7D5E21F4B6}
const CLSID CLSID_SimulatedPreviewCamera = {
    0x6b1f9e3a, 0x52c4, 0x4d8b, {0x9a, 0x0e, 0x3c, 0x7d, 0x5e, 0x21, 0xf4, 0xb6}};
// {2FCFB4F9-5552-44FD-B9EC-A6138D9E5A9E}
const CLSID CLSID_SimulatedIndependentCamera = {
    0x2fcfb4f9, 0x5552, 0x44fd, {0xb9, 0xec, 0xa6, 0x13, 0x8d, 0x9e, 0x5a, 0x9e}};

// {7D3C2A91-64E8-4F0B-B5A2-9E1F8C4D6B37}
const CLSID CLSID_SimulatedWebcam = {
    0x7d3c2a91, 0x64e8, 0x4f0b, {0xb5, 0xa2, 0x9e, 0x1f, 0x8c, 0x4d, 0x6b, 0x37}};
// {4A5D7B1F-8573-410F-A4FA-3DDE80839171}
const CLSID CLSID_SimulatedSdkSourceCamera = {
    0x4a5d7b1f, 0x8573, 0x410f, {0xa4, 0xfa, 0x3d, 0xde, 0x80, 0x83, 0x91, 0x71}};

// The default camera with both property interfaces, in the platform's
// documented units; the second default camera keeps neither.
void ConfigureWithControls(VirtualCameraConfig* pConfig)
{
    GetDefaultVirtualCameraConfig(pConfig);
    GetVirtualCameraControls(&pConfig->controls, VCAM_CONTROLS_STUDIO);
}

// A camera that offers nothing but YUY2: the default camera's YUY2 formats
// alone. Without a converter to RGB (as under Wine) it cannot reach a sink
// that takes only RGB.
void ConfigureYuy2Only(VirtualCameraConfig* pConfig)
{
    GetDefaultVirtualCameraConfig(pConfig);
    int nKept = 0;
    for (int i = 0; i < pConfig->nFormats; i++) {
        if (pConfig->aFormats[i].subtype == MEDIASUBTYPE_YUY2) {
            pConfig->aFormats[nKept++] = pConfig->aFormats[i];
        }
    }
    pConfig->nFormats = nKept;
}

// A camera with a preview pin beside its capture pin, sharing its format,
// that takes format changes while streaming on the next sample, as some
// devices do, with picture settings alone.
void ConfigurePreviewDynamic(VirtualCameraConfig* pConfig)
{
    GetDefaultVirtualCameraConfig(pConfig);
    pConfig->nPinLayout = VCAM_PINS_CAPTURE_PREVIEW;
    pConfig->nFormatChange = VCAM_FORMAT_DYNAMIC;
    GetVirtualCameraControls(&pConfig->controls, VCAM_CONTROLS_PICTURE_ONLY);
}

// The same, but the preview pin keeps a format of its own: what the capture
// pin is told leaves the preview stream as it was.
void ConfigureIndependentPreview(VirtualCameraConfig* pConfig)
{
    ConfigurePreviewDynamic(pConfig);
    pConfig->nPinLayout = VCAM_PINS_CAPTURE_PREVIEW_INDEPENDENT;
}

// A camera shaped like a USB video class webcam without MJPG: YUY2 and
// NV12 at five sizes from 160x120 to 1920x1080, no RGB, coming up in
// 640x480 YUY2, format changes refused unless stopped
// (GetWebcamVirtualCameraConfig). One capture pin, without the still pin
// of the simulation's webcam.
void ConfigureWebcam(VirtualCameraConfig* pConfig)
{
    GetWebcamVirtualCameraConfig(pConfig, VCAM_WEBCAM_UNCOMPRESSED);
    pConfig->nPinLayout = VCAM_PINS_CAPTURE_ONLY;
}

// {A41E6C58-3B97-4D2A-8F05-6C1B9E7D2A43}
const CLSID CLSID_SimulatedNv12Webcam = {
    0xa41e6c58, 0x3b97, 0x4d2a, {0x8f, 0x05, 0x6c, 0x1b, 0x9e, 0x7d, 0x2a, 0x43}};

// The same webcam offering its NV12 formats alone, coming up in 640x480
// NV12, so that NV12 is what reaches a converter.
void ConfigureNv12Webcam(VirtualCameraConfig* pConfig)
{
    ConfigureWebcam(pConfig);
    int nKept = 0;
    for (int i = 0; i < pConfig->nFormats; i++) {
        if (pConfig->aFormats[i].subtype != MEDIASUBTYPE_NV12) {
            continue;
        }
        if (pConfig->aFormats[i].width == 640 && pConfig->aFormats[i].height == 480) {
            pConfig->nCurrentFormat = nKept;
        }
        pConfig->aFormats[nKept++] = pConfig->aFormats[i];
    }
    pConfig->nFormats = nKept;
}

// {3C8E5B12-7F4A-4E69-B2D7-5A9C1E3F8D64}
const CLSID CLSID_SimulatedMjpgWebcam = {
    0x3c8e5b12, 0x7f4a, 0x4e69, {0xb2, 0xd7, 0x5a, 0x9c, 0x1e, 0x3f, 0x8d, 0x64}};

// A webcam whose fast modes are MJPG only, its YUY2 modes held back
// (VCAM_WEBCAM_SLOW_UNCOMPRESSED), on one capture pin like the others, and
// reaching 1920x1080 as the other webcams do, there in MJPG at up to 30
// fps as USB 2.0 cameras stream full HD. Its MJPG frames are the test
// pattern compressed by the platform's imaging component.
void ConfigureMjpgWebcam(VirtualCameraConfig* pConfig)
{
    GetWebcamVirtualCameraConfig(pConfig, VCAM_WEBCAM_SLOW_UNCOMPRESSED);
    pConfig->aFormats[pConfig->nFormats++] =
        VirtualCameraFormat{MEDIASUBTYPE_MJPG, FORMAT_VideoInfo, 1920, 1080, 24, 333333, -1};
    pConfig->nPinLayout = VCAM_PINS_CAPTURE_ONLY;
    pConfig->hooks.pfnEncodeJpeg = EncodeJpeg;
}

// The default camera built as sources on the SDK's source base are: its
// stop ends the streaming thread and waits on the thread's handle for its
// exit. Stopped inside a module's detach, where a thread's exit waits for
// the loader lock, such a camera never returns.
void ConfigureSdkSource(VirtualCameraConfig* pConfig)
{
    GetDefaultVirtualCameraConfig(pConfig);
    pConfig->nStreamThread = VCAM_THREAD_JOINED;
}

} // namespace

const CameraClass g_aCameraClasses[] = {
    {&CLSID_SimulatedCamera1, L"1", L"Simulated Virtual Camera 1", &MEDIASUBTYPE_RGB24,
     ConfigureWithControls},
    {&CLSID_SimulatedCamera2, L"2", L"Simulated Virtual Camera 2", &MEDIASUBTYPE_RGB24,
     GetDefaultVirtualCameraConfig},
    {&CLSID_SimulatedYuy2Camera, L"yuy2", L"Simulated YUY2 Camera", &MEDIASUBTYPE_YUY2,
     ConfigureYuy2Only},
    {&CLSID_SimulatedPreviewCamera, L"preview", L"Simulated Preview Camera", &MEDIASUBTYPE_RGB24,
     ConfigurePreviewDynamic},
    {&CLSID_SimulatedIndependentCamera, L"independent", L"Simulated Independent Preview Camera",
     &MEDIASUBTYPE_RGB24, ConfigureIndependentPreview},
    {&CLSID_SimulatedWebcam, L"webcam", L"Simulated Webcam", &MEDIASUBTYPE_YUY2, ConfigureWebcam},
    {&CLSID_SimulatedNv12Webcam, L"nv12webcam", L"Simulated NV12 Webcam", &MEDIASUBTYPE_NV12,
     ConfigureNv12Webcam},
    {&CLSID_SimulatedSdkSourceCamera, L"sdk", L"Simulated SDK Source Camera", &MEDIASUBTYPE_RGB24,
     ConfigureSdkSource},
    {&CLSID_SimulatedMjpgWebcam, L"mjpgwebcam", L"Simulated MJPG Webcam", &MEDIASUBTYPE_MJPG,
     ConfigureMjpgWebcam},
};
const int g_nCameraClasses = sizeof(g_aCameraClasses) / sizeof(g_aCameraClasses[0]);

int CameraClassIndex(const CameraClass* pClass)
{
    if (!pClass) {
        return -1;
    }
    const int index = static_cast<int>(pClass - g_aCameraClasses);
    return index >= 0 && index < g_nCameraClasses && index < kMaxCameraClasses ? index : -1;
}

const CameraClass* FindCameraClass(REFCLSID clsid)
{
    return FindClassEntry(g_aCameraClasses, g_nCameraClasses, clsid);
}

const CameraClass* FindCameraClassByKey(const wchar_t* pszKey, size_t cchKey)
{
    return FindClassEntryByKey(g_aCameraClasses, g_nCameraClasses, pszKey, cchKey);
}
