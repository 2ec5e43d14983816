// The current values of a camera's picture and camera settings, behind both
// of its property interfaces: what GetRange, Get and Set answer, and the
// level shift brightness gives the picture. Any thread; the streaming
// thread reads the shift before each frame.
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

    // Levels (out of 255) that the picture's background is shifted by: the
    // brightness's distance from its default, the whole range spanning 255
    // levels; 0 without a manual brightness.
    int LevelOffset();

private:
    struct Current {
        LONG lValue;
        LONG lFlags;
    };

    // The property's range, or null for one the interface does not have.
    const VirtualCameraControl* Find(int nInterface, LONG lProperty) const;

    const VirtualCameraControls m_controls;
    CCritSec m_cs; // guards m_aaCurrent; held for nothing else
    Current m_aaCurrent[2][VCAM_MAX_PROPERTIES];
};
