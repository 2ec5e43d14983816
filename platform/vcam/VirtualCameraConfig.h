// What a virtual camera is told when it is created: the formats it offers,
// its pins, how it takes a format change while running, and optional hooks
// through which a host (the simulated platform) injects failures and
// watches it. The Windows COM server fills in the defaults and no hooks.
#pragma once

#include "platform.h"

enum VirtualCameraPinLayout {
    VCAM_PINS_CAPTURE_PREVIEW = 0,   // capture pin first, then a preview pin sharing its format
    VCAM_PINS_CAPTURE_ONLY = 1,      // one capture pin
    VCAM_PINS_FORMATS_ON_SECOND = 2, // a first pin offering no 24-bit type, then the capture pin
    VCAM_PINS_NONE = 3,              // no pins at all
    VCAM_PINS_CAPTURE_PREVIEW_INDEPENDENT =
        4,                    // capture and preview pins, each with a format of its own
    VCAM_PINS_CAPTURE_STILL = 5 // capture pin first, then a still pin
};

enum VirtualCameraFormatChange {
    // SetFormat answers VFW_E_NOT_STOPPED unless the filter is stopped, and
    // stopped it reconnects the pin, as the platform's own capture filter
    // does (measured under Wine 8.0).
    VCAM_FORMAT_NOT_STOPPED = 1,
    // Taken while running too: the next sample carries the new media type,
    // as some devices do.
    VCAM_FORMAT_DYNAMIC = 0
};

enum VirtualCameraStreamThread {
    // Stopping waits for the streaming thread to leave its delivery loop,
    // never for the thread's exit, so that a stop inside the loader lock
    // returns.
    VCAM_THREAD_LEAVES_LOOP = 0,
    // As a source built on the SDK's source base: stopping ends the
    // streaming thread and waits on its handle for the thread's exit, and
    // the next pause starts a new one. A thread's exit needs the loader
    // lock, so such a stop inside a module's detach cannot return.
    VCAM_THREAD_JOINED = 1
};

enum VirtualCameraTypeListing {
    // The pins' enumerators offer every configured format, the current one
    // first, until SetFormat chose one: then that one alone, as the
    // platform documents for IAMStreamConfig::SetFormat.
    VCAM_TYPES_ALL = 0,
    // The enumerator offers the current format alone, at every moment,
    // while GetStreamCaps lists every format; and GetStreamCaps past the
    // count answers S_OK with an unset type, as Wine's own video capture
    // filter does (measured under Wine 8.0).
    VCAM_TYPES_CURRENT_ONLY = 1
};

enum VirtualCameraFrameRates {
    // Every format runs at any frame time the camera takes
    // (kVirtualCameraMinFrameInterval to kVirtualCameraMaxFrameInterval).
    VCAM_RATES_ANY = 0,
    // No format runs faster than its own frame time, as a USB video class
    // camera's frame descriptor gives each size its shortest interval
    // (dwMinFrameInterval), which its capabilities report as
    // MinFrameInterval; a faster SetFormat is refused.
    VCAM_RATES_UP_TO_FORMAT = 1
};

enum VirtualCameraFrameTimes {
    // Each type carries the frame time its format runs at.
    VCAM_FRAME_TIMES_TOLD = 0,
    // Every type the camera offers, reports, lists and connects with says
    // AvgTimePerFrame 0, its capabilities give each format its own rate
    // alone, and a frame time in SetFormat is taken and never used: the
    // format runs at its own. So does Wine's own video capture filter,
    // which never passes a rate to the device (measured under Wine 8.0).
    VCAM_FRAME_TIMES_UNTIMED = 1
};

struct VirtualCameraFormat {
    GUID subtype;
    GUID formattype;
    LONG width;
    LONG height; // negative for top-down
    WORD bitCount;
    REFERENCE_TIME avgTimePerFrame;
    LONG formatSize; // cbFormat: -1 for sizeof(VIDEOINFOHEADER), 0 for no block
                     // (-1 under FORMAT_VideoInfo2 gives a VIDEOINFOHEADER2,
                     // under FORMAT_None no block)
};

// Counters the camera keeps for its host; updated with Interlocked calls.
struct VirtualCameraStats {
    LONG getFormatCalls;
    LONG setFormatCalls;
    LONG setFormatAccepted;
    LONG currentWidth;
    LONG currentHeight;
    REFERENCE_TIME currentAvgTimePerFrame;
    REFERENCE_TIME lastSetAvgTimePerFrame;
    LONG framesDelivered;
    LONG filtersAlive;
    LONG running;
    // The clock schedule of the streaming thread: frame `scheduleFrame` is
    // due at `scheduleStart`, each later one a frame time after the one
    // before, until a new run or a skip sets it again.
    REFERENCE_TIME scheduleStart;
    LONG scheduleFrame;
};

// Compresses a top-down picture of 24-bit BGR pixels, rows `stride` bytes
// apart, into a JPEG image of at most `cbOut` bytes at `pOut`; answers its
// length, or 0 when it cannot (no room, no memory).
typedef LONG (*PFN_VCAM_ENCODE_JPEG)(const BYTE* pPixels, LONG width, LONG height, LONG stride,
                                     BYTE* pOut, LONG cbOut);

