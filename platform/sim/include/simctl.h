/* Control interface of the simulated platform, for tests and demos.
 *
 * Devices, injected failures, records of notable platform events and leak
 * counters. Everything here is C so that any test harness can drive it.
 * Settings take effect for enumerators and objects created afterwards, as
 * on a real machine where a camera is plugged in or removed. */
#pragma once

#include "simdshow.h"

/* --- devices -------------------------------------------------------------- */

/* A platform nobody has configured, on its first use, looks like a typical
 * Windows machine with a webcam: "Simulated Camera 1" and "Simulated
 * Camera 2" (the default shape) at positions 0 and 1, then "Simulated HD
 * Webcam" (SIM_PRESET_WEBCAM, each format no faster than its own rate: its
 * uncompressed 1280x720 at 10 fps at most, 1920x1080 at 5) at 2, with the
 * converters of
 * SIM_CONVERTERS_WINDOWS unless a profile was set first.
 *
 * Empties the device list (withDefaults = 0) or restores the two default
 * virtual cameras alone (withDefaults = 1); also clears every injected failure,
 * the event record and the filters tests registered, and restores the
 * defaults of the platform-wide choices below (the Smart Tee's preview,
 * Reconnect, the answer of a failed start, the clocks' cookies, the
 * converter profile). Live objects and
 * counters are left alone. */
SIMAPI void SimResetPlatform(int withDefaults);

/* Adds a video input device at the end of the category and returns its
 * position. A null name makes its "FriendlyName" unreadable. The device
 * starts with the default pins, formats and behaviour. */
SIMAPI int SimAddDevice(const wchar_t* friendlyName);
SIMAPI int SimDeviceCount(void);

/* Pulls the device at `device` out of the machine: enumerators created
 * afterwards no longer list it (the devices after it move up a place), and
 * every capture filter bound from it stops streaming within a frame time,
 * sends no end of stream and reports EC_DEVICE_LOST (its IUnknown, 0 for
 * "removed") to its graph, as a removed Plug and Play device does. Its
 * filters can still be stopped and released; run again, they deliver
 * nothing. */
SIMAPI void SimUnplugDevice(int device);

/* Gives the device at `device` a "DevicePath" in its property bag, as
 * hardware has; null or empty takes it away, as from a virtual camera.
 * SimDeviceApplyPreset gives webcam shapes a USB camera's path of their
 * own (two webcams, two paths) and the default shape none. A device with a
 * path has "@device:pnp:" and the path as its moniker's display name. */
SIMAPI void SimDeviceSetPath(int device, const wchar_t* path);

/* Makes one operation of the device at `device` answer `hr` from now on
 * (S_OK restores it). Operations: "BindToStorage", "Read", "BindToObject";
 * and, for a camera held by another program or refused by the system's
 * camera privacy setting (E_ACCESSDENIED), "Start", its capture filter
 * leaving the stopped state (so the graph's Run or Pause fails with `hr`),
 * and "Connect", its pins' connections (so the graph cannot be built). */
SIMAPI void SimDeviceFail(int device, const char* operation, HRESULT hr);

/* Pin layouts of a device's capture filter. The default is
 * SIM_PINS_CAPTURE_ONLY, the shape of most cameras and of the platform's own
 * capture filter. */
enum SimPinLayout {
    SIM_PINS_CAPTURE_PREVIEW = 0, /* capture pin first, then a preview pin sharing its format */
    SIM_PINS_CAPTURE_ONLY = 1,    /* one capture pin: the builder inserts a tee */
    SIM_PINS_FORMATS_ON_SECOND = 2, /* a first pin without 24-bit types, then the capture pin */
    SIM_PINS_NONE = 3,            /* a filter without pins */
    SIM_PINS_CAPTURE_PREVIEW_INDEPENDENT = 4, /* capture and preview pins, a format each */
    SIM_PINS_CAPTURE_STILL = 5    /* a capture pin, then a still pin with a YUY2 type of its own */
};
SIMAPI void SimDeviceSetPinLayout(int device, int layout);

