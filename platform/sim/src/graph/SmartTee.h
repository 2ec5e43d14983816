// The smart tee (CLSID_SmartTee), on the kit: one input and two outputs,
// "Capture" and "Preview". The capture output passes every sample on as it
// is; the preview output passes a copy without time stamps, so that a
// preview renderer shows each frame at once (measured under Wine 8.0). A
// busy preview either loses the frame, as Windows documents for the tee, or
// holds the stream up until a buffer comes back, as Wine's tee does: the
// choice is taken when the tee is created (SimSetSmartTeePreview).
#pragma once

#include "com/LiveObject.h"
#include "kit/kit.h"

namespace sim {

class CSmartTeeInputPin;
class CSmartTeeOutputPin;

class CSmartTee final : public CBaseFilter {
public:
    static HRESULT Create(IUnknown* pOuter, REFIID riid, void** ppv);
    // Public for CreateKitObject; the tee is made through Create.
    explicit CSmartTee(HRESULT* phr);

    int GetPinCount() override;
    CBasePin* GetPin(int n) override;

    CSmartTeeInputPin* InputPin() const { return m_pInput; }

    // A sample from the input, on the upstream's streaming thread: to the
    // capture output as it is, then to the preview output as an untimed
    // copy. Answers what the capture side answered.
    HRESULT DeliverSample(IMediaSample* pSample);
    HRESULT DeliverEndOfStream();
    HRESULT DeliverBeginFlush();
    HRESULT DeliverEndFlush();
    HRESULT DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate);

    // Whether the preview waits for a buffer rather than drop the frame.
    bool PreviewWaits() const { return m_bPreviewWaits; }

    // Serialises samples through the tee. State changes do not take it: a
    // stop must not wait behind a delivery that a downstream renderer holds.
    CCritSec m_csReceive;

private:
    ~CSmartTee() override;

    CLiveObject m_liveObject;
    const bool m_bPreviewWaits;
    CCritSec m_csFilter; // the filter lock: state, clock and every pin's connection
    CSmartTeeInputPin* m_pInput;
    CSmartTeeOutputPin* m_pCapture;
    CSmartTeeOutputPin* m_pPreview;
};

} // namespace sim
