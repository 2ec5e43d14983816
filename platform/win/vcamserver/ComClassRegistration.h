// The registry entries of this server's filters: each an in-process COM
// class of this server and a filter registered through DirectShow's filter
// mapper under a category, where device enumerators and the graph builder
// find it.
#pragma once

#include "platform.h"

// The class (HKEY_CLASSES_ROOT\CLSID\{clsid}: `pszName` and this server as
// its in-process server, for any apartment), then the filter `filter`
// describes under `category`, as the instance `pszInstance` (null: the
// class's own name). COM must be initialized on the calling thread.
HRESULT RegisterFilterClass(REFCLSID clsid, const wchar_t* pszName, const wchar_t* pszServerPath,
                            REFCLSID category, const wchar_t* pszInstance,
                            const REGFILTER2& filter);
// Both taken out again; removing what is not registered is no failure.
HRESULT UnregisterFilterClass(REFCLSID clsid, REFCLSID category, const wchar_t* pszInstance);
