// Camera controls of CaptureChannel: the library's one list of controls
// maps onto the two property interfaces of the device's capture filter,
// IAMVideoProcAmp for the picture and IAMCameraControl for the camera,
// which share one shape. The library checks a value against the range the
// device gives before the device sees it, since a device may clamp it
// without a word.
#include "channel/CaptureChannel.h"

namespace {

const LONG kFirstCameraControl = DSCAPTURE_CONTROL_PAN;
const LONG kModes = DSCAPTURE_CONTROL_AUTO | DSCAPTURE_CONTROL_MANUAL;

// The platform gives both interfaces' flags the values of the library's
// modes.
static_assert(VideoProcAmp_Flags_Auto == DSCAPTURE_CONTROL_AUTO &&
                  VideoProcAmp_Flags_Manual == DSCAPTURE_CONTROL_MANUAL &&
                  CameraControl_Flags_Auto == DSCAPTURE_CONTROL_AUTO &&
                  CameraControl_Flags_Manual == DSCAPTURE_CONTROL_MANUAL,
              "the platform's control flags are not the library's modes");

// A device without the property or the whole property set says so in one
// of these; any other failure is the device refusing.
int32_t DeviceFailure(HRESULT hr)
{
    if (hr == E_PROP_ID_UNSUPPORTED || hr == E_PROP_SET_UNSUPPORTED || hr == E_NOTIMPL) {
        return DSCAPTURE_NOT_SUPPORTED;
    }
    return DSCAPTURE_REFUSED;
}

// One control of the device: the interface that holds it, held for the
// call, and its property number there.
class DeviceControl {
public:
    DeviceControl(IBaseFilter* pFilter, LONG control)
        : m_pProcAmp(nullptr), m_pCamera(nullptr), m_lProperty(control)
    {
        if (control < kFirstCameraControl) {
            pFilter->QueryInterface(IID_IAMVideoProcAmp, reinterpret_cast<void**>(&m_pProcAmp));
        } else {
            m_lProperty = control - kFirstCameraControl;
            pFilter->QueryInterface(IID_IAMCameraControl, reinterpret_cast<void**>(&m_pCamera));
        }
    }
    ~DeviceControl()
    {
        if (m_pProcAmp) {
            m_pProcAmp->Release();
        }
        if (m_pCamera) {
            m_pCamera->Release();
        }
    }
    DeviceControl(const DeviceControl&) = delete;
    DeviceControl& operator=(const DeviceControl&) = delete;

    bool HasInterface() const { return m_pProcAmp || m_pCamera; }

    HRESULT GetRange(LONG* pMinimum, LONG* pMaximum, LONG* pStep, LONG* pDefault, LONG* pCaps)
    {
        return m_pProcAmp
                   ? m_pProcAmp->GetRange(m_lProperty, pMinimum, pMaximum, pStep, pDefault, pCaps)
                   : m_pCamera->GetRange(m_lProperty, pMinimum, pMaximum, pStep, pDefault, pCaps);
    }
    HRESULT Get(LONG* pValue, LONG* pFlags)
    {
        return m_pProcAmp ? m_pProcAmp->Get(m_lProperty, pValue, pFlags)
                          : m_pCamera->Get(m_lProperty, pValue, pFlags);
    }
    HRESULT Set(LONG value, LONG flags)
    {
        return m_pProcAmp ? m_pProcAmp->Set(m_lProperty, value, flags)
                          : m_pCamera->Set(m_lProperty, value, flags);
    }

    // The range as the library gives it, or the reason there is none.
    int32_t ReadRange(DSCAPTURE_CONTROL_RANGE* pRange)
    {
        LONG minimum = 0;
        LONG maximum = 0;
        LONG step = 0;
        LONG defaultValue = 0;
        LONG caps = 0;
        const HRESULT hr = GetRange(&minimum, &maximum, &step, &defaultValue, &caps);
        if (FAILED(hr)) {
            return DeviceFailure(hr);
        }
        *pRange = DSCAPTURE_CONTROL_RANGE{minimum, maximum, step, defaultValue, caps & kModes};
        return DSCAPTURE_OK;
    }

