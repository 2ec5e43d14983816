/* dscapture: camera capture through nine flat functions.
 *
 * Count the machine's video capture devices, read their names, open a
 * capture on a device by its position with a frame callback, choose 24-bit
 * RGB 320x240 or 640x480, set a frame rate, start, stop and close. Every
 * frame reaches the callback as the capture's own buffer of bottom-up BGR
 * pixels, valid only during the call.
 *
 * `index` is at once the device's position (from 0), the capture's slot
 * (0 to 1023) and, plus one, the device number reported with each frame.
 * The client serializes its calls; none may be made from inside a callback
 * for the callback's own capture except reading. */
#ifndef DSCAPTURE_H
#define DSCAPTURE_H

#include <stdint.h>
#include <wchar.h>

#ifdef _WIN32
#define DSCAPTURE_CALL __stdcall
#define DSCAPTURE_API
#else
#define DSCAPTURE_CALL
#define DSCAPTURE_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Called on the capture's streaming thread for every frame: `pixels` holds
 * `size` = width * height * 3 bytes of 24-bit BGR rows, bottom-up, each row
 * padded to a multiple of 4 bytes. `tag` and `context` are the values given
 * to _CreateCapture. Callbacks of one capture never overlap; a slow
 * callback holds its capture up. The callback must not stop or clear its
 * own capture (such calls are refused). */
typedef void(DSCAPTURE_CALL* FrameCallback)(unsigned char* pixels, int32_t size, int32_t width,
                                            int32_t height, int32_t deviceNumber, int32_t tag,
                                            int32_t context);

/* Number of devices whose display name can be read. */
DSCAPTURE_API int32_t DSCAPTURE_CALL _GetCaptureCount(void);

/* Display name of the device at `index`, or null. The string belongs to
 * the caller, who frees it with SysFreeString. */
DSCAPTURE_API wchar_t* DSCAPTURE_CALL _GetCaptureName(int32_t index);

/* Opens a capture on the device at `index` in slot `index`, replacing what
 * the slot held. Answers 1 when a capture is in the slot afterwards (even
 * one without a device at that position), 0 when there are no devices or it
 * could not be built. The capture is stopped until _StartCapture. */
DSCAPTURE_API unsigned char DSCAPTURE_CALL _CreateCapture(FrameCallback callback, int32_t context,
                                                          int32_t index, int32_t tag);
DSCAPTURE_API void DSCAPTURE_CALL _StartCapture(int32_t index);
DSCAPTURE_API void DSCAPTURE_CALL _StopCapture(int32_t index);
DSCAPTURE_API void DSCAPTURE_CALL _ClearCapture(int32_t index);

/* Asks for 24-bit 320x240 or 640x480 and then `fps` frames per second. */
DSCAPTURE_API void DSCAPTURE_CALL _SetVideoResolution(int32_t index, int32_t bits, int32_t width,
                                                      int32_t height, int32_t fps);
DSCAPTURE_API void DSCAPTURE_CALL _SetFrameRate(int32_t index, double fps);

/* The last requested size: width in the low 32 bits, height in the high
 * 32 bits; 0 for an empty slot. */
DSCAPTURE_API int64_t DSCAPTURE_CALL _GetResolution(int32_t index);

/* The same functions as pointer types, for clients that load the library
 * at run time. */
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

#ifdef __cplusplus
}
#endif

#endif
