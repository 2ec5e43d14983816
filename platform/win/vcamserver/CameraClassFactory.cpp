#include "CameraClassFactory.h"

#include "CameraProbe.h"
#include "CameraRefusal.h"
#include "CameraUnplug.h"
#include "ServerModule.h"

CCameraClassFactory::CCameraClassFactory(const CameraClass* pClass) : m_pClass(pClass) {}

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
    config.hooks.pfnThreadStart = HoldServerModuleOnThread;
    config.hooks.pfnThreadEnd = LeaveThreadReleasingServerModule;
    config.hooks.pContext = const_cast<CameraClass*>(m_pClass);
    config.hooks.pfnIsUnplugged = IsCameraUnplugged;
    config.hooks.pfnFault = CameraRefusal;
    config.pStats = CameraStatsOf(m_pClass);
    return CreateVirtualCamera(&config, riid, ppv);
}
