// The virtual camera: a live capture source filter whose pins, formats and
// behaviour come from a VirtualCameraConfig. One sensor feeds every pin: the
// capture and preview pins share the current format, which IAMStreamConfig
// on either changes, and the filter's streaming thread delivers each frame
// to whichever of them is connected.
#pragma once

#include <memory>

#include "TestPattern.h"
#include "VirtualCameraConfig.h"
#include "VirtualCameraStream.h"

class CVirtualCameraPin;

class CVirtualCamera : public CBaseFilter, public IAMFilterMiscFlags {
public:
    // A new filter as `config` describes, asked for `riid`.
    static HRESULT Create(const VirtualCameraConfig& config, REFIID riid, void** ppv);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IMediaFilter. A live source: pausing produces nothing and answers
    // VFW_S_CANT_CUE; frames flow only while running.
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME tStart) override;
    STDMETHODIMP GetState(DWORD dwMSecs, FILTER_STATE* State) override;

    // IBaseFilter
    STDMETHODIMP EnumPins(IEnumPins** ppEnum) override;

    // IAMFilterMiscFlags
    STDMETHODIMP_(ULONG) GetMiscFlags() override;

    int GetPinCount() override;
    CBasePin* GetPin(int n) override;

    // --- for the pins
    const VirtualCameraConfig& Config() const { return m_config; }
    // The host's injected answer for `pOperation`, S_OK to go on.
    HRESULT Fault(const char* pOperation);
    void CountCall(LONG VirtualCameraStats::*pCounter);
    void RecordSchedule(REFERENCE_TIME due, ULONG frame);
    // The type offered at `iPosition` by a pin sharing the current format:
    // every configured format, or only the current one once SetFormat chose
    // it.
    HRESULT GetOfferedType(int iPosition, CMediaType* pmt);
    // The current format as GetFormat reports it, or as the connection uses
    // it (`bReported` false: its own format type); the version counts changes.
    HRESULT GetCurrentType(CMediaType* pmt, bool bReported, LONG* pVersion);
    // Whether a pin sharing the current format may connect with `pmt`.
    HRESULT CheckStreamType(const CVirtualCameraPin* pPin, const CMediaType* pmt);
    // A connection agreed on `mt`: it becomes the current format.
    void AgreeFormat(const CMediaType& mt);
    // IAMStreamConfig::SetFormat once it reached the device.
    HRESULT SetFormat(const AM_MEDIA_TYPE* pmt);
    // Room for a frame of any offered format.
    LONG LargestImageSize() const { return m_lLargestImage; }

    // --- for the streaming thread
    REFERENCE_TIME FrameInterval();
    // Captures frame `frame` and hands it to every connected streaming pin,
    // time-stamped from `pStart` (none when null); answers the frame time of
    // the format it was captured in.
    REFERENCE_TIME DeliverFrame(ULONG frame, const REFERENCE_TIME* pStart);

private:
    CVirtualCamera(const VirtualCameraConfig& config, HRESULT* phr);
    ~CVirtualCamera() override;

    void Record(const char* pEvent);
    HRESULT PauseLocked();
    // With m_csFormat held: makes format `nFormat` at `avgTimePerFrame` current.
    HRESULT ApplyFormatLocked(int nFormat, REFERENCE_TIME avgTimePerFrame, bool bChosen);
    // A format accepted by every receiver while streaming: the next samples
    // carry it.
    HRESULT ChangeStreamFormat(int nFormat, REFERENCE_TIME avgTimePerFrame);
    void SetRunning(bool bRunning);

    CCritSec m_csFilter;          // the filter lock: state, clock, pins' connections
    VirtualCameraConfig m_config; // fixed after construction
    LONG m_lLargestImage;

    // The current format, shared by the capture and preview pins.
    CCritSec m_csFormat;          // guards the fields below; the streaming thread takes it
    int m_nFormat;                // position in m_config.aFormats, -1 without formats
    REFERENCE_TIME m_tAvgTimePerFrame;
    bool m_bFormatChosen;         // SetFormat chose it: the pins offer nothing else
    LONG m_lFormatVersion;        // counts changes of the current format
    CMediaType m_mtCurrent;       // the current format as the pins offer it

    // Streaming thread only.
    LONG m_lCapturedVersion;      // format version of m_mtCaptured
    CMediaType m_mtCaptured;      // the format of the frame being delivered
    CTestPattern m_pattern;

    std::unique_ptr<CVirtualCameraPin> m_apPins[2];
    int m_nPins;
    CVirtualCameraStream m_stream; // last: stopped before anything else goes
};
