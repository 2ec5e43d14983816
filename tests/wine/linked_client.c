/* A C client linked against the import library rather than loading the
 * DLL at run time: the header's declarations and the import library's
 * decorated names must meet the DLL's undecorated exports. Exits with
 * 10 + the device count, or 1 when an answer is not the no-device one. */
#include <windows.h>

#include "include/dscapture.h"

int main(void)
{
    const int32_t count = _GetCaptureCount();
    wchar_t* path = NULL;
    int32_t found = 0;
    DSCAPTURE_MODE mode;
    if (_GetCaptureName(0) != NULL || _CreateCapture(NULL, 0, 0, 0) != 0 ||
        _GetResolution(0) != 0) {
        return 1;
    }
    if (_GetDevicePath(0, &path) != DSCAPTURE_NO_DEVICE || path != NULL ||
        _FindDevice(L"@device:none", &found) != DSCAPTURE_NO_DEVICE || found != -1 ||
        _GetModeCount(0, &found) != DSCAPTURE_NO_DEVICE ||
        _GetModes(0, &mode, 1, &found) != DSCAPTURE_NO_DEVICE) {
        return 1;
    }
    _StartCapture(0);
    _StopCapture(0);
    _SetVideoResolution(0, 24, 640, 480, 30);
    _SetFrameRate(0, 15.0);
    _ClearCapture(0);
    return 10 + count;
}
