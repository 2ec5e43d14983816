// What a test may learn, through the server's exported VirtualCameraProbe,
// of the cameras of one class in its process: the current format of the
// stream a camera delivers, which no client of a graph can see once the
// library owns the graph, and whether any of the class's filters is still
// alive. Windows
// types only, so that a test program includes it as it is.
#pragma once

#include <windows.h>

struct VirtualCameraState {
    // The format last given to the stream of any filter of the class: of
    // its first connected pin that carries frames, of its capture pin while
    // none is connected (the camera's stats).
    LONG lCaptureWidth;
    LONG lCaptureHeight;
    LONGLONG llCaptureAvgTimePerFrame;
    LONG lFiltersAlive;
    // Whether the filter that last started or stopped is running.
    LONG lRunning;
};

// The class named `pszKey` as DllInstall names it ("1", "independent",
// ...); FALSE, with nothing written, for a name the server does not know.
typedef BOOL(STDAPICALLTYPE* PFN_VirtualCameraProbe)(LPCWSTR pszKey, VirtualCameraState* pState);
