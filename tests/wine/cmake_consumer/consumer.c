/* Reads the first camera's name, path and modes and captures five frames
 * from it, through the import library that the package's target brings.
 * Exits with 0, or with the number of the step that failed. */
#include <windows.h>
#include <stdio.h>

#include "dscapture.h"

static volatile LONG s_frames;
static volatile LONG s_badFrames;
static HANDLE s_enough;

static void __stdcall OnFrame(unsigned char* pixels, int32_t size, int32_t width, int32_t height,
                              int32_t deviceNumber, int32_t tag, int32_t context)
{
    if (!pixels || size != width * height * 3 || deviceNumber != 1 || tag != 5 || context != 9)
        InterlockedIncrement(&s_badFrames);
    if (InterlockedIncrement(&s_frames) == 5)
        SetEvent(s_enough);
}

int main(void)
{
    wchar_t* name = _GetCaptureName(0);
    if (_GetCaptureCount() != 1 || !name)
        return 1;
    printf("camera: %ls\n", name);
    SysFreeString(name);
    wchar_t* path = NULL;
    int32_t count = 0;
    DSCAPTURE_MODE modes[8];
    if (_GetDevicePath(0, &path) != DSCAPTURE_OK || !path)
        return 5;
    printf("path: %ls\n", path);
    SysFreeString(path);
    if (_GetModes(0, modes, 8, &count) != DSCAPTURE_OK || count < 1)
        return 6;
    printf("%d modes, the first %dx%d\n", (int)count, (int)modes[0].width, (int)modes[0].height);
    s_enough = CreateEventW(NULL, TRUE, FALSE, NULL);
    if (!_CreateCapture(OnFrame, 9, 0, 5))
        return 2;
    _StartCapture(0);
    const DWORD waited = WaitForSingleObject(s_enough, 10000);
    _StopCapture(0);
    _ClearCapture(0);
    printf("%ld frames, %ld bad\n", (long)s_frames, (long)s_badFrames);
    return waited != WAIT_OBJECT_0 ? 3 : s_badFrames != 0 ? 4 : 0;
}
