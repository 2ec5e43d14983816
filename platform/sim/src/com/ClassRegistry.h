// The classes that CoCreateInstance can create.
#pragma once

#include "simcom.h"

namespace sim {

// Creates one instance and answers the interface `riid` in `*ppv`. `pOuter`
// is non-null only for classes registered as aggregatable.
typedef HRESULT (*ClassCreator)(IUnknown* pOuter, REFIID riid, void** ppv);

// Registers a class under `clsid`. `pName` is the class's short name, used in
// the failure that tests inject into its creation: "CoCreateInstance(<name>)",
// e.g. "FilterGraph". Classes that are not aggregatable are refused with
// CLASS_E_NOAGGREGATION before their creator is called. A later registration
// of the same CLSID replaces the earlier one. `pName` must outlive the process
// (a string literal).
void RegisterClass(REFCLSID clsid, const char* pName, ClassCreator pfnCreate,
                   bool bAggregatable = false);

// Registers a class while the platform library loads:
//     static const sim::ClassRegistrar s_registrar(CLSID_FilterGraph, "FilterGraph", Create);
struct ClassRegistrar {
    ClassRegistrar(REFCLSID clsid, const char* pName, ClassCreator pfnCreate,
                   bool bAggregatable = false)
    {
        RegisterClass(clsid, pName, pfnCreate, bAggregatable);
    }
};

} // namespace sim