/* How a device's capture filter ends its streaming thread when it stops.
 * The default is SIM_THREAD_LEAVES_LOOP. */
enum SimStreamingThread {
    SIM_THREAD_LEAVES_LOOP = 0, /* stop waits for the thread to leave its delivery
                                 * loop, never for its exit */
    SIM_THREAD_JOINED = 1       /* stop ends the thread and waits on its handle, as
                                 * sources built on the SDK's source base do; inside
                                 * the loader lock that wait is a loader lock fault */
};
SIMAPI void SimDeviceSetStreamingThread(int device, int model);

/* Whether the pins of the device's capture filter have IAMStreamConfig
 * (present = 1, the default) or not (0), as on some capture filters: a
 * client then learns their types from each pin's enumerator alone, and no
 * format can be set on them. */
SIMAPI void SimDeviceSetStreamConfig(int device, int present);

/* One media type a device offers, in its order of offer. */
struct SimFormat {
    GUID subtype;             /* MEDIASUBTYPE_... */
    GUID formattype;          /* FORMAT_VideoInfo, or another to test refusals */
    LONG width;
    LONG height;              /* negative for top-down */
    WORD bitCount;
    REFERENCE_TIME avgTimePerFrame;
    LONG formatSize;          /* cbFormat; -1 for sizeof(VIDEOINFOHEADER), 0 for no block */
};
/* Replaces the device's offered types (at most 32). The default list is
 * RGB24 320x240, RGB24 640x480 (both at 30 fps) and YUY2 320x240; the first
 * is current. */
SIMAPI void SimDeviceSetFormats(int device, const struct SimFormat* formats, int count);

/* Whole device shapes: formats, the current one, pins and format changes. */
enum SimDevicePreset {
    SIM_PRESET_DEFAULT = 0, /* what SimAddDevice gives */
    /* A USB video class webcam: YUY2, NV12 and MJPG (real JPEG) at 160x120,
     * 320x240, 640x480, 1280x720 and 1920x1080, in that order, and no
     * RGB24; current (and offered first) 1280x720 MJPG; uncompressed
     * 1280x720 at 10 fps and 1920x1080 at 5 fps, the rest at 30; a capture
     * pin and a still pin; SetFormat refused unless stopped. */
    SIM_PRESET_WEBCAM = 1,
    /* The same without MJPG, current 640x480 YUY2. */
    SIM_PRESET_WEBCAM_UNCOMPRESSED = 2,
    /* A USB 2.0 webcam whose fast modes are MJPG only: YUY2 640x480 at up
     * to 15 fps and 1280x720 at up to 5 fps, then MJPG 320x240, 640x480 and
     * 1280x720 at up to 30 fps; current 1280x720 MJPG; a frame time shorter
     * than a format's own is refused; pins and format changes as
     * SIM_PRESET_WEBCAM. */
    SIM_PRESET_WEBCAM_SLOW_UNCOMPRESSED = 3
};
SIMAPI void SimDeviceApplyPreset(int device, int preset);

/* What the pins' media-type enumerators offer. GetStreamCaps lists every
 * format either way. */
enum SimTypeListing {
    SIM_TYPES_ALL = 0,         /* every format, the current first, until SetFormat
                                * chose one: then that one alone (IAMStreamConfig::
                                * SetFormat) */
    SIM_TYPES_CURRENT_ONLY = 1 /* the current format alone, always; GetStreamCaps
                                * past the count answers S_OK with an unset type
                                * (Wine 8.0's own capture filter) */
};
SIMAPI void SimDeviceSetTypeListing(int device, int listing);

/* What frame time a device's media types carry. The default is
 * SIM_FRAME_TIMES_TOLD. */
enum SimFrameTimes {
    SIM_FRAME_TIMES_TOLD = 0,   /* each type the frame time its format runs at */
    SIM_FRAME_TIMES_UNTIMED = 1 /* AvgTimePerFrame 0 in every type it offers, reports,
                                 * lists and connects with; its capabilities give
                                 * each format its own rate alone; SetFormat takes
                                 * any frame time and the format runs at its own
                                 * (Wine 8.0's own capture filter) */
};
SIMAPI void SimDeviceSetFrameTimes(int device, int times);

