// Loads the capture library the way a client does, by path, and finds its
// nine exports by name.
#pragma once

#include "include/dscapture.h"

class CaptureLibrary {
public:
    CaptureLibrary() = default;
    ~CaptureLibrary() { Unload(); }
    CaptureLibrary(const CaptureLibrary&) = delete;
    CaptureLibrary& operator=(const CaptureLibrary&) = delete;

    // Loads the library and resolves every export; false (with a gtest
    // failure) when the library or an export is missing.
    bool Load();
    void Unload();
    bool IsLoaded() const { return m_pHandle != nullptr; }
    // Graph managers the last unload left behind, emptied.
    long DroppedGraphs() const { return m_lDroppedGraphs; }

    // True while the library's image is still mapped into the process.
    static bool IsResident();

    PFN_GetCaptureCount GetCaptureCount = nullptr;
    PFN_GetCaptureName GetCaptureName = nullptr;
    PFN_CreateCapture CreateCapture = nullptr;
    PFN_StartCapture StartCapture = nullptr;
    PFN_StopCapture StopCapture = nullptr;
    PFN_ClearCapture ClearCapture = nullptr;
    PFN_SetVideoResolution SetVideoResolution = nullptr;
    PFN_SetFrameRate SetFrameRate = nullptr;
    PFN_GetResolution GetResolution = nullptr;

private:
    void* m_pHandle = nullptr;
    long m_lDroppedGraphs = 0;
};
