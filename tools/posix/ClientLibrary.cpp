/*
 * Wraps dlopen, dlsym and dlclose: Load must succeed before Find is used, and the exports must not
 * be called after the object is destroyed.
 */
#include "../ClientLibrary.h"

#include <dlfcn.h>

#include <cstdlib>

#include "simcom.h"

ClientLibrary::~ClientLibrary()
{
    if (m_pHandle) {
        dlclose(m_pHandle);
    }
}

// The build's own library, unless DSCAPTURE_LIBRARY names another build of it.
bool ClientLibrary::Load(std::string* pReason)
{
    const char* pPath = std::getenv("DSCAPTURE_LIBRARY");
    // RTLD_NOW makes an unresolved function fail here, with a reason, not at a later call.
    m_pHandle = dlopen(pPath ? pPath : DSCAPTURE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!m_pHandle) {
        *pReason = dlerror();
    }
    return m_pHandle != nullptr;
}

ClientLibrary::Export ClientLibrary::Find(const char* pName) const
{
    return reinterpret_cast<Export>(dlsym(m_pHandle, pName));
}

void ClientLibrary::FreeName(wchar_t* pName)
{
    SysFreeString(pName);
}
