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

#define CAPTURE_LIBRARY_POINTER(ordinal, Name) PFN_##Name Name = nullptr;
    DSCAPTURE_EXPORTS(CAPTURE_LIBRARY_POINTER)
#undef CAPTURE_LIBRARY_POINTER

private:
    void* m_pHandle = nullptr;
    long m_lDroppedGraphs = 0;
};
