// The converters this server can register beside its cameras, each a COM
// class of its own: filters that turn a webcam's formats into RGB for the
// platform's intelligent connect.
#pragma once

#include "platform.h"

struct ConverterClass {
    const CLSID* pClsid;
    // The name chosen on the DllInstall command line.
    const wchar_t* pszKey;
    // Its name in a graph and in the filter mapper.
    const wchar_t* pszName;
    // What the filter mapper is told of its pins, all under MEDIATYPE_Video.
    const GUID* const* apInputSubtypes;
    int nInputSubtypes;
    const GUID* const* apOutputSubtypes;
    int nOutputSubtypes;
    HRESULT (*pfnCreate)(IUnknown* pOuter, REFIID riid, void** ppv);
};

extern const ConverterClass g_aConverterClasses[];
extern const int g_nConverterClasses;

const ConverterClass* FindConverterClass(REFCLSID clsid);
// `pszKey` runs up to `cchKey` characters, not necessarily terminated.
const ConverterClass* FindConverterClassByKey(const wchar_t* pszKey, size_t cchKey);
