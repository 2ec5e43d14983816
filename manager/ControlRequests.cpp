// Camera control requests of CaptureManager: each asks the device, so each
// waits for it under the slot's lock and is refused inside callbacks.
#include "manager/SlotCalls.h"

int32_t CaptureManager::GetControlRange(LONG index, LONG control, DSCAPTURE_CONTROL_RANGE* pRange)
{
    return WithCapture(index, [&](CaptureChannel* pChannel) {
        return pChannel->GetControlRange(control, pRange);
    });
}

int32_t CaptureManager::GetControl(LONG index, LONG control, int32_t* pValue, int32_t* pMode)
{
    return WithCapture(index, [&](CaptureChannel* pChannel) {
        return pChannel->GetControl(control, pValue, pMode);
    });
}

int32_t CaptureManager::SetControl(LONG index, LONG control, LONG value)
{
    return WithCapture(index, [&](CaptureChannel* pChannel) {
        return pChannel->SetControl(control, value);
    });
}

int32_t CaptureManager::SetControlAuto(LONG index, LONG control)
{
    return WithCapture(index,
                       [&](CaptureChannel* pChannel) { return pChannel->SetControlAuto(control); });
}

int32_t CaptureManager::SetControlDefault(LONG index, LONG control)
{
    return WithCapture(index, [&](CaptureChannel* pChannel) {
        return pChannel->SetControlDefault(control);
    });
}
