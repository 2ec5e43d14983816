/*
 * Loads the capture DLL and turns its undecorated export names into typed function pointers. Load
 * looks them up through ByName, which needs the module handle already set. Load and the destructor
 * both go through Unload, so an instance holds at most one reference to the DLL.
 */
#include "CaptureLibrary.h"

#include <cstdio>

// Each 32-bit argument counts four bytes and a double eight: _SetFrameRate takes a device index
// and a double, 4 + 8 = 12.
const ExportEntry g_aExportTable[9] = {
    {1, "_StartCapture", 4},     {2, "_GetCaptureCount", 0},   {3, "_GetCaptureName", 4},
    {4, "_StopCapture", 4},      {5, "_SetVideoResolution", 20}, {6, "_SetFrameRate", 12},
    {7, "_CreateCapture", 16},   {8, "_ClearCapture", 4},      {9, "_GetResolution", 4},
};

namespace {

template <class T>
bool Resolve(const CaptureLibrary& library, const char* pszName, T* ppfn, char (&error)[256])
{
    *ppfn = reinterpret_cast<T>(reinterpret_cast<void*>(library.ByName(pszName)));
    if (!*ppfn) {
        std::snprintf(error, sizeof(error), "export %s not found", pszName);
        return false;
    }
    return true;
}

} // namespace

CaptureLibrary::~CaptureLibrary()
{
    Unload();
}

bool CaptureLibrary::Load(char (&error)[256])
{
    Unload();
    m_hModule = LoadLibraryW(FileName());
    if (!m_hModule) {
        std::snprintf(error, sizeof(error), "LoadLibrary failed: %lu", GetLastError());
        return false;
    }
    // Stops at the first missing export, which `error` then names; the module stays loaded until
    // Unload or the next Load.
    return Resolve(*this, "_StartCapture", &m_exports.StartCapture, error) &&
           Resolve(*this, "_GetCaptureCount", &m_exports.GetCaptureCount, error) &&
           Resolve(*this, "_GetCaptureName", &m_exports.GetCaptureName, error) &&
           Resolve(*this, "_StopCapture", &m_exports.StopCapture, error) &&
           Resolve(*this, "_SetVideoResolution", &m_exports.SetVideoResolution, error) &&
           Resolve(*this, "_SetFrameRate", &m_exports.SetFrameRate, error) &&
           Resolve(*this, "_CreateCapture", &m_exports.CreateCapture, error) &&
           Resolve(*this, "_ClearCapture", &m_exports.ClearCapture, error) &&
           Resolve(*this, "_GetResolution", &m_exports.GetResolution, error);
}

void CaptureLibrary::Unload()
{
    if (m_hModule) {
        FreeLibrary(m_hModule);
        m_hModule = nullptr;
    }
    // Pointers into a freed module would dangle, so they become null.
    m_exports = {};
}

FARPROC CaptureLibrary::ByName(const char* pszName) const
{
    return m_hModule ? GetProcAddress(m_hModule, pszName) : nullptr;
}

FARPROC CaptureLibrary::ByOrdinal(WORD wOrdinal) const
{
    // GetProcAddress takes an ordinal in the low word of the name pointer.
    return m_hModule ? GetProcAddress(m_hModule, MAKEINTRESOURCEA(wOrdinal)) : nullptr;
}
