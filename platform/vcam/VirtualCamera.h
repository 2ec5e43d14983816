// The virtual camera: a live capture source filter whose pins, formats and
// behaviour come from a VirtualCameraConfig. A sensor holds a current format
// and feeds the pins that stream it: one sensor feeds both the capture and
// the preview pin, so that IAMStreamConfig on either changes both, unless
// the layout gives each pin a sensor of its own. The filter's streaming
// thread delivers each frame to whichever pins are connected. The filter
// answers for IAMVideoProcAmp and IAMCameraControl when its configuration
// has them, and its picture follows the brightness set.
#pragma once

#include <memory>

#include "TestPattern.h"
#include "VirtualCameraConfig.h"
#include "VirtualCameraProperties.h"
#include "VirtualCameraSettings.h"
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
    // Whether the camera has been pulled out, and the graph's news of it.
    bool IsUnplugged();
    void ReportDeviceLost();
    // The type offered at `iPosition` by a streaming pin: every configured
    // format, or only its sensor's current one once SetFormat chose it.
    HRESULT GetOfferedType(const CVirtualCameraPin* pPin, int iPosition, CMediaType* pmt);
    // The current format of the pin's sensor as GetFormat reports it, or as
    // the connection uses it (`bReported` false: its own format type); the
    // version counts changes.
    HRESULT GetCurrentType(const CVirtualCameraPin* pPin, CMediaType* pmt, bool bReported,
                           LONG* pVersion);
    // Whether a streaming pin may connect with `pmt`.
    HRESULT CheckStreamType(const CVirtualCameraPin* pPin, const CMediaType* pmt);
    // A connection agreed on `mt`: it becomes the pin's sensor's format.
    void AgreeFormat(const CVirtualCameraPin* pPin, const CMediaType& mt);
    // A streaming pin is about to lose its connection: the stats may show
    // another pin's format from now on.
    void ConnectionChanged(const CVirtualCameraPin* pLeaving);
    // IAMStreamConfig::SetFormat on `pPin` once it reached the device.
    HRESULT SetFormat(CVirtualCameraPin* pPin, const AM_MEDIA_TYPE* pmt);
    // Room for a frame of any offered format.
    LONG LargestImageSize() const { return m_lLargestImage; }

    // --- for the streaming thread
    REFERENCE_TIME FrameInterval();
    // Captures frame `frame` and hands it to every connected streaming pin,
    // time-stamped from `pStart` (none when null); answers the frame time of
    // the format it was captured in.
    REFERENCE_TIME DeliverFrame(ULONG frame, const REFERENCE_TIME* pStart);
    // Draws frame `frame` ahead of its time into a buffer of each streaming
    // pin, as a device's frame lies complete in its buffer when it falls
    // due; DeliverFrame then only stamps and sends it.
    void PrepareFrame(ULONG frame);
    // Gives back the buffers of frames prepared and never delivered.
    void DropPreparedFrames();

private:
    // One current format and what the streaming thread keeps for it.
    struct Sensor {
        // Guarded by m_csFormat.
        int nFormat = -1; // position in m_config.aFormats, -1 without formats
        REFERENCE_TIME tAvgTimePerFrame = 0;
        bool bChosen = false; // SetFormat chose it: its pins offer nothing else
        LONG lVersion = 0;    // counts changes of the current format
        CMediaType mtCurrent; // the current format as the pins offer it
        // Streaming thread only.
        LONG lCapturedVersion = -1; // format version of mtCaptured
        CMediaType mtCaptured;      // the format of the frame being delivered
        CTestPattern pattern;
    };

    CVirtualCamera(const VirtualCameraConfig& config, HRESULT* phr);
    ~CVirtualCamera() override;

    void Record(const char* pEvent);
    HRESULT PauseLocked();
    // The sensor's current format for the frame about to be captured, its
    // frame time and version, with the background drawn for it; false when
    // the sensor has no format to capture in.
    bool CaptureFormat(Sensor& sensor, REFERENCE_TIME* pAvgTimePerFrame, LONG* pVersion);
    Sensor& SensorOf(const CVirtualCameraPin* pPin);
    // Whether `pPin` streams from `sensor`.
    bool Streams(const CVirtualCameraPin* pPin, const Sensor& sensor);
    // SetFormat's steps. The check: the offered format `pmt` asks for, the
    // frame time to run at and the type the pins will carry for it.
    HRESULT ChooseFormat(const AM_MEDIA_TYPE* pmt, int* pnFormat,
                         REFERENCE_TIME* pAvgTimePerFrame, CMediaType* pmtNew);
    // The connected pins that stream from `sensor`, and whether the filter
    // runs; VFW_E_NOT_STOPPED where a running filter takes no change.
    struct Receivers;
    HRESULT FindReceivers(const Sensor& sensor, Receivers* pReceivers, bool* pbRunning);
    // Stopped: the format applied and every receiver connected again with it.
    HRESULT ReconnectReceivers(Sensor& sensor, int nFormat, REFERENCE_TIME avgTimePerFrame,
                               const Receivers& receivers, const CMediaType& mt);
    // With m_csFormat held: makes format `nFormat` at `avgTimePerFrame`
    // current on `sensor`.
    HRESULT ApplyFormatLocked(Sensor& sensor, int nFormat, REFERENCE_TIME avgTimePerFrame,
                              bool bChosen);
    // A format accepted by every receiver while streaming: the next samples
    // carry it.
    HRESULT ChangeStreamFormat(Sensor& sensor, int nFormat, REFERENCE_TIME avgTimePerFrame);
    void SetRunning(bool bRunning);
    // With m_csFormat held: the sensor the host's stats describe, and
    // their update.
    Sensor& StatsSensor(const CVirtualCameraPin* pLeaving);
    void PublishStatsLocked(const Sensor& sensor);

    CCritSec m_csFilter;          // the filter lock: state, clock, pins' connections
    VirtualCameraConfig m_config; // fixed after construction
    LONG m_lLargestImage;

    CVirtualCameraSettings m_settings;
    std::unique_ptr<CVirtualCameraProcAmp> m_pProcAmp;       // null without the interface
    std::unique_ptr<CVirtualCameraControl> m_pCameraControl; // null without the interface

    CCritSec m_csFormat;  // guards the sensors' formats; the streaming thread takes it
    Sensor m_aSensors[2]; // the first feeds the capture pin, and every pin when shared
    int m_nSensors;

    std::unique_ptr<CVirtualCameraPin> m_apPins[2];
    int m_nPins;
    CVirtualCameraStream m_stream; // last: stopped before anything else goes
};
