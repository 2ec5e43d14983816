// The loaded camera server's test exports: COM brings vcamserver.dll into
// the process with the first capture and keeps it as long as it needs it.
#pragma once

#include <windows.h>

// The export named `pszName`, typed by the caller; null while the server
// is not in the process.
FARPROC FindServerExport(const char* pszName);

template <typename Function> Function FindServerFunction(const char* pszName)
{
    return reinterpret_cast<Function>(reinterpret_cast<void*>(FindServerExport(pszName)));
}
