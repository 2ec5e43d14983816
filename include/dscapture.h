/* dscapture: camera capture through flat functions, the nine of the
 * original interface and the calls beyond them.
 *
 * The nine count the machine's video capture devices, read their names,
 * open a capture on a device by its position with a frame callback, choose
 * 24-bit RGB 320x240 or 640x480, set a frame rate, start, stop and close.
 * Every frame reaches the callback as the capture's own buffer of BGR
 * pixels, valid only during the call (frame layout at FrameCallback
 * below). The calls beyond the nine, at ordinals 10 and up, tell a
 * device's identity and modes, give a capture any mode its device lists,
 * reach its camera controls, describe each frame with its times, copy the
 * newest frame on the caller's thread and say why no frame comes (see
 * "The calls beyond the nine" below).
 *
 * `index` is at once the device's position (from 0), the capture's slot
 * (0 to 1023) and, plus one, the device number reported with each frame.
 *
 * Threads. Every function may be called from any number of threads at
 * once, in any order. Calls on one slot take turns. Calls on different
 * slots never wait for each other's captures or streaming threads, but may
 * wait for each other briefly where they share something: a create, the
 * count and a name each walk the one list of devices in turn, and the
 * platform serializes some of its own work. A stop, a clear, a replacing
 * _CreateCapture and an unload return once the callback already running,
 * if any, has returned; once they have returned no callback of that
 * capture runs, until the next _StartCapture after a stop and never again
 * after the others. While such a call is on its way to the capture, a
 * callback may still start.
 *
 * No call deadlocks against another or against a capture's streaming
 * thread, but for one case the library cannot see: a callback that waits
 * for a thread (for its event, its lock, its end) while that thread stops,
 * clears or replaces the callback's own capture, or unloads the library.
 * The thread waits for the callback to return and the callback for the
 * thread, and neither ever does. A callback hands work to other threads
 * without waiting for them. What a callback may call is said at
 * FrameCallback.
 *
 * Unloading. Clear (or at least stop) every capture before FreeLibrary.
 * The library stops a capture still running inside its detach, under the
 * platform's loader lock, and a camera built on the SDK's source base (as
 * most virtual cameras and many drivers' filters are) waits there for its
 * streaming thread to exit, which the loader lock forbids: that
 * FreeLibrary never returns, and the library cannot prevent it
 * (docs/windows.md says why). A process that exits with captures open is
 * not affected.
 *
 * A thread calls the library only once it has joined COM (CoInitialize or
 * CoInitializeEx), except the thread that loaded the library, which the
 * library joins itself. Outside COM the platform decides: unless some
 * thread of the process has joined the multithreaded apartment (which
 * takes such threads in implicitly), _CreateCapture answers 0 there,
 * leaving the slot as it was, and _StartCapture starts nothing, silently.
 * The capture is left whole, and a thread in COM starts, stops and clears
 * it as usual.
 *
 * Positions and the count. A device's position is its place in the
 * system's list of video input devices, counting every device. The count
 * counts only the devices whose display name can be read, so with a
 * nameless device in the list the last camera sits at a position equal to
 * or beyond the count. To find every camera, walk the positions until as
 * many names were found as the count says (a nameless device answers null
 * and is skipped; the bound stops the walk should the list change):
 *
 *     int32_t count = _GetCaptureCount();
 *     for (int32_t index = 0, found = 0; found < count && index < DSCAPTURE_SLOTS; index++) {
 *         wchar_t* name = _GetCaptureName(index);
 *         if (!name)
 *             continue;
 *         found++;
 *         use(index, name);       // index is what _CreateCapture takes
 *         SysFreeString(name);
 *     }
 *
 * Errors. The nine functions report nothing beyond their results: there
 * is no error code, no message and no log. The calls beyond them answer
 * with a DSCAPTURE_RESULT. Bad input (a negative index, one beyond the
 * table, a slot without a capture, a size the library does not offer)
 * gets the answer documented at each function and never a crash.
 *
 * Calling convention. Both Windows DLLs export exactly the names below,
 * with the leading underscore and no @N, and share this header. In the
 * 32-bit DLL every function and the callback are __stdcall (the called
 * function removes its arguments); the 64-bit DLL has x86-64's one
 * convention, which the compiler gives the same declarations. On Linux
 * (the simulated platform that the library is tested on) the library is
 * libdscapture.so and uses the platform's only C calling convention;
 * wchar_t is 32 bits there. */
#ifndef DSCAPTURE_H
#define DSCAPTURE_H

#include <stddef.h>
#include <stdint.h>

#ifdef _WIN32
#define DSCAPTURE_CALL __stdcall
#define DSCAPTURE_API
#else
#define DSCAPTURE_CALL
#define DSCAPTURE_API __attribute__((visibility("default")))
#endif

/* Slots of the capture table, and so the positions a capture can use. */
#define DSCAPTURE_SLOTS 1024

