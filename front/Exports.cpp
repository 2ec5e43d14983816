// The exported functions: each answers for a missing manager, or
// forwards to the CaptureManager operation of the same name.
#include "front/LibraryEntry.h"

extern "C" {

// Forms the library's flat C interface over the one CaptureManager that DllMain builds at attach
// and clears at detach. The pointer is null when attach could not set the library up, so each
// function tests it before forwarding. The older calls then answer 0 or null or do nothing, while
// those that return a result code answer DSCAPTURE_NO_LIBRARY. Arguments are passed on unchecked,
// which leaves judging indices and pointers to the manager.
DSCAPTURE_API int32_t DSCAPTURE_CALL _GetCaptureCount(void)
{
    // A count of 0 ends a client's listing loop before its first name.
    return g_pCaptureManager ? g_pCaptureManager->GetCaptureCount() : 0;
}

DSCAPTURE_API wchar_t* DSCAPTURE_CALL _GetCaptureName(int32_t index)
{
    return g_pCaptureManager ? g_pCaptureManager->GetCaptureName(index) : nullptr;
}

DSCAPTURE_API unsigned char DSCAPTURE_CALL _CreateCapture(FrameCallback callback, int32_t context,
                                                          int32_t index, int32_t tag)
{
    if (!g_pCaptureManager) {
        return 0;
    }
    // The manager takes the slot and tag first, so the arguments change places here. Only S_OK
    // becomes 1: any other HRESULT, even another success code such as S_FALSE, answers 0.
    return g_pCaptureManager->CreateCapture(index, tag, callback, context) == S_OK ? 1 : 0;
}

DSCAPTURE_API void DSCAPTURE_CALL _StartCapture(int32_t index)
{
    // With no return value, a client cannot tell from this call that the manager is missing; the
    // same goes for the other void functions.
    if (g_pCaptureManager) {
        g_pCaptureManager->StartCapture(index);
    }
}

DSCAPTURE_API void DSCAPTURE_CALL _StopCapture(int32_t index)
{
    if (g_pCaptureManager) {
        g_pCaptureManager->StopCapture(index);
    }
}

DSCAPTURE_API void DSCAPTURE_CALL _ClearCapture(int32_t index)
{
    if (g_pCaptureManager) {
        g_pCaptureManager->ClearCapture(index);
    }
}

DSCAPTURE_API void DSCAPTURE_CALL _SetVideoResolution(int32_t index, int32_t bits, int32_t width,
                                                      int32_t height, int32_t fps)
{
    if (g_pCaptureManager) {
        // The rate is a whole number here, where _SetFrameRate takes a double.
        g_pCaptureManager->SetVideoResolution(index, bits, width, height, fps);
    }
}

DSCAPTURE_API void DSCAPTURE_CALL _SetFrameRate(int32_t index, double fps)
{
    if (g_pCaptureManager) {
        g_pCaptureManager->SetFrameRate(index, fps);
    }
}

DSCAPTURE_API int64_t DSCAPTURE_CALL _GetResolution(int32_t index)
{
    if (!g_pCaptureManager) {
        return 0;
    }
    // Zeroed first, so that the answer is 0 if the manager writes neither.
    LONG width = 0;
    LONG height = 0;
    g_pCaptureManager->GetResolution(index, &width, &height);
    // Each half goes through uint32_t so that a negative width cannot spread its sign bits over
    // the height. 640x480 gives 0x1E0 in the high half and 0x280 in the low one,
    // 0x000001E000000280.
    return int64_t(uint64_t(uint32_t(width)) | (uint64_t(uint32_t(height)) << 32));
}

// A device's identity and modes.

DSCAPTURE_API int32_t DSCAPTURE_CALL _GetDevicePath(int32_t index, wchar_t** path)
{
    // Without a manager *path is not written, so a client must test the answer before it reads or
    // frees the string.
    return g_pCaptureManager ? g_pCaptureManager->GetDevicePath(index, path) : DSCAPTURE_NO_LIBRARY;
}

DSCAPTURE_API int32_t DSCAPTURE_CALL _FindDevice(const wchar_t* path, int32_t* index)
{
    return g_pCaptureManager ? g_pCaptureManager->FindDevice(path, index) : DSCAPTURE_NO_LIBRARY;
}

DSCAPTURE_API int32_t DSCAPTURE_CALL _GetModeCount(int32_t index, int32_t* count)
{
    // Here too *count keeps the caller's value when there is no manager.
    return g_pCaptureManager ? g_pCaptureManager->GetModeCount(index, count) : DSCAPTURE_NO_LIBRARY;
}

DSCAPTURE_API int32_t DSCAPTURE_CALL _GetModes(int32_t index, DSCAPTURE_MODE* modes,
                                               int32_t capacity, int32_t* count)
{
    // Capacity counts entries of DSCAPTURE_MODE, not bytes.
    return g_pCaptureManager ? g_pCaptureManager->GetModes(index, modes, capacity, count)
                             : DSCAPTURE_NO_LIBRARY;
}

// Camera controls.

DSCAPTURE_API int32_t DSCAPTURE_CALL _GetControlRange(int32_t index, int32_t control,
                                                      DSCAPTURE_CONTROL_RANGE* range)
{
    return g_pCaptureManager ? g_pCaptureManager->GetControlRange(index, control, range)
                             : DSCAPTURE_NO_LIBRARY;
}

DSCAPTURE_API int32_t DSCAPTURE_CALL _GetControl(int32_t index, int32_t control, int32_t* value,
                                                 int32_t* mode)
{
    // Neither output is cleared here, unlike in _GetCaptureMode and _GetCaptureState.
    return g_pCaptureManager ? g_pCaptureManager->GetControl(index, control, value, mode)
                             : DSCAPTURE_NO_LIBRARY;
}

DSCAPTURE_API int32_t DSCAPTURE_CALL _SetControl(int32_t index, int32_t control, int32_t value)
{
    return g_pCaptureManager ? g_pCaptureManager->SetControl(index, control, value)
                             : DSCAPTURE_NO_LIBRARY;
}

DSCAPTURE_API int32_t DSCAPTURE_CALL _SetControlAuto(int32_t index, int32_t control)
{
    return g_pCaptureManager ? g_pCaptureManager->SetControlAuto(index, control)
                             : DSCAPTURE_NO_LIBRARY;
}

DSCAPTURE_API int32_t DSCAPTURE_CALL _SetControlDefault(int32_t index, int32_t control)
{
    return g_pCaptureManager ? g_pCaptureManager->SetControlDefault(index, control)
                             : DSCAPTURE_NO_LIBRARY;
}

// A capture's mode.

DSCAPTURE_API int32_t DSCAPTURE_CALL _SetCaptureMode(int32_t index, int32_t width, int32_t height,
                                                     double fps, uint32_t subtype)
{
    return g_pCaptureManager ? g_pCaptureManager->SetCaptureMode(index, width, height, fps, subtype)
                             : DSCAPTURE_NO_LIBRARY;
}

DSCAPTURE_API int32_t DSCAPTURE_CALL _GetCaptureMode(int32_t index, DSCAPTURE_CAPTURE_MODE* mode)
{
    // Cleared before the manager is looked at, so the mode reads as zeros even with
    // DSCAPTURE_NO_LIBRARY. A null pointer is only skipped here and still goes on to the manager.
    if (mode) {
        *mode = DSCAPTURE_CAPTURE_MODE{};
    }
    return g_pCaptureManager ? g_pCaptureManager->GetCaptureMode(index, mode)
                             : DSCAPTURE_NO_LIBRARY;
}

// Frames with their descriptions, and the newest frame on request.

DSCAPTURE_API int32_t DSCAPTURE_CALL _CreateCaptureEx(int32_t index, FrameCallbackEx callback,
                                                      void* user, int32_t flags)
{
    // Hands on the manager's result code as it is, where _CreateCapture reduces its answer to 1 or
    // 0.
    return g_pCaptureManager ? g_pCaptureManager->CreateCaptureEx(index, callback, user, flags)
                             : DSCAPTURE_NO_LIBRARY;
}

DSCAPTURE_API int32_t DSCAPTURE_CALL _CopyLatestFrame(int32_t index, int32_t layout, void* buffer,
                                                      int32_t stride, int32_t bufferSize,
                                                      DSCAPTURE_FRAME* frame)
{
    return g_pCaptureManager
               ? g_pCaptureManager->CopyLatestFrame(index, layout, buffer, stride, bufferSize, frame)
               : DSCAPTURE_NO_LIBRARY;
}

// A capture's state.

DSCAPTURE_API int32_t DSCAPTURE_CALL _GetCaptureState(int32_t index, int32_t* state,
                                                      int32_t* lastFailure)
{
    // Both outputs get their defaults before the manager is tested, so a client that ignores
    // DSCAPTURE_NO_LIBRARY still reads an empty slot without a failure.
    if (state) {
        *state = DSCAPTURE_STATE_EMPTY;
    }
    // A client that does not want the failure passes null, so this pointer is tested apart from
    // state.
    if (lastFailure) {
        *lastFailure = 0;
    }
    return g_pCaptureManager ? g_pCaptureManager->GetCaptureState(index, state, lastFailure)
                             : DSCAPTURE_NO_LIBRARY;
}

} // extern "C"