    // Sets `value` in `mode` where `range` allows both.
    int32_t SetWithin(const DSCAPTURE_CONTROL_RANGE& range, LONG value, LONG mode)
    {
        if ((range.modes & mode) == 0) {
            return DSCAPTURE_NOT_SUPPORTED;
        }
        if (mode == DSCAPTURE_CONTROL_MANUAL && (value < range.minimum || value > range.maximum)) {
            return DSCAPTURE_BAD_ARGUMENT;
        }
        // In auto mode the device picks the value; the default is what it
        // gets along.
        const HRESULT hr = Set(mode == DSCAPTURE_CONTROL_AUTO ? range.defaultValue : value, mode);
        return FAILED(hr) ? DeviceFailure(hr) : DSCAPTURE_OK;
    }

    // Reads the range, then sets `value` in `mode` within it.
    int32_t SetInRange(LONG value, LONG mode)
    {
        DSCAPTURE_CONTROL_RANGE range{};
        const int32_t result = ReadRange(&range);
        return result == DSCAPTURE_OK ? SetWithin(range, value, mode) : result;
    }

private:
    IAMVideoProcAmp* m_pProcAmp;
    IAMCameraControl* m_pCamera;
    LONG m_lProperty;
};

// Runs `action` on the device's control, once the control is one of the
// list and the device has its interface.
template <class Action>
int32_t OnDeviceControl(IBaseFilter* pFilter, LONG control, Action action)
{
    if (control < 0 || control >= DSCAPTURE_CONTROL_COUNT) {
        return DSCAPTURE_BAD_ARGUMENT;
    }
    if (!pFilter) {
        return DSCAPTURE_NO_DEVICE;
    }
    DeviceControl device(pFilter, control);
    return device.HasInterface() ? action(device) : DSCAPTURE_NOT_SUPPORTED;
}

} // namespace

int32_t CaptureChannel::GetControlRange(LONG control, DSCAPTURE_CONTROL_RANGE* pRange)
{
    if (!pRange) {
        return DSCAPTURE_BAD_ARGUMENT;
    }
    return OnDeviceControl(m_pCaptureFilter, control,
                           [&](DeviceControl& device) { return device.ReadRange(pRange); });
}

int32_t CaptureChannel::GetControl(LONG control, int32_t* pValue, int32_t* pMode)
{
    if (!pValue || !pMode) {
        return DSCAPTURE_BAD_ARGUMENT;
    }
    return OnDeviceControl(m_pCaptureFilter, control, [&](DeviceControl& device) {
        LONG value = 0;
        LONG flags = 0;
        const HRESULT hr = device.Get(&value, &flags);
        if (FAILED(hr)) {
            // Wine's capture filter fails Get with E_FAIL for a property its
            // camera lacks and says so only from GetRange (measured under
            // Wine 8.0): a refusal is one the range does not explain.
            DSCAPTURE_CONTROL_RANGE range{};
            const int32_t result = DeviceFailure(hr);
            return result == DSCAPTURE_REFUSED &&
                           device.ReadRange(&range) == DSCAPTURE_NOT_SUPPORTED
                       ? int32_t(DSCAPTURE_NOT_SUPPORTED)
                       : result;
        }
        *pValue = value;
        *pMode = flags & kModes;
        return int32_t(DSCAPTURE_OK);
    });
}

int32_t CaptureChannel::SetControl(LONG control, LONG value)
{
    return OnDeviceControl(m_pCaptureFilter, control, [&](DeviceControl& device) {
        return device.SetInRange(value, DSCAPTURE_CONTROL_MANUAL);
    });
}

int32_t CaptureChannel::SetControlAuto(LONG control)
{
    return OnDeviceControl(m_pCaptureFilter, control, [&](DeviceControl& device) {
        return device.SetInRange(0, DSCAPTURE_CONTROL_AUTO);
    });
}

int32_t CaptureChannel::SetControlDefault(LONG control)
{
    return OnDeviceControl(m_pCaptureFilter, control, [&](DeviceControl& device) {
        DSCAPTURE_CONTROL_RANGE range{};
        const int32_t result = device.ReadRange(&range);
        if (result != DSCAPTURE_OK) {
            return result;
        }
        const LONG mode = (range.modes & DSCAPTURE_CONTROL_MANUAL) ? DSCAPTURE_CONTROL_MANUAL
                                                                   : DSCAPTURE_CONTROL_AUTO;
        return device.SetWithin(range, range.defaultValue, mode);
    });
}
