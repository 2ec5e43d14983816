/*
 * Holds the current value and mode of each video and camera control, and turns them into drawing
 * adjustments. The configured ranges, defaults and capability flags decide which calls succeed;
 * the current settings are a separate table, filled at construction and changed by Set. Property
 * calls pass through Find, which rejects what the camera lacks before a table is indexed. Get,
 * Set, GetLevels and Defocus take m_cs around that table, so a reader gets a value together with
 * its own mode.
 */
#include "VirtualCameraSettings.h"

namespace {

// Both interfaces use this pair, since the CameraControl flags have the same values as the
// VideoProcAmp ones.
const LONG kAutoFlag = VideoProcAmp_Flags_Auto;
const LONG kManualFlag = VideoProcAmp_Flags_Manual;

LONG PropertyCount(int nInterface)
{
    return nInterface == VCAM_VIDEO_PROC_AMP ? VCAM_PROC_AMP_PROPERTIES : VCAM_CAMERA_PROPERTIES;
}

} // namespace

// Every setting starts at its default, automatic where it can be, as a
// camera comes up.
CVirtualCameraSettings::CVirtualCameraSettings(const VirtualCameraControls& controls)
    : m_controls(controls), m_aaCurrent{}
{
    for (int nInterface = 0; nInterface < 2; ++nInterface) {
        for (LONG lProperty = 0; lProperty < PropertyCount(nInterface); ++lProperty) {
            const VirtualCameraControl& control = m_controls.aaControls[nInterface][lProperty];
            // A property offering both modes starts automatic; one without the automatic flag
            // starts manual.
            const bool bAuto = (control.lCapsFlags & kAutoFlag) != 0;
            m_aaCurrent[nInterface][lProperty] = {control.lDefault, bAuto ? kAutoFlag : kManualFlag};
        }
    }
}

bool CVirtualCameraSettings::IsPresent(int nInterface) const
{
    // The identifier is tested first because it indexes abPresent.
    return (nInterface == VCAM_VIDEO_PROC_AMP || nInterface == VCAM_CAMERA_CONTROL) &&
           m_controls.abPresent[nInterface];
}

// Null stands alike for an absent interface, a property number out of range and an unsupported
// property, so callers need one test.
const VirtualCameraControl* CVirtualCameraSettings::Find(int nInterface, LONG lProperty) const
{
    if (!IsPresent(nInterface) || lProperty < 0 || lProperty >= PropertyCount(nInterface)) {
        return nullptr;
    }
    const VirtualCameraControl& control = m_controls.aaControls[nInterface][lProperty];
    return control.bSupported ? &control : nullptr;
}

// A property the device does not support answers E_PROP_ID_UNSUPPORTED
// ("IAMVideoProcAmp::GetRange method", "IAMCameraControl::GetRange
// method").
HRESULT CVirtualCameraSettings::GetRange(int nInterface, LONG lProperty, LONG* pMinimum,
                                         LONG* pMaximum, LONG* pStep, LONG* pDefault,
                                         LONG* pCapsFlags)
{
    if (!pMinimum || !pMaximum || !pStep || !pDefault || !pCapsFlags) {
        return E_POINTER;
    }
    const VirtualCameraControl* pControl = Find(nInterface, lProperty);
    if (!pControl) {
        return E_PROP_ID_UNSUPPORTED;
    }
    *pMinimum = pControl->lMinimum;
    *pMaximum = pControl->lMaximum;
    *pStep = pControl->lStep;
    *pDefault = pControl->lDefault;
    *pCapsFlags = pControl->lCapsFlags;
    return S_OK;
}

HRESULT CVirtualCameraSettings::Get(int nInterface, LONG lProperty, LONG* pValue, LONG* pFlags)
{
    if (!pValue || !pFlags) {
        return E_POINTER;
    }
    if (!Find(nInterface, lProperty)) {
        return E_PROP_ID_UNSUPPORTED;
    }
    CAutoLock lock(&m_cs);
    *pValue = m_aaCurrent[nInterface][lProperty].lValue;
    *pFlags = m_aaCurrent[nInterface][lProperty].lFlags;
    return S_OK;
}

// The flags name one mode, which the property must offer; a manual value
// lies within the range, else the call is an invalid argument ("IAMVideoProcAmp::Set
// method", "IAMCameraControl::Set method"). In the automatic mode the
// camera chooses the value itself: it reports its default.
HRESULT CVirtualCameraSettings::Set(int nInterface, LONG lProperty, LONG lValue, LONG lFlags)
{
    const VirtualCameraControl* pControl = Find(nInterface, lProperty);
    if (!pControl) {
        return E_PROP_ID_UNSUPPORTED;
    }
    // Comparing for equality refuses zero and both flags together, which a bit test alone would
    // let through.
    if ((lFlags != kAutoFlag && lFlags != kManualFlag) || (pControl->lCapsFlags & lFlags) == 0) {
        return E_INVALIDARG;
    }
    // In automatic mode lValue is ignored, so even one out of range succeeds.
    if (lFlags == kManualFlag && (lValue < pControl->lMinimum || lValue > pControl->lMaximum)) {
        return E_INVALIDARG;
    }
    CAutoLock lock(&m_cs);
    m_aaCurrent[nInterface][lProperty] = {lFlags == kAutoFlag ? pControl->lDefault : lValue,
                                          lFlags};
    return S_OK;
}

// Signed distance of a manual value from its default, scaled so that the full range equals span; a
// span of 0 leaves it unscaled. With range 0 to 100, default 50, value 75 and span 255, 25 * 255 /
// 100 gives 63. Automatic mode or an empty range gives 0, which also avoids dividing by zero. The
// caller holds m_cs.
LONGLONG CVirtualCameraSettings::ManualDistance(int nInterface, LONG lProperty, LONGLONG span)
{
    const VirtualCameraControl* pControl = Find(nInterface, lProperty);
    const Current& current = m_aaCurrent[nInterface][lProperty];
    if (!pControl || current.lFlags != kManualFlag || pControl->lMaximum <= pControl->lMinimum) {
        return 0;
    }
    const LONGLONG distance = static_cast<LONGLONG>(current.lValue) - pControl->lDefault;
    const LONGLONG range = static_cast<LONGLONG>(pControl->lMaximum) - pControl->lMinimum;
    return span ? distance * span / range : distance;
}

void CVirtualCameraSettings::GetLevels(int* pGainShift, int* pOffset)
{
    CAutoLock lock(&m_cs);
    // Exposure counts in its own units, limited to 8 either way: default -5 and manual -2 give 3.
    const LONGLONG shift = ManualDistance(VCAM_CAMERA_CONTROL, CameraControl_Exposure, 0);
    *pGainShift = static_cast<int>(shift < -8 ? -8 : shift > 8 ? 8 : shift);
    *pOffset = static_cast<int>(ManualDistance(VCAM_VIDEO_PROC_AMP, VideoProcAmp_Brightness, 255));
}

int CVirtualCameraSettings::Defocus()
{
    CAutoLock lock(&m_cs);
    // Direction is dropped: with range 0 to 250 and default 0, a manual 125 gives 128.
    const LONGLONG distance = ManualDistance(VCAM_CAMERA_CONTROL, CameraControl_Focus, 256);
    return static_cast<int>(distance < 0 ? -distance : distance);
}
