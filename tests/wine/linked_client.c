/* A C client linked against the import library rather than loading the
 * DLL at run time: the header's declarations and the import library's
 * decorated names must meet the DLL's undecorated exports. Exits with
 * 10 + the device count, or 1 when an answer is not the no-device one. */
#include <windows.h>

#include "include/dscapture.h"

int main(void)
{
    const int32_t count = _GetCaptureCount();
    if (_GetCaptureName(0) != NULL || _CreateCapture(NULL, 0, 0, 0) != 0 ||
        _GetResolution(0) != 0) {
        return 1;
    }
    _StartCapture(0);
    _StopCapture(0);
    _SetVideoResolution(0, 24, 640, 480, 30);
    _SetFrameRate(0, 15.0);
    _ClearCapture(0);
    return 10 + count;
}
