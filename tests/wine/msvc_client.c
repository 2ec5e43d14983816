/* A client built as Visual Studio builds one: compiled by clang-cl in MSVC
 * mode and linked by lld-link against the MSVC import library dscapture.lib,
 * with no C runtime and no SDK headers (the Windows API alone). It lists the camera, captures
 * at 320x240 and at 640x480, and exits with 0, or with the number of the
 * first check that failed. */
#include "dscapture.h"

/* The few Windows API functions used, declared as the platform documents
 * them (kernel32 and oleaut32). */
typedef void* HANDLE;
typedef unsigned long DWORD;
typedef int BOOL;
typedef long LONG;
#define WINAPI __stdcall
#define TRUE 1
#define FALSE 0
#define STD_OUTPUT_HANDLE ((DWORD)-11)
__declspec(dllimport) HANDLE WINAPI GetStdHandle(DWORD nStdHandle);
__declspec(dllimport) BOOL WINAPI WriteFile(HANDLE hFile, const void* lpBuffer, DWORD nBytes,
                                            DWORD* lpWritten, void* lpOverlapped);
__declspec(dllimport) int WINAPI lstrlenA(const char* lpString);
__declspec(dllimport) int WINAPI lstrcmpW(const wchar_t* lpString1, const wchar_t* lpString2);
__declspec(dllimport) HANDLE WINAPI CreateEventW(void* lpAttributes, BOOL bManualReset,
                                                 BOOL bInitialState, const wchar_t* lpName);
__declspec(dllimport) BOOL WINAPI SetEvent(HANDLE hEvent);
__declspec(dllimport) DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
__declspec(dllimport) DWORD WINAPI GetTickCount(void);
__declspec(dllimport) void WINAPI ExitProcess(unsigned int uExitCode);
__declspec(dllimport) void WINAPI SysFreeString(wchar_t* bstrString);

/* The compiler's marker for floating-point use, which a C runtime would
 * define. */
int _fltused = 0;

/* Written by the capture's one streaming thread; the event that the main
 * thread waits on orders the reads after the writes. */
static volatile LONG s_lBadFrames;
static volatile LONG s_lWidth;
static HANDLE s_hFrame;

static void Say(const char* text)
{
    DWORD written;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, lstrlenA(text), &written, NULL);
}

static void __stdcall OnFrame(unsigned char* pixels, int32_t size, int32_t width, int32_t height,
                              int32_t deviceNumber, int32_t tag, int32_t context)
{
    if (!pixels || size != width * height * 3 || deviceNumber != 1 || tag != 77 ||
        context != 0x5A5A) {
        s_lBadFrames++;
    }
    s_lWidth = width;
    SetEvent(s_hFrame);
}

/* Waits for a frame of the given width, for up to ten seconds. */
static BOOL WaitForWidth(LONG width)
{
    DWORD start = GetTickCount();
    while (s_lWidth != width) {
        if (GetTickCount() - start > 10000) {
            return FALSE;
        }
        WaitForSingleObject(s_hFrame, 100);
    }
    return TRUE;
}

static int Run(void)
{
    wchar_t* name;
    s_hFrame = CreateEventW(NULL, FALSE, FALSE, NULL);
    if (_GetCaptureCount() != 1) {
        return 2;
    }
    name = _GetCaptureName(0);
    if (!name || lstrcmpW(name, L"Simulated Virtual Camera 1") != 0) {
        return 3;
    }
    SysFreeString(name);
    if (_GetCaptureName(1) != NULL) {
        return 4;
    }
    if (_CreateCapture(OnFrame, 0x5A5A, 0, 77) != 1 || _CreateCapture(OnFrame, 0, 1024, 0) != 0) {
        return 5;
    }
    _StartCapture(0);
    if (!WaitForWidth(320)) {
        return 6;
    }
    /* The camera, like most, takes a new format only while stopped. */
    _StopCapture(0);
    _SetVideoResolution(0, 24, 640, 480, 15);
    _StartCapture(0);
    if (!WaitForWidth(640)) {
        return 7;
    }
    if (_GetResolution(0) != ((int64_t)480 << 32 | 640)) {
        return 8;
    }
    _SetFrameRate(0, 30.0);
    _StopCapture(0);
    _ClearCapture(0);
    if (_GetResolution(0) != 0 || s_lBadFrames != 0) {
        return 9;
    }
    return 0;
}

void __cdecl ClientMain(void)
{
    int result = Run();
    Say(result == 0 ? "msvc client: frames at 320x240 and 640x480\n" : "msvc client: failed\n");
    ExitProcess((unsigned int)result);
}
