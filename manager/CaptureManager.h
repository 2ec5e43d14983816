// The one object per loaded library: the directory of video input devices
// and the table of open captures.
#pragma once

#include "platform.h"
#include "include/dscapture.h"

class CaptureChannel;
class DeviceModeList;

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

    // A device's identity (manager/DeviceIdentity.cpp): read from the
    // device list alone, so they work from inside callbacks too.
    int32_t GetDevicePath(LONG index, BSTR* pPath);
    int32_t FindDevice(const wchar_t* pPath, int32_t* pIndex);

    // A device's modes by position (manager/DeviceModes.cpp); they ask the
    // device, and are refused from inside any capture's callback.
    int32_t GetModeCount(LONG index, int32_t* pCount);
    int32_t GetModes(LONG index, DSCAPTURE_MODE* pModes, int32_t capacity, int32_t* pCount);

    // Capture table.
    HRESULT CreateCapture(LONG index, LONG tag, FrameCallback callback, LONG context);
    void StartCapture(LONG index);
    void StopCapture(LONG index);
    void ClearCapture(LONG index);
    // Unload inside the platform's loader lock: every capture, in ascending
    // slot order, is abandoned (CaptureChannel::Abandon) instead of taken
    // down, and its slot emptied.
    //
    // From inside any capture's callback, create, start, stop and clear are
    // refused (create answers E_FAIL), for every slot.
    void AbandonCaptures();

    // Format requests; refused from inside any capture's callback.
    void SetVideoResolution(LONG index, LONG bits, LONG width, LONG height, LONG fps);
    bool SetFrameRate(LONG index, double fps);
    void GetResolution(LONG index, LONG* pWidth, LONG* pHeight);
    // Any mode of a capture's device, and the mode in use
    // (manager/FormatRequests.cpp).
    int32_t SetCaptureMode(LONG index, LONG width, LONG height, double fps, uint32_t subtype);
    int32_t GetCaptureMode(LONG index, DSCAPTURE_CAPTURE_MODE* pMode);

    // Camera controls of the slot's capture (DSCAPTURE_CONTROL); each
    // answers a DSCAPTURE_RESULT through WithCapture.
    int32_t GetControlRange(LONG index, LONG control, DSCAPTURE_CONTROL_RANGE* pRange);
    int32_t GetControl(LONG index, LONG control, int32_t* pValue, int32_t* pMode);
    int32_t SetControl(LONG index, LONG control, LONG value);
    int32_t SetControlAuto(LONG index, LONG control);
    int32_t SetControlDefault(LONG index, LONG control);

    // A capture's state and its last failure (manager/StateRequests.cpp).
    int32_t GetCaptureState(LONG index, int32_t* pState, int32_t* pLastFailure);

    // Captures that describe their frames, and the newest frame they keep
    // for polling (manager/FrameRequests.cpp). The copy works from
    // anywhere, callbacks included: it reads what the channel keeps, under
    // m_csTable.
    int32_t CreateCaptureEx(LONG index, FrameCallbackEx callback, void* pUser, LONG flags);
    int32_t CopyLatestFrame(LONG index, LONG layout, void* pBuffer, LONG stride, LONG bufferSize,
                            DSCAPTURE_FRAME* pFrame);

    // The calls beyond the nine on one slot's capture (manager/SlotCalls.h):
    // `action(pChannel)` runs on the slot's channel and gives the call's
    // DSCAPTURE_RESULT; a bad index or an empty slot answers for itself.
    // WithCapture is for a call that may wait for a streaming thread: it
    // holds the slot's lock and is refused inside callbacks. ReadCapture is
    // for one that only reads what the channel has recorded, from anywhere:
    // it holds m_csTable, so its action takes only locks after m_csTable in
    // the order below.
    // WithSlot is WithCapture for a call that also answers for an empty
    // slot: its action gets the slot's channel or null.
    template <class Action>
    int32_t WithCapture(LONG index, Action action);
    template <class Action>
    int32_t WithSlot(LONG index, Action action);
    template <class Action>
    int32_t ReadCapture(LONG index, Action action);

