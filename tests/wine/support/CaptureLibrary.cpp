/*
 * Builds the export table, the typed pointers and their lookups from the one list
 * DSCAPTURE_EXPORTS, so an entry added there reaches them all. Load fills the pointers through
 * ByName, and Unload, which the destructor and Load also call, clears them.
 */
#include "CaptureLibrary.h"

#include <cstdio>

const ExportEntry g_aExportTable[kExportCount] = {
#define EXPORT_ENTRY(ordinal, Name) {ordinal, "_" #Name},
    DSCAPTURE_EXPORTS(EXPORT_ENTRY)
#undef EXPORT_ENTRY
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
    // The first export missing is the one reported.
#define CAPTURE_EXPORTS_RESOLVE(ordinal, Name) \
    Resolve(*this, "_" #Name, &m_exports.Name, error) &&
    // Expands to Resolve(...) && Resolve(...) && true, so the first failure ends the chain with
    // its name still in error. The module then stays loaded until Unload.
    return DSCAPTURE_EXPORTS(CAPTURE_EXPORTS_RESOLVE) true;
#undef CAPTURE_EXPORTS_RESOLVE
}

void CaptureLibrary::Unload()
{
    if (m_hModule) {
        FreeLibrary(m_hModule);
        m_hModule = nullptr;
    }
    // Pointers into a freed module would dangle.
    m_exports = {};
}

FARPROC CaptureLibrary::ByName(const char* pszName) const
{
    return m_hModule ? GetProcAddress(m_hModule, pszName) : nullptr;
}

FARPROC CaptureLibrary::ByOrdinal(WORD wOrdinal) const
{
    return m_hModule ? GetProcAddress(m_hModule, MAKEINTRESOURCEA(wOrdinal)) : nullptr;
}
