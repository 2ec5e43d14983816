// consumer.c in C++: the names kept in standard strings, so that the
// program needs the C++ runtime, which a MinGW build takes from DLLs of
// its own unless it is linked in. Exits with 0, or with the number of the
// step that failed.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "dscapture.h"

static std::atomic<int> s_frames{0};
static std::atomic<int> s_badFrames{0};
static HANDLE s_enough;

static void DSCAPTURE_CALL OnFrame(unsigned char* pixels, int32_t size, int32_t width, int32_t height,
                                   int32_t deviceNumber, int32_t tag, int32_t context)
{
    if (!pixels || size != width * height * 3 || deviceNumber != 1 || tag != 5 || context != 9)
        s_badFrames++;
    if (++s_frames == 5)
        SetEvent(s_enough);
}

int main()
{
    std::vector<std::wstring> names;
    for (int32_t index = 0; index < _GetCaptureCount(); index++) {
        if (wchar_t* name = _GetCaptureName(index)) {
            names.emplace_back(name);
            SysFreeString(name);
        }
    }
    if (names.size() != 1)
        return 1;
    std::printf("camera: %ls\n", names[0].c_str());
    s_enough = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!_CreateCapture(OnFrame, 9, 0, 5))
        return 2;
    _StartCapture(0);
    const DWORD waited = WaitForSingleObject(s_enough, 10000);
    _StopCapture(0);
    _ClearCapture(0);
    std::printf("%d frames, %d bad\n", s_frames.load(), s_badFrames.load());
    return waited != WAIT_OBJECT_0 ? 3 : s_badFrames != 0 ? 4 : 0;
}