private:
    static bool IsSlot(LONG index) { return index >= 0 && index < CAPTURE_SLOTS; }
    // The channel in a valid, occupied slot, else null; it stays valid
    // while the caller holds the slot's lock or m_csTable.
    CaptureChannel* Channel(LONG index);
    // Empties the slot and takes down what it held; its slot lock is held.
    void TakeDown(LONG index);
    // The device at `index` as a filter, one reference for the caller: its
    // slot's capture's own (`pChannel`, may be null), else one bound for
    // the question; the slot's lock is held.
    IBaseFilter* OpenDeviceFilter(CaptureChannel* pChannel, LONG index);
    int32_t ReadModes(LONG index, DeviceModeList* pList);
    // A device's identity as GetDevicePath gives it, or null
    // (manager/DeviceIdentity.cpp).
    static BSTR IdentityOf(IMoniker* pMoniker);
    // Whether a device of that identity is on the machine now, by a fresh
    // walk of the category: the directory's one enumerator lists the
    // devices as they were when it was made. True when it cannot be told.
    bool IsDeviceListed(const wchar_t* pIdentity);
    // A new channel with the caller's reference, or null when none could be
    // made (no memory, or a thread outside COM, where no graph manager can
    // be made).
    static CaptureChannel* NewChannel();
    // Takes down what the slot held and puts `pChannel` there with the
    // caller's reference; its slot lock is held.
    void PlaceChannel(LONG index, CaptureChannel* pChannel);

    LONG m_nDeviceCount;
    ICreateDevEnum* m_pDevEnum;
    IEnumMoniker* m_pVideoEnum;
    CaptureChannel* m_apChannels[CAPTURE_SLOTS];

    // Locking, for the whole library: every export may be called from any
    // number of client threads at once, and the reading ones (the count, a
    // name, the requested size) from inside callbacks too.
    //
    // m_acsSlots[index] serializes the calls that change slot `index` or
    // its capture (create, start, stop, clear, the format requests) and is
    // held while they wait for the capture's streaming thread: a stop waits
    // for a callback in progress. No streaming thread ever takes one: from
    // inside any capture's callback those calls are refused before they
    // would, since waiting there for a streaming thread (the callback's own
    // or another capture's, whose callback may be waiting in turn) could
    // never end.
    //
    // m_csDirectory guards the walk of the one category enumerator and
    // m_nDeviceCount; m_csTable guards the slot pointers. Each is held only
    // for its own work, calling nothing that waits for a streaming thread or
    // takes another of these locks, so a callback may take either while its
    // capture's renderer locks are held. The per-frame path takes none of
    // them.
    //
    // Lock order, for the whole library, as the locks are taken:
    //   1. a slot lock (a client's call on that slot);
    //   2. the locks of the slot's graph manager and its filters, the
    //      sink's among them: m_StateChangeLock, m_InterfaceLock and
    //      m_RendererLock of the kit's renderer base (a stop, a run, a
    //      format change and a teardown go through them; a streaming
    //      thread holds the last two while it delivers a frame);
    //   3. the sink's m_csFrame (CaptureChannel), under which the client's
    //      callback runs;
    //   4. m_csDirectory or m_csTable, never both: taken by client calls
    //      and by callbacks alike;
    //   5. a channel's m_csRequest, the requested size (CaptureChannel);
    //   6. a channel's newest-frame reader lock (LatestFrame::m_csRead),
    //      taken under m_csTable by a copy of the newest frame.
    // A lock is never taken while one later in the list is held.
    CCritSec m_acsSlots[CAPTURE_SLOTS];
    CCritSec m_csDirectory;
    CCritSec m_csTable;

    // COM is left only for a CoInitialize that succeeded, on its own thread,
    // so that every thread's apartment stays balanced.
    HRESULT m_hrComInit;
    DWORD m_dwComThread;
};
