/*
 * Finds the export without loading the server or adding a reference.
 */
#include "ServerExport.h"

FARPROC FindServerExport(const char* pszName)
{
    HMODULE hServer = GetModuleHandleW(L"vcamserver.dll");
    return hServer ? GetProcAddress(hServer, pszName) : nullptr;
}
