/*
 * Turns a request for one camera class into a configured virtual camera. CreateInstance lets the
 * class fill in the configuration, adds the server's own hooks and counters, and hands the result
 * to CreateVirtualCamera. Factory lifetime and LockServer go through the same module lock and
 * unlock calls, so each lock needs its matching unlock.
 */
#include "CameraClassFactory.h"

#include "CameraProbe.h"
#include "CameraUnplug.h"
#include "ServerModule.h"

// A live factory keeps the server loaded.
CCameraClassFactory::CCameraClassFactory(const CameraClass* pClass) : m_pClass(pClass), m_lRef(1)
{
    LockServerModule();
}

CCameraClassFactory::~CCameraClassFactory()
{
    UnlockServerModule();
}

STDMETHODIMP CCameraClassFactory::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) {
        return E_POINTER;
    }
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
        *ppv = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CCameraClassFactory::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_lRef));
}

STDMETHODIMP_(ULONG) CCameraClassFactory::Release()
{
    const LONG lRef = InterlockedDecrement(&m_lRef);
    if (lRef == 0) {
        delete this;
    }
    // Returns the local copy, since m_lRef no longer exists once the object has deleted itself.
    return static_cast<ULONG>(lRef);
}

STDMETHODIMP CCameraClassFactory::CreateInstance(IUnknown* pOuter, REFIID riid, void** ppv)
{
    if (!ppv) {
        return E_POINTER;
    }
    *ppv = nullptr;
    if (pOuter) {
        return CLASS_E_NOAGGREGATION;
    }
    VirtualCameraConfig config;
    m_pClass->pfnConfigure(&config);
    // Set after pfnConfigure, so that nothing it writes can replace them.
    config.hooks.pfnThreadStart = HoldServerModuleOnThread;
    config.hooks.pfnThreadEnd = LeaveThreadReleasingServerModule;
    config.hooks.pContext = const_cast<CameraClass*>(m_pClass);
    config.hooks.pfnIsUnplugged = IsCameraUnplugged;
    config.pStats = CameraStatsOf(m_pClass);
    return CreateVirtualCamera(&config, riid, ppv);
}

STDMETHODIMP CCameraClassFactory::LockServer(BOOL bLock)
{
    if (bLock) {
        LockServerModule();
    } else {
        UnlockServerModule();
    }
    return S_OK;
}
