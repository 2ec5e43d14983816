// Base of every kit object: counts the objects alive, which a COM server
// consults before it lets itself be unloaded (DllCanUnloadNow).
#pragma once

#include "KitPlatform.h"

class CBaseObject {
public:
    // `pName` names the object for a debugger; the kit keeps no registry of
    // names, so it is not stored.
    explicit CBaseObject(LPCTSTR pName);
    virtual ~CBaseObject();
    CBaseObject(const CBaseObject&) = delete;
    CBaseObject& operator=(const CBaseObject&) = delete;

    static LONG ObjectsActive();

private:
    static LONG volatile m_cObjects;
};
