// The capture library loaded as a Windows client loads it: LoadLibrary, and
// every export looked up by name with GetProcAddress, typed from the
// library's own header.
#pragma once

#include <windows.h>

#include <cstdint>

#include "include/dscapture.h"

struct CaptureExports {
#define CAPTURE_EXPORTS_POINTER(ordinal, Name) PFN_##Name Name;
    DSCAPTURE_EXPORTS(CAPTURE_EXPORTS_POINTER)
#undef CAPTURE_EXPORTS_POINTER
};

// One export as the library's table records it.
struct ExportEntry {
    WORD wOrdinal;
    const char* pszName;
};

// Every export of the header's list, in the order of its ordinal.
#define EXPORT_COUNT(ordinal, Name) +1
constexpr int kExportCount = 0 DSCAPTURE_EXPORTS(EXPORT_COUNT);
#undef EXPORT_COUNT
extern const ExportEntry g_aExportTable[kExportCount];

// What _GetResolution answers for a request of `width` x `height`: the
// width in the low 32 bits, the height in the high ones.
inline int64_t Resolution(int32_t width, int32_t height)
{
    return int64_t(uint64_t(uint32_t(width)) | (uint64_t(uint32_t(height)) << 32));
}

class CaptureLibrary {
public:
    CaptureLibrary() = default;
    ~CaptureLibrary();
    CaptureLibrary(const CaptureLibrary&) = delete;
    CaptureLibrary& operator=(const CaptureLibrary&) = delete;

    // The DLL beside the running executable.
    static const wchar_t* FileName() { return L"dscapture.dll"; }
    static bool IsInProcess() { return GetModuleHandleW(FileName()) != nullptr; }

    // False, with the reason in `error`, when the DLL or an export is missing.
    bool Load(char (&error)[256]);
    // FreeLibrary; the exports are gone afterwards.
    void Unload();
    bool IsLoaded() const { return m_hModule != nullptr; }

    HMODULE Module() const { return m_hModule; }
    const CaptureExports& operator*() const { return m_exports; }
    const CaptureExports* operator->() const { return &m_exports; }

    FARPROC ByName(const char* pszName) const;
    FARPROC ByOrdinal(WORD wOrdinal) const;

private:
    HMODULE m_hModule = nullptr;
    CaptureExports m_exports = {};
};
