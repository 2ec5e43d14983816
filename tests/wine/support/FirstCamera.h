// The first video input device, bound as a filter, for the plain graphs
// that the suites and the benchmark build without the library.
#pragma once

#include <windows.h>

#include <dshow.h>

template <class T> void SafeRelease(T*& p)
{
    if (p) {
        p->Release();
        p = nullptr;
    }
}

// Null when there is no camera or it does not bind.
IBaseFilter* FirstCamera();
