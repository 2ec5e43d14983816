// The current values of a camera's picture and camera settings, behind both
// of its property interfaces: what GetRange, Get and Set answer, and what
// exposure and brightness do to the picture's levels. Any thread; the
// streaming thread reads the levels before each frame.
#pragma once

#include "VirtualCameraConfig.h"

class CVirtualCameraSettings {
public:
    explicit CVirtualCameraSettings(const VirtualCameraControls& controls);

    CVirtualCameraSettings(const CVirtualCameraSettings&) = delete;
    CVirtualCameraSettings& operator=(const CVirtualCameraSettings&) = delete;

    bool IsPresent(int nInterface) const;
    HRESULT GetRange(int nInterface, LONG lProperty, LONG* pMinimum, LONG* pMaximum, LONG* pStep,
                     LONG* pDefault, LONG* pCapsFlags);
    HRESULT Get(int nInterface, LONG lProperty, LONG* pValue, LONG* pFlags);
    HRESULT Set(int nInterface, LONG lProperty, LONG lValue, LONG lFlags);

    // What the picture's background levels go through (CTestPattern::
    // SetLevels). The gain: a manual exposure's distance from its default,
    // in steps of log2 seconds, each doubling or halving the light, at
    // most 8 either way. The offset: a manual brightness's distance from
    // its default, the whole range spanning 255 levels. Both 0 in auto
    // mode and without the control.
    void GetLevels(int* pGainShift, int* pOffset);
    // How far out of focus the picture is (CTestPattern::SetDefocus): a
    // manual focus's distance from its default, where the lens is sharp on
    // the test chart, in 256ths of the focus's whole range; 0 in auto mode
    // (the camera finds the focus) and without the control.
    int Defocus();

private:
    struct Current {
        LONG lValue;
        LONG lFlags;
    };

    // The property's range, or null for one the interface does not have.
    const VirtualCameraControl* Find(int nInterface, LONG lProperty) const;
    // A manual value's distance from the property's default, scaled to
    // `span` over the whole range (`span` 0: unscaled); 0 in auto mode or
    // without the property. m_cs is held.
    LONGLONG ManualDistance(int nInterface, LONG lProperty, LONGLONG span);

    const VirtualCameraControls m_controls;
    CCritSec m_cs; // guards m_aaCurrent; held for nothing else
    Current m_aaCurrent[2][VCAM_MAX_PROPERTIES];
};