/* The frame rates a device's formats reach. The default is SIM_RATES_ANY. */
enum SimFrameRates {
    SIM_RATES_ANY = 0,          /* any frame time from 1/120 s to 10 s, for every format */
    SIM_RATES_UP_TO_FORMAT = 1  /* none shorter than the format's own, as a USB video
                                 * class camera's frame descriptor bounds each size
                                 * (its capabilities' MinFrameInterval); a shorter
                                 * one is refused */
};
SIMAPI void SimDeviceSetFrameRates(int device, int rates);

/* What IAMStreamConfig::SetFormat does while the filter runs; stopped, it
 * reconnects the pin either way. The default is SIM_FORMAT_NOT_STOPPED, as
 * the platform's own capture filter answers. */
enum SimFormatChangeMode {
    SIM_FORMAT_DYNAMIC = 0,     /* the next sample carries the new media type */
    SIM_FORMAT_NOT_STOPPED = 1  /* refused with VFW_E_NOT_STOPPED */
};
SIMAPI void SimDeviceSetFormatChangeMode(int device, int mode);

/* What the smart tee's preview output does when the renderer behind it has
 * not returned its buffers yet. */
enum SimSmartTeePreview {
    SIM_TEE_PREVIEW_DROPS = 0, /* the frame is dropped (Windows documentation) */
    SIM_TEE_PREVIEW_WAITS = 1  /* the tee waits for a buffer (Wine 8.0) */
};
/* For smart tees created afterwards; SimResetPlatform restores DROPS. */
SIMAPI void SimSetSmartTeePreview(int behaviour);

/* How IFilterGraph::Reconnect makes the reconnection, from now on;
 * SimResetPlatform restores ON_WORKER. The call checks its pins and the
 * graph's state first either way. */
enum SimReconnectMode {
    SIM_RECONNECT_ON_WORKER = 0, /* on a thread of the graph's, after the call
                                    returned (Windows documentation) */
    SIM_RECONNECT_ON_CALLER = 1  /* before the call returns (Wine 8.0) */
};
SIMAPI void SimSetReconnectMode(int mode);

/* What IMediaControl::Run answers when a filter fails to leave stopped (a
 * camera in use, or refused by the privacy setting), from now on;
 * SimResetPlatform restores RETURNED. */
enum SimStartFailureMode {
    SIM_START_FAILURE_RETURNED = 0, /* Run answers the filter's code (Windows
                                       documentation) */
    SIM_START_FAILURE_HIDDEN = 1    /* Run answers S_OK and the graph stays
                                       stopped (Wine 8.0) */
};
SIMAPI void SimSetStartFailureMode(int mode);

/* Gives the device's GetFormat a format type other than FORMAT_VideoInfo. */
SIMAPI void SimDeviceSetCurrentFormatType(int device, const GUID* formattype);

/* Gives the format that GetFormat reports a block of `formatSize` bytes
 * (-1 restores the format's own), e.g. one too short for its header. */
SIMAPI void SimDeviceSetCurrentFormatSize(int device, LONG formatSize);

/* What the device has seen, for checks of format control and streaming. */
struct SimDeviceStats {
    LONG getFormatCalls;
    LONG setFormatCalls;          /* calls that reached the device */
    LONG setFormatAccepted;
    /* The current format of the stream the device delivers: of its first
     * connected pin that carries frames, or of its capture pin while none
     * is connected (pins with formats of their own may differ). */
    LONG currentWidth;
    LONG currentHeight;
    REFERENCE_TIME currentAvgTimePerFrame;
    REFERENCE_TIME lastSetAvgTimePerFrame; /* of the last SetFormat call, accepted or not */
    LONG framesDelivered;
    LONG filtersAlive;            /* capture filters bound from this device and not yet destroyed */
    LONG running;                 /* 1 while one of its filters runs */
    /* The streaming schedule on the graph's clock: frame number
     * scheduleFrame (as drawn in the picture) is due at scheduleStart and
     * every later one a frame time after the one before, until the camera
     * runs again or skips frames it missed. */
    REFERENCE_TIME scheduleStart;
    LONG scheduleFrame;
};
SIMAPI void SimDeviceGetStats(int device, struct SimDeviceStats* stats);

