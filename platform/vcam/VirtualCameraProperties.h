// The camera's two property interfaces on its capture filter,
// IAMVideoProcAmp and IAMCameraControl: the same three calls, each on its
// own half of the camera's settings. The two share a shape but not a
// vtable, so each is an object of its own whose IUnknown is the filter's.
#pragma once

#include "VirtualCameraSettings.h"

template <class Interface, int kInterface>
class CVirtualCameraProperties : public CUnknown, public Interface {
public:
    CVirtualCameraProperties(LPUNKNOWN pOwner, CVirtualCameraSettings* pSettings,
                             const VirtualCameraHooks& hooks)
        : CUnknown(nullptr, pOwner), m_pSettings(pSettings), m_hooks(hooks)
    {
    }

    DECLARE_IUNKNOWN

    STDMETHODIMP GetRange(LONG lProperty, LONG* pMinimum, LONG* pMaximum, LONG* pStep,
                          LONG* pDefault, LONG* pCapsFlags) override
    {
        const HRESULT hr = Fault(0);
        if (hr != S_OK) {
            return hr;
        }
        return m_pSettings->GetRange(kInterface, lProperty, pMinimum, pMaximum, pStep, pDefault,
                                     pCapsFlags);
    }

    STDMETHODIMP Get(LONG lProperty, LONG* pValue, LONG* pFlags) override
    {
        const HRESULT hr = Fault(1);
        if (hr != S_OK) {
            return hr;
        }
        return m_pSettings->Get(kInterface, lProperty, pValue, pFlags);
    }

    STDMETHODIMP Set(LONG lProperty, LONG lValue, LONG lFlags) override
    {
        const HRESULT hr = Fault(2);
        if (hr != S_OK) {
            return hr;
        }
        return m_pSettings->Set(kInterface, lProperty, lValue, lFlags);
    }

private:
    // The host's answer for the operation, S_OK to go on.
    HRESULT Fault(int nOperation) const
    {
        static const char* const kNames[2][3] = {
            {"IAMVideoProcAmp::GetRange", "IAMVideoProcAmp::Get", "IAMVideoProcAmp::Set"},
            {"IAMCameraControl::GetRange", "IAMCameraControl::Get", "IAMCameraControl::Set"}};
        if (!m_hooks.pfnFault) {
            return S_OK;
        }
        return m_hooks.pfnFault(m_hooks.pContext, kNames[kInterface][nOperation]);
    }

    CVirtualCameraSettings* const m_pSettings;
    const VirtualCameraHooks m_hooks;
};

typedef CVirtualCameraProperties<IAMVideoProcAmp, VCAM_VIDEO_PROC_AMP> CVirtualCameraProcAmp;
typedef CVirtualCameraProperties<IAMCameraControl, VCAM_CAMERA_CONTROL> CVirtualCameraControl;