#ifdef __cplusplus
extern "C" {
#endif

/* The client's frame callback, called once for every frame a running
 * capture delivers.
 *
 * pixels        the frame's first byte: three bytes per pixel in the
 *               order blue, green, red. Each row is padded to a multiple
 *               of 4 bytes, so a row is (width * 3 + 3) & ~3 bytes long.
 *               Rows are stored bottom-up (the first row in memory is the
 *               bottom line of the picture) for the usual RGB24 type with
 *               a positive height, which is what cameras and the library's
 *               virtual camera offer; a device whose type has a negative
 *               height delivers top-down rows, and the callback cannot
 *               tell the two apart (height is always positive here).
 * size          width * height * 3. This equals the image's length for
 *               320 and 640 pixel wide frames (960 and 1920 bytes a row,
 *               no padding) and is smaller than the image when a row has
 *               padding. A device may hand over more data than the image
 *               (its whole buffer, or padding after the image): the frame
 *               comes with this size all the same, and the bytes beyond
 *               the image are not part of it. A sample with less data
 *               than the image is not delivered.
 * width, height the frame's size in pixels, as the device delivers it: a
 *               size change while running shows here from the first frame
 *               in the new size on.
 * deviceNumber  the capture's index + 1: the first device reports 1.
 * tag, context  the fourth and second arguments of _CreateCapture,
 *               unchanged.
 *
 * The buffer belongs to the capture and is valid only until the callback
 * returns: copy what you keep, never free it. The callback runs on a
 * streaming thread of the capture, never on the client's thread. Callbacks
 * of one capture never overlap; callbacks of different captures may run at
 * the same time. A slow callback holds its capture up, and a stop issued
 * on another thread waits until it has returned, so a callback never
 * waits for a thread that may be stopping its capture (see Threads). Its
 * result, if any, is ignored.
 *
 * From inside a callback only _GetCaptureCount, _GetCaptureName and
 * _GetResolution may be called, for any slot. Every other function would
 * wait for a streaming thread (the callback's own or another capture's)
 * and is refused there for every slot: it does nothing, and _CreateCapture
 * answers 0. */
typedef void(DSCAPTURE_CALL* FrameCallback)(unsigned char* pixels, int32_t size, int32_t width,
                                            int32_t height, int32_t deviceNumber, int32_t tag,
                                            int32_t context);

/* Number of video input devices whose display name can be read, counted
 * afresh on every call. 0 when there is none. Devices without a readable
 * name are not counted but keep their positions (see the listing loop
 * above). */
DSCAPTURE_API int32_t DSCAPTURE_CALL _GetCaptureCount(void);

/* Display name of the device at position `index`, exactly as the device
 * gives it, as a new BSTR on every call: the string belongs to the caller,
 * who frees it with SysFreeString (oleaut32) and never with free(). Null
 * for a negative index, a position without a device, and a device whose
 * name cannot be read. */
DSCAPTURE_API wchar_t* DSCAPTURE_CALL _GetCaptureName(int32_t index);

/* Opens a capture on the device at position `index` and puts it in slot
 * `index`. A capture already in the slot is stopped and closed first; once
 * this returns, its callback is not called again. The new capture is
 * stopped, in the device's current format, until _StartCapture.
 *
 * callback  called for each frame (see FrameCallback); may be null, and
 *           then the capture runs but no frame reaches the client.
 * context   handed back unchanged as the callback's last argument. It is
 *           32 bits wide in both builds: a pointer fits in it in a 32-bit
 *           process but not in a 64-bit one, so pass the index of your
 *           object in a table of your own and look it up in the callback.
 * tag       handed back unchanged as the callback's sixth argument.
 *
 * Answers 1 when a new capture is in the slot. That holds even when there
 * is no device at position `index` (the capture then delivers nothing and
 * only records resolution requests) or when the device could not be
 * connected. Answers 0, leaving the slot as it was (a capture in it goes
 * on, running or not), when no device has a readable name, when `index`
 * lies outside 0 to DSCAPTURE_SLOTS - 1, when no memory or no graph could
 * be had for the new capture (as on a thread outside COM, see Threads
 * above) and when called from inside any capture's callback. */
DSCAPTURE_API unsigned char DSCAPTURE_CALL _CreateCapture(FrameCallback callback, int32_t context,
                                                          int32_t index, int32_t tag);

/* Starts the slot's capture: frames arrive on its callback from now on.
 * Starting a running capture changes nothing. A capture whose stream a
 * failed format change could not connect again (see _SetVideoResolution)
 * is connected first. An empty slot, an index
 * outside the table, or a call from inside any capture's callback: nothing
 * happens. */
DSCAPTURE_API void DSCAPTURE_CALL _StartCapture(int32_t index);

/* Stops the slot's capture. A callback in progress finishes first; once
 * this returns, no callback comes until _StartCapture. Stopping a stopped
 * capture changes nothing. An empty slot, an index outside the table, or a
 * call from inside any capture's callback: nothing happens. */
DSCAPTURE_API void DSCAPTURE_CALL _StopCapture(int32_t index);

/* Stops and closes the slot's capture and empties the slot. Once this
 * returns, its callback is never called again and the delegate or object
 * behind the callback may go. An empty slot (a second clear included), an
 * index outside the table, or a call from inside any capture's callback:
 * nothing happens. Every capture still open when the library is unloaded
 * is closed then (but see Unloading, above). */
DSCAPTURE_API void DSCAPTURE_CALL _ClearCapture(int32_t index);

/* Asks the slot's device for 24-bit RGB in one of the two sizes at `fps`
 * frames per second. Records width and height for _GetResolution first,
 * whatever happens. Only bits 24 with 320x240 or 640x480 change the size.
 * Of the types the device lists for the size (its stream capabilities,
 * with the rates each reaches), the device is asked for 24-bit RGB if it
 * reaches `fps`, else an uncompressed type (YUY2, NV12) that does, else
 * MJPG that does, else the type of the size that runs fastest, at its
 * fastest. A type other than RGB is turned into RGB by a converter of the
 * platform, put in when the stream is built; without such a converter (as
 * under Wine) the capture stays as it was. A size the device takes comes
 * at the rate asked, or the nearest its type allows; asked for the size
 * and rate it already has, the capture is left as it is, running or not.
 * Any other request (a
 * size the library does not offer, one the device refuses) leaves the size
 * as it was and asks for the rate alone, as _SetFrameRate does with that
 * whole number.
 * Any state: on a stopped capture the change is made before this returns,
 * so a _StartCapture right after it delivers the new size from its first
 * frame. On a running capture a device that takes changes while streaming,
 * with the library's sink straight behind it, carries the change on its
 * next frame; otherwise (most cameras refuse until stopped) the library
 * stops the capture, makes the change and runs it again before this
 * returns, which costs the frames of the graph's start and a frame time or
 * two. Either way no frame comes with a width, height or size it does not
 * have, and a change the device refuses, or one the platform cannot
 * connect, leaves the capture running as it was. Should the platform fail
 * to connect even the device's current format again, the capture stops,
 * and the next _StartCapture connects it again. A slot without a device
 * records the request only; an empty slot, or a call from inside any
 * capture's callback: nothing happens. */
DSCAPTURE_API void DSCAPTURE_CALL _SetVideoResolution(int32_t index, int32_t bits, int32_t width,
                                                      int32_t height, int32_t fps);

/* Asks the slot's device for `fps` frames per second on its current
 * format (a frame time of 10,000,000 / fps units of 100 ns). A rate equal
 * to the one the capture has asks the device nothing: the library records
 * the rate the device runs at when the capture opens and after each change
 * the device took (a device may give a rate near the one asked). A
 * rate no device can have is refused before the device is asked, and so
 * costs a running capture nothing: zero and negative rates, a rate that is
 * not a finite number, one above 10,000,000 (its frame time rounds below
 * one unit of 100 ns) and one too small to express. A rate the device
 * refuses changes nothing. On a running capture
 * it is made as a size is by _SetVideoResolution: on the next frame, or by
 * stopping the capture, changing it and running it again within the call.
 * An empty slot, a slot without a device, or a call from inside any
 * capture's callback: nothing happens. */
DSCAPTURE_API void DSCAPTURE_CALL _SetFrameRate(int32_t index, double fps);

/* The size last asked for with _SetVideoResolution on the slot's capture,
 * accepted or not: width in the low 32 bits, height in the high 32 bits
 *     width  = (int32_t)(uint32_t)(result & 0xFFFFFFFF);
 *     height = (int32_t)(uint32_t)((uint64_t)result >> 32);
 * This is the request, not the delivered size (the callback's width and
 * height are). 0 for an empty slot, an index outside the table and a
 * capture without any resolution request yet. */
DSCAPTURE_API int64_t DSCAPTURE_CALL _GetResolution(int32_t index);

/* The calls beyond the nine.
 *
 * Each answers with one of the results below, as an int32_t, and fills
 * what it gives through pointers the caller owns. They follow the rules of
 * the nine: any thread in COM, at any time; the calls on one slot take
 * turns with the nine's. A call that reads only what the library has
 * recorded works from inside a callback too; one that asks the device or
 * changes the capture would wait for a streaming thread and answers
 * DSCAPTURE_IN_CALLBACK there, doing nothing. Each function says which it
 * is. */
typedef enum DSCAPTURE_RESULT {
    /* Done: every output the call names is filled in. */
    DSCAPTURE_OK = 0,
    /* The library loaded without memory for its state: nothing works. */
    DSCAPTURE_NO_LIBRARY = 1,
    /* `index` lies outside 0 to DSCAPTURE_SLOTS - 1. */
    DSCAPTURE_BAD_INDEX = 2,
    /* The slot holds no capture (open one with _CreateCapture). */
    DSCAPTURE_EMPTY_SLOT = 3,
    /* No device at that position, or the capture has none bound. */
    DSCAPTURE_NO_DEVICE = 4,
    /* The device does not offer what was asked (a mode, an interface, a
     * control). */
    DSCAPTURE_NOT_SUPPORTED = 5,
    /* The device, or the platform for it, refused what was asked; the
     * capture is as it was. */
    DSCAPTURE_REFUSED = 6,
    /* Called from inside a capture's callback, where the call would wait
     * for a streaming thread: nothing was done. */
    DSCAPTURE_IN_CALLBACK = 7,
    /* The caller's buffer cannot hold the answer; where the call gives a
     * needed size, it has been filled in. */
    DSCAPTURE_BUFFER_TOO_SMALL = 8,
    /* A required pointer is null, or an argument has no meaning (a
     * negative size, an unknown enum value). */
    DSCAPTURE_BAD_ARGUMENT = 9
} DSCAPTURE_RESULT;

/* --- A device's identity -------------------------------------------------
 *
 * Positions change when a camera moves to another port or the list
 * changes, and two cameras of one model share a name. A device's path
 * tells them apart and stays the same for a camera in the same port across
 * reboots: keep it, and find the camera's position again with it.
 *
 * These calls and the mode calls below write their outputs on every
 * answer but DSCAPTURE_NO_LIBRARY, which leaves them as they were. */

/* The identity of the device at position `index`, as a new BSTR in *path
 * that the caller frees with SysFreeString: the "DevicePath" its driver
 * gives it, or, for a device without one (virtual cameras, the devices of
 * Wine), the platform's display name of its moniker. DSCAPTURE_NO_DEVICE
 * for a position without a device or a device that has neither;
 * DSCAPTURE_BAD_INDEX for an index outside 0 to DSCAPTURE_SLOTS - 1;
 * DSCAPTURE_BAD_ARGUMENT for a null `path`. *path is null unless the
 * answer is DSCAPTURE_OK. Reads only the device list: works from inside a
 * callback. */
DSCAPTURE_API int32_t DSCAPTURE_CALL _GetDevicePath(int32_t index, wchar_t** path);

/* The position in *index of the first device whose identity, as
 * _GetDevicePath gives it, is `path` (letters compared without regard to
 * case, as the platform compares device paths). DSCAPTURE_NO_DEVICE when
 * no device has it, and *index is -1; DSCAPTURE_BAD_ARGUMENT for a null
 * `path` or `index`. Reads only the device list: works from inside a
 * callback. */
DSCAPTURE_API int32_t DSCAPTURE_CALL _FindDevice(const wchar_t* path, int32_t* index);

/* --- A device's modes ------------------------------------------------------
 *
 * What the device offers on the stream the library captures: one entry
 * for each distinct size and subtype, in the device's order. */

/* A subtype as a FOURCC: the four characters in memory order. */
#define DSCAPTURE_FOURCC(a, b, c, d)                                                \
    ((uint32_t)(uint8_t)(a) | ((uint32_t)(uint8_t)(b) << 8) |                      \
     ((uint32_t)(uint8_t)(c) << 16) | ((uint32_t)(uint8_t)(d) << 24))
#define DSCAPTURE_SUBTYPE_YUY2 DSCAPTURE_FOURCC('Y', 'U', 'Y', '2')
#define DSCAPTURE_SUBTYPE_NV12 DSCAPTURE_FOURCC('N', 'V', '1', '2')
#define DSCAPTURE_SUBTYPE_MJPG DSCAPTURE_FOURCC('M', 'J', 'P', 'G')
/* 24-bit RGB (MEDIASUBTYPE_RGB24), which has no FOURCC of its own: its
 * bytes are blue, green, red, as the frames the callback gets. */
#define DSCAPTURE_SUBTYPE_RGB24 DSCAPTURE_FOURCC('B', 'G', 'R', '3')
/* 32-bit RGB (MEDIASUBTYPE_RGB32): blue, green, red and a fourth byte. */
#define DSCAPTURE_SUBTYPE_RGB32 DSCAPTURE_FOURCC('B', 'G', 'R', '4')
/* Any other subtype without a FOURCC (bitCount tells its depth). */
#define DSCAPTURE_SUBTYPE_OTHER 0u

/* One mode: a size in one subtype, and the frame rates the device allows
 * for it. Rates are frames per second from the device's frame intervals;
 * 0 where the device gives none. 32 bytes in both builds. */
typedef struct DSCAPTURE_MODE {
    int32_t width;
    int32_t height;   /* always positive */
    uint32_t subtype; /* DSCAPTURE_SUBTYPE_... or the type's FOURCC */
    int32_t bitCount; /* bits per pixel the device's type gives */
    double minFps;
    double maxFps;
} DSCAPTURE_MODE;

/* The number of modes of the device at position `index`, in *count. With
 * a capture open in slot `index` the library asks that capture's device;
 * otherwise it opens the device for the question and lets it go. The
 * answer comes from the stream configuration of the pin whose stream the
 * library captures (its preview pin where it has one, else its capture
 * pin); a device without one answers with the types its pin offers.
 * DSCAPTURE_NO_DEVICE for a position without a device or a device that
 * cannot be opened; DSCAPTURE_BAD_INDEX, DSCAPTURE_BAD_ARGUMENT (null
 * `count`). Asks the device: DSCAPTURE_IN_CALLBACK from inside a callback.
 * *count is 0 unless the answer is DSCAPTURE_OK. */
DSCAPTURE_API int32_t DSCAPTURE_CALL _GetModeCount(int32_t index, int32_t* count);

/* The modes of the device at position `index` (as _GetModeCount counts
 * them) into the caller's array `modes` of `capacity` entries, and their
 * number into *count. An array too small for them all:
 * DSCAPTURE_BUFFER_TOO_SMALL, with the number needed in *count and nothing
 * written to `modes`; call again with that many (the device list may have
 * changed in between). `modes` may be null when `capacity` is 0. Other
 * answers as _GetModeCount; a negative `capacity`, or a null `modes` with
 * a positive one: DSCAPTURE_BAD_ARGUMENT.
 *
 *     int32_t count = 0;
 *     if (_GetModeCount(index, &count) == DSCAPTURE_OK && count > 0) {
 *         DSCAPTURE_MODE* modes = (DSCAPTURE_MODE*)calloc(count, sizeof *modes);
 *         if (_GetModes(index, modes, count, &count) == DSCAPTURE_OK)
 *             for (int32_t i = 0; i < count; i++)
 *                 use(modes[i].width, modes[i].height, modes[i].maxFps);
 *         free(modes);
 *     }
 */
DSCAPTURE_API int32_t DSCAPTURE_CALL _GetModes(int32_t index, DSCAPTURE_MODE* modes,
                                               int32_t capacity, int32_t* count);

/* --- A capture's mode -----------------------------------------------------
 *
 * Any mode of the device, not only the two sizes of _SetVideoResolution:
 * width, height and rate (and, if the client wants, the subtype), chosen
 * among the device's stream capabilities as _SetVideoResolution chooses,
 * and delivered as 24-bit RGB of that size, through a converter of the
 * platform where the device's type is not RGB. */

/* Asks the capture in slot `index` for `width` x `height` at `fps` frames
 * per second (0 asks for no rate: the order below alone decides, and the
 * type runs at the rate it comes with). With `subtype`
 * DSCAPTURE_SUBTYPE_OTHER (0) the library chooses the device's type of the
 * size: 24-bit RGB if it reaches the rate, else YUY2 or NV12 that does,
 * else MJPG that does, else the type of the size that runs fastest, at its
 * fastest; another DSCAPTURE_SUBTYPE_... or FOURCC asks for the device's
 * type in that subtype, at the rate or the nearest it allows. Works in any
 * run state with _SetVideoResolution's guarantees: stopped, the change is
 * complete when the call returns; running, the capture goes on in the new
 * mode (stopped and run again within the call where the device needs it);
 * no frame comes with a size it does not have; a change the device or the
 * platform refuses leaves the capture as it was. _GetResolution still
 * reports the last _SetVideoResolution request only.
 *
 * DSCAPTURE_OK when the device took the mode; DSCAPTURE_NOT_SUPPORTED when
 * the device lists no type of that size (and subtype); DSCAPTURE_REFUSED
 * when the device refused the type or the platform could not connect it
 * (no converter for it, as under Wine for YUY2 and MJPG), the capture as
 * it was; DSCAPTURE_BAD_ARGUMENT for a size not above zero or a rate no
 * device can have (negative, not a number, above 10,000,000); and
 * DSCAPTURE_BAD_INDEX, DSCAPTURE_EMPTY_SLOT, DSCAPTURE_NO_DEVICE (a capture
 * without a connected device), DSCAPTURE_IN_CALLBACK. */
DSCAPTURE_API int32_t DSCAPTURE_CALL _SetCaptureMode(int32_t index, int32_t width, int32_t height,
                                                     double fps, uint32_t subtype);

/* The mode a capture is in. 24 bytes in both builds. */
typedef struct DSCAPTURE_CAPTURE_MODE {
    int32_t width;    /* of the frames the callback gets */
    int32_t height;
    uint32_t subtype; /* the device's: DSCAPTURE_SUBTYPE_... or its FOURCC */
    int32_t bitCount; /* bits per pixel of the device's type */
    double fps;       /* the rate the device runs at */
} DSCAPTURE_CAPTURE_MODE;

/* Fills `mode` with the mode of the capture in slot `index`: the size its
 * frames come in, and the subtype and rate of the device's stream. Answers
 * as _SetCaptureMode; DSCAPTURE_NO_DEVICE also for a capture whose device
 * stream reaches nothing (it delivers no frames); DSCAPTURE_BAD_ARGUMENT
 * for a null `mode`. `mode` is all zeros unless the answer is
 * DSCAPTURE_OK. */
DSCAPTURE_API int32_t DSCAPTURE_CALL _GetCaptureMode(int32_t index, DSCAPTURE_CAPTURE_MODE* mode);

/* --- Camera controls -------------------------------------------------------
 *
 * The picture settings (brightness to gain) and the camera settings (pan
 * to focus) that an open capture's device offers, through the platform's
 * IAMVideoProcAmp and IAMCameraControl on its capture filter. Each control
 * has a range, a step, a default, and the modes it can be in: set by the
 * client (manual) or chosen by the device itself (auto). Values are in the
 * device's own units: the platform documents some (brightness -10,000 to
 * 10,000, exposure in log2 seconds so that -6 is 1/64 s, zoom and focus in
 * millimetres, white balance in kelvin, pan and tilt in degrees), but many
 * webcams report their own scale (brightness -64 to 64, say), so read the
 * range first. Settings belong to the device: they may outlast the
 * capture, and another program may change them.
 *
 * Every control call asks the device, so it waits for it, and answers
 * DSCAPTURE_IN_CALLBACK from inside any callback. Each answers
 * DSCAPTURE_BAD_INDEX, DSCAPTURE_EMPTY_SLOT or DSCAPTURE_NO_DEVICE (a
 * capture without a device, or whose device could not be connected) for a
 * slot that cannot answer; DSCAPTURE_BAD_ARGUMENT for a control outside
 * this list or a null pointer; DSCAPTURE_NOT_SUPPORTED when the device has
 * neither the interface nor the control, or not the mode asked for; and
 * DSCAPTURE_REFUSED when the device fails the call. */
typedef enum DSCAPTURE_CONTROL {
    /* Picture settings (IAMVideoProcAmp). */
    DSCAPTURE_CONTROL_BRIGHTNESS = 0,
    DSCAPTURE_CONTROL_CONTRAST = 1,
    DSCAPTURE_CONTROL_HUE = 2,
    DSCAPTURE_CONTROL_SATURATION = 3,
    DSCAPTURE_CONTROL_SHARPNESS = 4,
    DSCAPTURE_CONTROL_GAMMA = 5,
    DSCAPTURE_CONTROL_COLOR_ENABLE = 6,
    DSCAPTURE_CONTROL_WHITE_BALANCE = 7,
    DSCAPTURE_CONTROL_BACKLIGHT_COMPENSATION = 8,
    DSCAPTURE_CONTROL_GAIN = 9,
    /* Camera settings (IAMCameraControl). */
    DSCAPTURE_CONTROL_PAN = 10,
    DSCAPTURE_CONTROL_TILT = 11,
    DSCAPTURE_CONTROL_ROLL = 12,
    DSCAPTURE_CONTROL_ZOOM = 13,
    DSCAPTURE_CONTROL_EXPOSURE = 14,
    DSCAPTURE_CONTROL_IRIS = 15,
    DSCAPTURE_CONTROL_FOCUS = 16
} DSCAPTURE_CONTROL;

/* Controls run from 0 to DSCAPTURE_CONTROL_COUNT - 1. */
#define DSCAPTURE_CONTROL_COUNT 17

/* The modes of a control, as bits: in a range, every mode it can be in; in
 * _GetControl's answer, the one it is in. */
#define DSCAPTURE_CONTROL_AUTO 1
#define DSCAPTURE_CONTROL_MANUAL 2

typedef struct DSCAPTURE_CONTROL_RANGE {
    int32_t minimum;      /* the smallest value the device takes */
    int32_t maximum;      /* the largest */
    int32_t step;         /* the distance between two values it tells apart */
    int32_t defaultValue; /* the device's default */
    int32_t modes;        /* DSCAPTURE_CONTROL_AUTO and/or _MANUAL */
} DSCAPTURE_CONTROL_RANGE;

/* Fills `range` with the control's range as the device gives it. */
DSCAPTURE_API int32_t DSCAPTURE_CALL _GetControlRange(int32_t index, int32_t control,
                                                      DSCAPTURE_CONTROL_RANGE* range);

/* The control's current value and mode (DSCAPTURE_CONTROL_AUTO or
 * _MANUAL), as the device reports them; in auto mode the value is the one
 * the device says it chose. Either pointer is required. */
DSCAPTURE_API int32_t DSCAPTURE_CALL _GetControl(int32_t index, int32_t control, int32_t* value,
                                                 int32_t* mode);

/* Sets the control to `value`, in manual mode. A value outside the range
 * is refused with DSCAPTURE_BAD_ARGUMENT and the device is not asked; a
 * value within it that falls between two steps is the device's to round or
 * refuse. A control that can only be auto answers DSCAPTURE_NOT_SUPPORTED.
 * Works on a running capture: the frames show the change as the device
 * makes it. */
DSCAPTURE_API int32_t DSCAPTURE_CALL _SetControl(int32_t index, int32_t control, int32_t value);

/* Hands the control to the device (auto mode); DSCAPTURE_NOT_SUPPORTED for
 * a control that can only be manual. */
DSCAPTURE_API int32_t DSCAPTURE_CALL _SetControlAuto(int32_t index, int32_t control);

/* Sets the control to the device's default value, in manual mode; a
 * control that can only be auto is put in auto mode instead. */
DSCAPTURE_API int32_t DSCAPTURE_CALL _SetControlDefault(int32_t index, int32_t control);

/* --- Frames with their times -----------------------------------------------
 *
 * A capture opened with _CreateCaptureEx describes each frame in one
 * DSCAPTURE_FRAME: to its FrameCallbackEx, and, when it keeps its newest
 * frame, to _CopyLatestFrame. */

/* What a DSCAPTURE_FRAME's flags say. */
enum {
    /* sampleTime holds the time the device stamped on the frame. Without
     * it the device (or a filter between it and the library, such as the
     * platform's Smart Tee on a camera with a capture pin only) gave the
     * frame no time. */
    DSCAPTURE_FRAME_SAMPLE_TIME = 0x1,
    /* frameNumber counts the frames the device lost on the way, from the
     * numbers or times it stamped on the frames. Without it frameNumber
     * counts the frames that arrived. */
    DSCAPTURE_FRAME_COUNTS_LOST = 0x2,
    /* The rows at `pixels` run top-down: the first row in memory is the
     * top line of the picture. Without it they run bottom-up. */
    DSCAPTURE_FRAME_TOP_DOWN = 0x4,
    /* _CopyLatestFrame: the frame is newer than the one the last call
     * copied, and it has been copied. */
    DSCAPTURE_FRAME_NEW = 0x8
};

/* One frame. The same layout in both DLLs but for the pointer's width.
 *
 * frameNumber   the library's count of the capture's frames since it
 *               last started (_StartCapture on a stopped capture), from
 *               1. Where the device's stamps tell (see
 *               DSCAPTURE_FRAME_COUNTS_LOST), a frame the device captured
 *               but that never arrived still takes its number, so a gap
 *               between two frames is the frames lost between them. A
 *               running capture that the library stops and runs again for
 *               a size or rate change goes on counting.
 * sampleTime    with DSCAPTURE_FRAME_SAMPLE_TIME: when the device
 *               captured the frame, on the reference clock of the
 *               capture's graph, in units of 100 ns (the graph's start
 *               time plus the sample's start time). Graphs on the system
 *               clock, the platform's default, share its time. 0 without
 *               the flag.
 * receivedTime  when the library received the frame, on the system's
 *               monotonic clock (QueryPerformanceCounter), in units of
 *               100 ns.
 * pixels        the frame's first byte: BGR, three bytes a pixel, rows
 *               `stride` bytes apart (width * 3 padded to a multiple of 4),
 *               in the order DSCAPTURE_FRAME_TOP_DOWN says. From
 *               _CopyLatestFrame: the caller's buffer, in the layout asked.
 * size          the bytes of the picture at pixels: stride * height.
 * stride        bytes from the start of one row to the start of the next.
 * width, height the frame's size in pixels, as the callback's.
 * deviceNumber  the capture's index + 1. */
typedef struct DSCAPTURE_FRAME {
    int64_t frameNumber;
    int64_t sampleTime;
    int64_t receivedTime;
    unsigned char* pixels;
    int32_t size;
    int32_t stride;
    int32_t width;
    int32_t height;
    int32_t deviceNumber;
    int32_t flags;
} DSCAPTURE_FRAME;

/* The frame callback of a capture opened with _CreateCaptureEx: `frame`
 * and its pixels are valid only during the call; `user` is the value given
 * to _CreateCaptureEx, unchanged, a pointer's width in both DLLs.
 * Everything FrameCallback says holds for it: the thread, the buffer's
 * lifetime, callbacks that never overlap, the stop that waits for it, and
 * what it may call (here also _CopyLatestFrame, for any slot). */
typedef void(DSCAPTURE_CALL* FrameCallbackEx)(const DSCAPTURE_FRAME* frame, void* user);

/* _CreateCaptureEx's flags. */
enum {
    /* The capture keeps its newest frame for _CopyLatestFrame: one copy
     * a frame, on the capture's thread, into buffers it made for the first
     * frames of their size. */
    DSCAPTURE_KEEP_LATEST = 0x1
};

/* Opens a capture on the device at position `index` in slot `index`, as
 * _CreateCapture does, replacing the capture the slot held, stopped until
 * _StartCapture; start, stop, format changes and clear as for any capture.
 * `callback` (may be null) gets each frame's DSCAPTURE_FRAME and `user`;
 * `flags` is 0 or DSCAPTURE_KEEP_LATEST. A callback that is null with a
 * capture that keeps nothing delivers nowhere.
 *
 * DSCAPTURE_OK: the new capture is in the slot (a device that cannot be
 * connected delivers nothing, as with _CreateCapture). Else the slot is as
 * it was: DSCAPTURE_BAD_INDEX; DSCAPTURE_NO_DEVICE for a position without
 * a device; DSCAPTURE_BAD_ARGUMENT for an unknown flag; DSCAPTURE_REFUSED
 * when no memory or no graph could be had (as on a thread outside COM);
 * DSCAPTURE_IN_CALLBACK from inside any capture's callback. */
DSCAPTURE_API int32_t DSCAPTURE_CALL _CreateCaptureEx(int32_t index, FrameCallbackEx callback,
                                                      void* user, int32_t flags);

/* The layouts _CopyLatestFrame writes: the order of a pixel's bytes, and
 * DSCAPTURE_TOP_DOWN added for rows that run top-down (the first row in the
 * buffer the picture's top line; without it, bottom-up, the order a
 * bitmap's and a Unity texture's data start with). Alpha is 255. */
enum {
    DSCAPTURE_BGR24 = 0, /* as the device delivers: blue, green, red */
    DSCAPTURE_RGB24 = 1,
    DSCAPTURE_BGRA32 = 2,
    DSCAPTURE_RGBA32 = 3,
    DSCAPTURE_TOP_DOWN = 0x100
};

/* Copies the newest frame of the capture in slot `index`, opened with
 * DSCAPTURE_KEEP_LATEST, into `buffer` in `layout`, rows `stride` bytes
 * apart (0: the layout's own rows: BGR24's padded to a multiple of 4 bytes
 * as delivered, the others width times their bytes a pixel), when it
 * is newer than the frame the last call copied. `bufferSize` bytes at
 * `buffer` must hold stride * height.
 *
 * DSCAPTURE_OK: with DSCAPTURE_FRAME_NEW in frame->flags the frame has been
 * copied and *frame describes it (pixels is `buffer`, size and stride as
 * written); without it no frame came since the last copy, nothing has been
 * written, and *frame describes the last frame copied (all zero before the
 * first). DSCAPTURE_BUFFER_TOO_SMALL: nothing written, *frame describes the
 * frame with the size and stride it needs, and the frame stays for the
 * next call. DSCAPTURE_BAD_ARGUMENT: a null buffer or frame, an unknown
 * layout, a stride shorter than a row. DSCAPTURE_NOT_SUPPORTED: the
 * capture keeps no frame. DSCAPTURE_BAD_INDEX, DSCAPTURE_EMPTY_SLOT.
 *
 * Any thread, inside callbacks too: it reads only what the capture keeps.
 * It never waits for a frame being delivered, and the capture's thread
 * never waits for it; calls on one capture take turns. */
DSCAPTURE_API int32_t DSCAPTURE_CALL _CopyLatestFrame(int32_t index, int32_t layout, void* buffer,
                                                      int32_t stride, int32_t bufferSize,
                                                      DSCAPTURE_FRAME* frame);

/* --- A capture's state, and why ---------------------------------------------
 *
 * When no frame comes, the state says why, and the last failing platform
 * result on the slot says what the system answered: a support request can
 * quote it (0x80070005, E_ACCESSDENIED, is what a camera refused by the
 * system's camera privacy setting answers; a camera held by another
 * program fails with the driver's own code). */
typedef enum DSCAPTURE_STATE {
    /* The slot holds no capture. */
    DSCAPTURE_STATE_EMPTY = 0,
    /* The capture was opened at a position without a device. */
    DSCAPTURE_STATE_NO_DEVICE = 1,
    /* The device is there, but its stream cannot reach the library: no
     * converter for any of its formats, or the device refused to be bound
     * or connected (the failure says which). */
    DSCAPTURE_STATE_UNCONNECTED = 2,
    /* Ready; stopped. */
    DSCAPTURE_STATE_STOPPED = 3,
    /* Running: frames come. */
    DSCAPTURE_STATE_RUNNING = 4,
    /* The device was unplugged: the graph heard EC_DEVICE_LOST, or the
     * device has left the machine's list. Stays so until the capture is
     * opened again, even once the device is back. */
    DSCAPTURE_STATE_DEVICE_LOST = 5,
    /* The last _StartCapture failed (a device in use or refused); a stop
     * makes it stopped again, the failure kept. Wine's graph does not pass
     * the device's code on: there the failure may say nothing new. */
    DSCAPTURE_STATE_RUN_FAILED = 6
} DSCAPTURE_STATE;

/* The state of the capture in slot `index` (a DSCAPTURE_STATE) in *state,
 * and in *lastFailure (may be null) the last platform result that failed on
 * that capture, an HRESULT, or 0 when none has. An empty slot answers
 * DSCAPTURE_OK with DSCAPTURE_STATE_EMPTY and 0. Reads the events the
 * capture's graph has queued, without waiting for any; starts nothing.
 * DSCAPTURE_BAD_ARGUMENT for a null `state`; DSCAPTURE_BAD_INDEX;
 * DSCAPTURE_IN_CALLBACK from inside any capture's callback, where it would
 * wait for the capture's graph. *state is DSCAPTURE_STATE_EMPTY and
 * *lastFailure 0 unless the answer is DSCAPTURE_OK. */
DSCAPTURE_API int32_t DSCAPTURE_CALL _GetCaptureState(int32_t index, int32_t* state,
                                                      int32_t* lastFailure);

/* The same functions as pointer types, for clients that load the library
 * at run time (LoadLibrary and GetProcAddress with the names above). */
typedef int32_t(DSCAPTURE_CALL* PFN_GetCaptureCount)(void);
typedef wchar_t*(DSCAPTURE_CALL* PFN_GetCaptureName)(int32_t index);
typedef unsigned char(DSCAPTURE_CALL* PFN_CreateCapture)(FrameCallback callback, int32_t context,
                                                         int32_t index, int32_t tag);
typedef void(DSCAPTURE_CALL* PFN_StartCapture)(int32_t index);
typedef void(DSCAPTURE_CALL* PFN_StopCapture)(int32_t index);
typedef void(DSCAPTURE_CALL* PFN_ClearCapture)(int32_t index);
typedef void(DSCAPTURE_CALL* PFN_SetVideoResolution)(int32_t index, int32_t bits, int32_t width,
                                                     int32_t height, int32_t fps);
typedef void(DSCAPTURE_CALL* PFN_SetFrameRate)(int32_t index, double fps);
typedef int64_t(DSCAPTURE_CALL* PFN_GetResolution)(int32_t index);
typedef int32_t(DSCAPTURE_CALL* PFN_GetDevicePath)(int32_t index, wchar_t** path);
typedef int32_t(DSCAPTURE_CALL* PFN_FindDevice)(const wchar_t* path, int32_t* index);
typedef int32_t(DSCAPTURE_CALL* PFN_GetModeCount)(int32_t index, int32_t* count);
typedef int32_t(DSCAPTURE_CALL* PFN_GetModes)(int32_t index, DSCAPTURE_MODE* modes,
                                              int32_t capacity, int32_t* count);
typedef int32_t(DSCAPTURE_CALL* PFN_GetControlRange)(int32_t index, int32_t control,
                                                     DSCAPTURE_CONTROL_RANGE* range);
typedef int32_t(DSCAPTURE_CALL* PFN_GetControl)(int32_t index, int32_t control, int32_t* value,
                                                int32_t* mode);
typedef int32_t(DSCAPTURE_CALL* PFN_SetControl)(int32_t index, int32_t control, int32_t value);
typedef int32_t(DSCAPTURE_CALL* PFN_SetControlAuto)(int32_t index, int32_t control);
typedef int32_t(DSCAPTURE_CALL* PFN_SetControlDefault)(int32_t index, int32_t control);
typedef int32_t(DSCAPTURE_CALL* PFN_CreateCaptureEx)(int32_t index, FrameCallbackEx callback,
                                                    void* user, int32_t flags);
typedef int32_t(DSCAPTURE_CALL* PFN_SetCaptureMode)(int32_t index, int32_t width, int32_t height,
                                                   double fps, uint32_t subtype);
typedef int32_t(DSCAPTURE_CALL* PFN_GetCaptureMode)(int32_t index, DSCAPTURE_CAPTURE_MODE* mode);
typedef int32_t(DSCAPTURE_CALL* PFN_CopyLatestFrame)(int32_t index, int32_t layout, void* buffer,
                                                    int32_t stride, int32_t bufferSize,
                                                    DSCAPTURE_FRAME* frame);
typedef int32_t(DSCAPTURE_CALL* PFN_GetCaptureState)(int32_t index, int32_t* state,
                                                    int32_t* lastFailure);

/* Every export in the order of its ordinal, for clients that look them all
 * up: DSCAPTURE_EXPORTS(X) expands X(ordinal, Name) once for each, where
 * "_" #Name is the exported name and PFN_##Name its pointer type. A client
 * that keeps its pointers in a struct can declare and fill it with it:
 *
 *     #define DECLARE_POINTER(ordinal, Name) PFN_##Name Name;
 *     struct Exports { DSCAPTURE_EXPORTS(DECLARE_POINTER) };
 *     #define FIND_POINTER(ordinal, Name) \
 *         exports.Name = (PFN_##Name)GetProcAddress(library, "_" #Name);
 *     DSCAPTURE_EXPORTS(FIND_POINTER) */
#define DSCAPTURE_EXPORTS(X) \
    X(1, StartCapture)       \
    X(2, GetCaptureCount)    \
    X(3, GetCaptureName)     \
    X(4, StopCapture)        \
    X(5, SetVideoResolution) \
    X(6, SetFrameRate)       \
    X(7, CreateCapture)      \
    X(8, ClearCapture)       \
    X(9, GetResolution)      \
    X(10, GetDevicePath)     \
    X(11, FindDevice)        \
    X(12, GetModeCount)      \
    X(13, GetModes)          \
    X(14, GetControlRange)   \
    X(15, GetControl)        \
    X(16, SetControl)        \
    X(17, SetControlAuto)    \
    X(18, SetControlDefault) \
    X(19, CreateCaptureEx)   \
    X(20, SetCaptureMode)    \
    X(21, GetCaptureMode)    \
    X(22, CopyLatestFrame)   \
    X(23, GetCaptureState)

#ifdef __cplusplus
}
#endif

#endif
