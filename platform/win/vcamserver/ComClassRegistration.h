// The registry entries of this server's COM classes, and the filter mapper
// through which cameras and filters are registered with DirectShow.
#pragma once

#include "platform.h"

// HKEY_CLASSES_ROOT\CLSID\{clsid}: the class's name and this server as its
// in-process server, for any apartment.
HRESULT RegisterComClass(REFCLSID clsid, const wchar_t* pszName, const wchar_t* pszServerPath);
// Removing a class that is not registered is no failure.
HRESULT UnregisterComClass(REFCLSID clsid);

// A new CLSID_FilterMapper2; COM must be initialized on the calling thread.
HRESULT CreateFilterMapper(IFilterMapper2** ppMapper);
