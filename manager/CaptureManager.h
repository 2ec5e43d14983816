// The one object per loaded library: the directory of video input devices
// and the table of open captures.
#pragma once

#include "platform.h"
#include "include/dscapture.h"

class CaptureChannel;

// Slots of the capture table; slot indices run from 0 to CAPTURE_SLOTS - 1.
constexpr LONG CAPTURE_SLOTS = 1024;

class CaptureManager {
public:
    // Initializes COM on the calling thread and empties the directory and
    // every slot.
    CaptureManager();
    // Takes every capture down in ascending slot order, then releases the
    // directory and leaves COM.
    ~CaptureManager();

    CaptureManager(const CaptureManager&) = delete;
    CaptureManager& operator=(const CaptureManager&) = delete;

    // Device directory.
    void OpenDirectory();
    LONG GetCaptureCount();
    IMoniker* GetDeviceMoniker(LONG index);
    BSTR GetCaptureName(LONG index);

    // Capture table.
    HRESULT CreateCapture(LONG index, LONG tag, FrameCallback callback, LONG context);
    void StartCapture(LONG index);
    void StopCapture(LONG index);
    void ClearCapture(LONG index);
    // Unload inside the platform's loader lock: every capture, in ascending
    // slot order, is abandoned (CaptureChannel::Abandon) instead of taken
    // down, and its slot emptied.
    void AbandonCaptures();

    // Format requests.
    void SetVideoResolution(LONG index, LONG bits, LONG width, LONG height, LONG fps);
    bool SetFrameRate(LONG index, double fps);
    void GetResolution(LONG index, LONG* pWidth, LONG* pHeight);

private:
    static bool IsSlot(LONG index) { return index >= 0 && index < CAPTURE_SLOTS; }
    // The channel in a valid, occupied slot, else null.
    CaptureChannel* Channel(LONG index) const;
    // A capture's own callback must not take its capture down: that would
    // wait for itself, or free the channel under its own feet.
    bool IsCalledFromOwnCallback(LONG index) const;
    void TakeDown(LONG index);

    LONG m_nDeviceCount;
    ICreateDevEnum* m_pDevEnum;
    IEnumMoniker* m_pVideoEnum;
    CaptureChannel* m_apChannels[CAPTURE_SLOTS];

    // COM is left only for a CoInitialize that succeeded, on its own thread,
    // so that every thread's apartment stays balanced.
    HRESULT m_hrComInit;
    DWORD m_dwComThread;
};
