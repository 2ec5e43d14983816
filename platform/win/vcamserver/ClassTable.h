// Lookups in this server's tables of classes (cameras, converters): each
// entry names its class (pClsid) and its DllInstall key (pszKey).
#pragma once

#include <cwchar>

#include "platform.h"

template <class Entry>
const Entry* FindClassEntry(const Entry* aEntries, int nEntries, REFCLSID clsid)
{
    for (int i = 0; i < nEntries; i++) {
        if (*aEntries[i].pClsid == clsid) {
            return &aEntries[i];
        }
    }
    return nullptr;
}

// `pszKey` runs up to `cchKey` characters, not necessarily terminated.
template <class Entry>
const Entry* FindClassEntryByKey(const Entry* aEntries, int nEntries, const wchar_t* pszKey,
                                 size_t cchKey)
{
    for (int i = 0; i < nEntries; i++) {
        const wchar_t* pszName = aEntries[i].pszKey;
        if (wcslen(pszName) == cchKey && wcsncmp(pszName, pszKey, cchKey) == 0) {
            return &aEntries[i];
        }
    }
    return nullptr;
}