/* --- camera controls -------------------------------------------------------- */

/* The picture and camera settings a device's capture filter offers through
 * IAMVideoProcAmp and IAMCameraControl (simdshow.h), each interface there
 * or not. A device added with SimAddDevice has neither; the first default
 * camera has SIM_CONTROLS_STUDIO, the second SIM_CONTROLS_PICTURE_ONLY, and
 * the webcam presets SIM_CONTROLS_WEBCAM. Every setting of a new capture
 * filter starts at its default, automatic where it can be. A manual
 * exposure multiplies every level of the picture's bars and grey scale by
 * 2^(value - default) (log2 seconds: one step doubles the light; at most 8
 * steps either way), then a manual brightness shifts it by (value -
 * default) * 255 / (maximum - minimum), clipped to 0..255. A manual focus
 * away from its default (where the lens is sharp on the chart) spreads
 * every edge of the bars and the grey scale into a ramp, |value - default|
 * * 256 / (maximum - minimum) * width / 512 pixels each way, at most a
 * sixteenth of the width. The frame number and the moving bar stay sharp
 * black and white. */
enum SimControlSet {
    /* Neither interface. */
    SIM_CONTROLS_NONE = 0,
    /* Both, in the platform's documented units: brightness -10000..10000
     * step 100 (default 0), contrast and saturation 0..10000 step 100
     * (5000), hue -18000..18000 step 100 (0), gamma 1..500 (100), colour
     * enable 0..1 (1); pan -180..180 (0), tilt -90..90 (0), zoom 10..600
     * (10), all manual; exposure -13..0 (-5) and focus 0..500 (250), auto
     * or manual. */
    SIM_CONTROLS_STUDIO = 1,
    /* Both, with a USB video class webcam's ranges: brightness -64..64 (0),
     * contrast 0..95 (32), hue -2000..2000 (0), saturation 0..100 (64),
     * sharpness 0..7 (3), gamma 100..300 (100), backlight compensation 0..2
     * (1), gain 0..100 (0), manual; white balance 2800..6500 step 10
     * (4600), exposure -13..-1 (-6) and focus 0..1023 (68), auto or
     * manual. */
    SIM_CONTROLS_WEBCAM = 2,
    /* IAMVideoProcAmp alone: brightness, contrast and saturation 0..255
     * (128), hue -180..180 (0), manual only. */
    SIM_CONTROLS_PICTURE_ONLY = 3
};
SIMAPI void SimDeviceSetControls(int device, int set);

enum SimControlInterface {
    SIM_VIDEO_PROC_AMP = 0,
    SIM_CAMERA_CONTROL = 1
};
struct SimControlRange {
    LONG minimum;
    LONG maximum;
    LONG step;
    LONG defaultValue;
    LONG capsFlags; /* VideoProcAmp_Flags_Auto, _Manual (the same values as CameraControl_Flags_) */
};
/* Gives one property of an interface a range, which makes the interface
 * present; a null range takes the property away and leaves the interface,
 * which then answers E_PROP_ID_UNSUPPORTED for it. */
SIMAPI void SimDeviceSetControl(int device, int iface, LONG property,
                                const struct SimControlRange* range);

/* --- the filter mapper ------------------------------------------------------ */

/* The graph's intelligent connect (IGraphBuilder::Connect and Render, and so
 * ICaptureGraphBuilder2::RenderStream) tries registered filters between two
 * pins that do not connect directly, highest merit first, never one at or
 * below MERIT_DO_NOT_USE. */
