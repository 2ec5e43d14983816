#include "CaptureLibrary.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "simctl.h"

namespace {

template <class T>
bool Resolve(void* pHandle, const char* pName, T* pFunction)
{
    *pFunction = reinterpret_cast<T>(dlsym(pHandle, pName));
    EXPECT_NE(nullptr, *pFunction) << "export " << pName << " is missing";
    return *pFunction != nullptr;
}

} // namespace

bool CaptureLibrary::Load()
{
    m_pHandle = dlopen(DSCAPTURE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(nullptr, m_pHandle) << dlerror();
    if (!m_pHandle) {
        return false;
    }
    bool ok = true;
#define CAPTURE_LIBRARY_RESOLVE(ordinal, Name) ok &= Resolve(m_pHandle, "_" #Name, &Name);
    DSCAPTURE_EXPORTS(CAPTURE_LIBRARY_RESOLVE)
#undef CAPTURE_LIBRARY_RESOLVE
    return ok;
}

void CaptureLibrary::Unload()
{
    if (m_pHandle) {
        EXPECT_EQ(0, dlclose(m_pHandle)) << dlerror();
        m_pHandle = nullptr;
        // The library leaves the graph managers of its open captures behind,
        // emptied, since they cannot be released inside the loader lock; the
        // end of the process would take them.
        m_lDroppedGraphs = SimDropEmptiedGraphs();
    }
}

bool CaptureLibrary::IsResident()
{
    // RTLD_NOLOAD maps nothing and yields a handle only if the library is already present. That
    // handle counts as a reference, so it is closed again below.
    void* pHandle = dlopen(DSCAPTURE_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    if (!pHandle) {
        return false;
    }
    dlclose(pHandle);
    return true;
}