struct VirtualCameraHooks {
    void* pContext;
    // Asked before the named operation runs; a failure code is answered
    // instead of running it. Names: "IBaseFilter::EnumPins",
    // "IPin::EnumMediaTypes", "IAMStreamConfig::GetFormat",
    // "IAMStreamConfig::SetFormat", "IAMStreamConfig::GetNumberOfCapabilities",
    // "IAMStreamConfig::GetStreamCaps", "GetRange", "Get" and "Set" of
    // "IAMVideoProcAmp::" and "IAMCameraControl::"; and, only told,
    // "IAMStreamConfig::GetStreamCaps past the count".
    HRESULT (*pfnFault)(void* pContext, const char* pOperation);
    // Told of notable moments ("Run", "Pause", "Stop", "Destroy") for the
    // host's record.
    void (*pfnRecord)(void* pContext, const char* pEvent);
    // The streaming thread's first and last acts, on that thread. The last
    // comes once the thread has let go of the filter, which may be gone by
    // then: a COM server keeps its module loaded from start to end (and may
    // end the thread inside the end hook).
    void (*pfnThreadStart)(void* pContext);
    void (*pfnThreadEnd)(void* pContext);
    // Asked by the streaming thread before each frame: true once the camera
    // has been pulled out of the machine.
    bool (*pfnIsUnplugged)(void* pContext);
    // Compresses the picture of an MJPG frame; without it such frames are a
    // flat grey image.
    PFN_VCAM_ENCODE_JPEG pfnEncodeJpeg;
};

#define VCAM_MAX_FORMATS 32

// The picture and camera settings a camera offers on its capture filter,
// through IAMVideoProcAmp and IAMCameraControl: each interface is there or
// not, and each of its properties (VideoProcAmpProperty,
// CameraControlProperty) has a range or is not supported.
enum VirtualCameraControlInterface { VCAM_VIDEO_PROC_AMP = 0, VCAM_CAMERA_CONTROL = 1 };
#define VCAM_PROC_AMP_PROPERTIES 10
#define VCAM_CAMERA_PROPERTIES 7
#define VCAM_MAX_PROPERTIES 10

struct VirtualCameraControl {
    bool bSupported;
    LONG lMinimum;
    LONG lMaximum;
    LONG lStep;
    LONG lDefault;
    LONG lCapsFlags; // the Auto and Manual flags of its interface
};

struct VirtualCameraControls {
    bool abPresent[2]; // by VirtualCameraControlInterface
    VirtualCameraControl aaControls[2][VCAM_MAX_PROPERTIES];
};

// The control sets cameras come with.
enum VirtualCameraControlSet {
    // Neither interface, as a camera whose driver exposes no settings.
    VCAM_CONTROLS_NONE = 0,
    // Both interfaces, in the units the platform documents for each
    // property.
    VCAM_CONTROLS_STUDIO = 1,
    // Both interfaces, with the ranges a USB video class webcam reports.
    VCAM_CONTROLS_WEBCAM = 2,
    // Picture settings alone, on a 0 to 255 scale, and no camera control.
    VCAM_CONTROLS_PICTURE_ONLY = 3
};
void GetVirtualCameraControls(VirtualCameraControls* pControls, int nSet);

struct VirtualCameraConfig {
    VirtualCameraFormat aFormats[VCAM_MAX_FORMATS];
    int nFormats;
    int nCurrentFormat;         // the format the camera comes up in, a position in aFormats
    int nPinLayout;             // VirtualCameraPinLayout
    int nFormatChange;          // VirtualCameraFormatChange
    int nStreamThread;          // VirtualCameraStreamThread
    int nFrameRates;            // VirtualCameraFrameRates
    int nTypeListing;           // VirtualCameraTypeListing
    int nFrameTimes;            // VirtualCameraFrameTimes
    // False for a camera whose pins have no IAMStreamConfig: the platform
    // has it on "certain capture and compression filters" (its reference of
    // IAMStreamConfig), and a client of another reads the pin's types.
    bool bStreamConfig;
    GUID currentFormatType;     // GUID_NULL: the current format's own type
    LONG lCurrentFormatSize;    // cbFormat that GetFormat reports; -1: the current format's own
    VirtualCameraControls controls;
    VirtualCameraStats* pStats; // may be null
    VirtualCameraHooks hooks;   // all null when unused
};

// The class of the camera's capture filter (IPersist::GetClassID), and of
// the COM server that registers it on Windows.
extern const CLSID CLSID_VirtualCamera;

// The default camera: RGB24 320x240 and 640x480 at 30 fps, then YUY2
// 320x240, on one capture pin, format changes refused unless stopped: the
// shape of most real cameras, whose drivers expose a capture pin and no
// preview pin, and of the platform's own capture filter.
void GetDefaultVirtualCameraConfig(VirtualCameraConfig* pConfig);

// Cameras shaped like USB video class webcams.
enum VirtualCameraWebcam {
    // YUY2, NV12 and MJPG at five sizes, coming up in 1280x720 MJPG.
    VCAM_WEBCAM_MJPG = 0,
    // YUY2 and NV12 only, coming up in 640x480 YUY2.
    VCAM_WEBCAM_UNCOMPRESSED = 1,
    // MJPG at 320x240, 640x480 and 1280x720 at up to 30 fps; YUY2 only at
    // 640x480 up to 15 fps and 1280x720 up to 5 fps; coming up in 1280x720
    // MJPG: a USB 2.0 camera whose fast modes are MJPG only.
    VCAM_WEBCAM_SLOW_UNCOMPRESSED = 2
};
void GetWebcamVirtualCameraConfig(VirtualCameraConfig* pConfig, int nWebcam);

// Creates a capture filter as configured and asks it for `riid`.
HRESULT CreateVirtualCamera(const VirtualCameraConfig* pConfig, REFIID riid, void** ppv);