struct SimMediaTypePair {
    GUID majortype;
    GUID subtype; /* GUID_NULL: any */
};
/* Makes a new filter, one reference for the caller. */
typedef HRESULT (*SimFilterFactory)(void* context, IBaseFilter** ppFilter);
/* Registers a filter whose input pins take the given types; intelligent
 * connect adds what `create` makes under `name`. Returns a cookie for
 * SimUnregisterFilter, 0 when refused. SimResetPlatform unregisters all. */
SIMAPI int SimRegisterFilter(const wchar_t* name, DWORD merit, const struct SimMediaTypePair* inputs,
                             int inputCount, SimFilterFactory create, void* context);
SIMAPI void SimUnregisterFilter(int cookie);

/* The converters the platform itself registers. Without converters is the
 * default, and SimResetPlatform restores it: every scenario written before
 * the platform had converters was measured that way (under Wine), and a
 * camera whose types the sink does not take keeps meaning a capture that
 * opens and delivers nothing; scenarios on converters choose them. */
enum SimConverterProfile {
    /* Wine 8.0: none for a camera's YUV or MJPG types (measured: a
     * YUY2-only camera does not connect to an RGB24-only sink there). */
    SIM_CONVERTERS_NONE = 0,
    /* Windows: the AVI Decompressor's YUV to RGB path, for YUY2 and NV12,
     * and the MJPEG Decompressor (also a class, CLSID_MjpegDec), each at
     * MERIT_NORMAL; their output RGB24 and RGB32 of the input's size. */
    SIM_CONVERTERS_WINDOWS = 1
};
SIMAPI void SimSetConverterProfile(int profile);

/* --- injected failures ------------------------------------------------------ */

/* Makes the named operation answer `hr` for `count` calls, after letting
 * `skip` calls through. Names:
 *   "CoCreateInstance(SystemDeviceEnum)", "CoCreateInstance(FilterGraph)",
 *   "CoCreateInstance(CaptureGraphBuilder2)", "CoCreateInstance(MemoryAllocator)",
 *   "CreateClassEnumerator", "IEnumMoniker::Next",
 *   "IMoniker::BindToObject", "IFilterGraph::AddFilter",
 *   "IGraphBuilder::QueryInterface(IMediaControl)",
 *   "ICaptureGraphBuilder2::SetFiltergraph", "ICaptureGraphBuilder2::RenderStream",
 *   "ICaptureGraphBuilder2::FindInterface",
 *   "IBaseFilter::EnumPins", "IPin::EnumMediaTypes",
 *   "IAMStreamConfig::GetFormat", "IAMStreamConfig::SetFormat",
 *   "IAMStreamConfig::GetNumberOfCapabilities", "IAMStreamConfig::GetStreamCaps",
 *   "IAMVideoProcAmp::GetRange", "IAMVideoProcAmp::Get", "IAMVideoProcAmp::Set",
 *   "IAMCameraControl::GetRange", "IAMCameraControl::Get", "IAMCameraControl::Set".
 * A CreateClassEnumerator answer of S_FALSE yields no enumerator, as for an
 * empty category. A negative count never runs out; a count of 0 removes the
 * injection. */
SIMAPI void SimInjectFailure(const char* operation, HRESULT hr, int skip, int count);
SIMAPI void SimClearFailures(void);

/* How many times the named operation has been called since the process
 * started, whether or not a failure was injected into it. FindInterface
 * calls are also counted by media type, as
 * "ICaptureGraphBuilder2::FindInterface(Interleaved)", "(Video)",
 * "(other type)" and "(no type)". "IFilterGraph::Reconnect" is counted
 * too, though nothing can be injected into it, and so is
 * "IAMStreamConfig::GetStreamCaps past the count": a GetStreamCaps call for
 * an index at or beyond GetNumberOfCapabilities' count. */
SIMAPI LONG SimOperationCalls(const char* operation);

/* --- records ---------------------------------------------------------------- */

/* Notable platform events, one line each, oldest first: apartments, the
 * release of enumerators, graph state changes and graph destruction, with the
 * device position where one is involved. Copies as much as fits into
 * `buffer` (always terminated) and returns the full length. */
SIMAPI size_t SimRecord(char* buffer, size_t size);
SIMAPI void SimClearRecord(void);

/* --- counters --------------------------------------------------------------- */

/* Live COM objects of the platform by kind ("DeviceEnum", "EnumMoniker",
 * "Moniker", "PropertyBag", "FilterGraph", "CaptureGraphBuilder",
 * "MediaSample", "MemAllocator", "ReferenceClock", "CaptureFilter",
 * "SmartTee", ...), or of every kind for a null kind. */
SIMAPI LONG SimLiveObjects(const char* kind);
SIMAPI LONG SimLiveBstrs(void);
SIMAPI LONG SimLiveTaskMemory(void);   /* CoTaskMemAlloc blocks: media types and format blocks */
SIMAPI LONG SimLiveThreads(void);      /* threads started through CreateThread, not yet returned */
SIMAPI LONG SimLiveHandles(void);      /* events and thread handles not yet closed */
SIMAPI LONG SimLiveTlsIndexes(void);   /* thread local storage indexes taken, not yet freed */
SIMAPI LONG SimApartmentDepth(DWORD threadId); /* CoInitialize minus CoUninitialize */
SIMAPI LONG SimApartmentTotal(void);   /* over every thread */
/* Times a thread blocked in WaitForSingleObject or WaitForMultipleObjects
 * was woken to test its objects again, timeouts excluded, since the
 * process started. */
SIMAPI LONGLONG SimWaitWakeups(void);
SIMAPI LONG SimBlockedWaits(void);     /* threads blocked in such a wait right now */
/* Threads in EnterCriticalSection right now, waiting for the critical
 * section another thread holds: a test sees a call reach a lock. */
SIMAPI LONG SimBlockedLockEntries(void);

/* --- modules ----------------------------------------------------------------- */

/* Calls a module's entry point for `reason` (DLL_PROCESS_ATTACH or
 * DLL_PROCESS_DETACH, with no instance and no reserved value) inside the
 * platform's loader lock, as the platform does at LoadLibrary and
 * FreeLibrary. A module built for the simulated platform calls it from its
 * load and unload hooks. */
SIMAPI BOOL SimCallEntryPoint(BOOL(WINAPI* entry)(HINSTANCE, DWORD, LPVOID), DWORD reason);

/* Things done inside the loader lock that hang the platform (the release of
 * a graph manager, a wait for a thread to end), reported in the record and
 * counted here since the process started. */
SIMAPI LONG SimLoaderLockFaults(void);

/* Releases every graph manager that holds nothing but the platform's own
 * filters and is stopped, whoever still holds it, as the end of the process
 * takes those a library left behind when it was unloaded (inside the loader
 * lock a graph manager cannot be released). Returns how many went. For
 * tests, once the library is gone. */
SIMAPI LONG SimDropEmptiedGraphs(void);

/* --- clocks ------------------------------------------------------------------ */

/* A reference clock that moves only when told to; its advises fire as it
 * reaches them. Like every reference clock it never goes back: a time before
 * its current one is ignored. The caller owns the one reference returned. */
SIMAPI IReferenceClock* SimCreateManualClock(REFERENCE_TIME start);
SIMAPI void SimManualClockSet(IReferenceClock* clock, REFERENCE_TIME now);

/* The cookies AdviseTime and AdvisePeriodic hand out. */
enum SimClockCookies {
    SIM_CLOCK_COOKIES_REUSED = 0, /* the cookie of an advise that fired once or was
                                   * cancelled goes to the next advise (Windows) */
    SIM_CLOCK_COOKIES_COUNTED = 1 /* counted up from 1, never repeated (Wine 8.0) */
};
/* For clocks created afterwards, the system clock and manual clocks alike;
 * SimResetPlatform restores REUSED. */
SIMAPI void SimSetClockCookies(int cookies);
