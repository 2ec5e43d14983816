// The object behind one occupied slot: a renderer filter that hands every
// sample's buffer to the client's callback, and the owner of the filter
// graph in which it sits.
#pragma once

#include "platform.h"
#include "channel/KeptFormats.h"
#include "channel/FrameCounter.h"
#include "include/dscapture.h"

class LatestFrame;

class CaptureChannel : public CBaseRenderer {
public:
    // Builds the renderer base and the channel's own filter graph manager;
    // `phr`, preset to S_OK by the caller, holds a failure when the channel
    // is unusable.
    explicit CaptureChannel(HRESULT* phr);
    ~CaptureChannel() override;

    // Assembly and run control.
    void AttachDevice(IMoniker* pMoniker, FrameCallback callback, LONG context, LONG deviceNumber,
                      LONG tag);
    void RunGraph();
    void StopGraph();
    void TearDown();
    // Unload inside the platform's loader lock: stops the graph, takes the
    // sink and the device filter out of it, releases everything else and
    // leaves the emptied graph manager unreleased.
    void Abandon();

    // The device's capture filter, one reference for the caller, or null
    // while none is connected; under the slot's lock.
    IBaseFilter* DeviceFilter();

    // Format control. A resolution request asks for the size at `fps`
    // too, choosing the device's type of the size that reaches it; true
    // when the device took the size, and so the rate it could give.
    bool SetResolution(LONG bits, LONG width, LONG height, LONG fps);
    bool SetFrameRate(double fps);
    // Any size the device lists, at `fps` (0: the type's own rate), in the
    // subtype of `subtype`'s code or, for 0, the one the rule of
    // SetResolution chooses; a DSCAPTURE_RESULT.
    int32_t SetCaptureMode(LONG width, LONG height, double fps, uint32_t subtype);
    // The mode in use: the frames' size, the device's subtype and rate.
    int32_t GetCaptureMode(DSCAPTURE_CAPTURE_MODE* pMode);
    // The size last asked for, both halves of one request; any thread.
    void GetRequestedSize(LONG* pWidth, LONG* pHeight);

    // Camera controls (DSCAPTURE_CONTROL), asked of the device's capture
    // filter; each answers a DSCAPTURE_RESULT. The caller holds the slot's
    // lock and is outside every callback: the device may take its time.
    int32_t GetControlRange(LONG control, DSCAPTURE_CONTROL_RANGE* pRange);
    int32_t GetControl(LONG control, int32_t* pValue, int32_t* pMode);
    int32_t SetControl(LONG control, LONG value);
    int32_t SetControlAuto(LONG control);
    int32_t SetControlDefault(LONG control);

    // The capture's state (a DSCAPTURE_STATE) and the last platform call
    // on it that failed (S_OK when none has), from what the channel has
    // recorded and the events its graph has queued, read without waiting
    // (channel/CaptureState.cpp); under the slot's lock.
    int32_t GetCaptureState(int32_t* pState, HRESULT* phrLastFailure);
    // The identity of the device the capture was opened on, kept for the
    // state to tell when the device has left the list; the channel owns it.
    void KeepDeviceIdentity(BSTR identity);
    const wchar_t* DeviceIdentity() const { return m_bstrDeviceIdentity; }

    // Frames described (channel/FrameDescription.cpp): before AttachDevice,
    // a capture opened with _CreateCaptureEx gets its callback, its user
    // value and, when it keeps its newest frame, the mailbox for it;
    // E_OUTOFMEMORY without one.
    HRESULT DescribeFrames(FrameCallbackEx callback, void* pUser, bool bKeepLatest);
    // The newest frame into the caller's buffer; any thread, never waiting
    // for the streaming thread.
    int32_t CopyLatestFrame(LONG layout, void* pBuffer, LONG stride, LONG bufferSize,
                            DSCAPTURE_FRAME* pFrame);

    // True on a streaming thread while it is inside the client's callback,
    // whichever capture's. The flag lives from OpenCallbackFlag, at load,
    // to CloseCallbackFlag, at unload; OpenCallbackFlag fails when the
    // platform has no thread local storage index left. Without it no
    // callback is ever seen.
    static bool OpenCallbackFlag();
    static void CloseCallbackFlag();
    static bool IsInCallback();

    // Frame sink.
    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT SetMediaType(const CMediaType* pmt) override;
    HRESULT DoRenderSample(IMediaSample* pSample) override;

private:
    // A new stream's stamps start afresh.
    HRESULT OnStartStreaming() override;
    // A start from stopped counts frames from 1 again; a running or paused
    // capture goes on counting.
    void RestartFrameCount();
    // Describes one frame of `image` bytes, rows `stride` apart, and hands
    // it to the mailbox and the callback; under m_csFrame.
    void DeliverDescribed(IMediaSample* pSample, BYTE* pBuffer, LONG stride, LONG image);
    // The kept type of the size (of `pSubtype` when given) that serves
    // `fps`, given to the device, and the rate it then runs at recorded;
    // a DSCAPTURE_RESULT.
    int32_t ApplyKeptFormat(LONG width, LONG height, double fps, const GUID* pSubtype);
    // Keeps a failing result for GetCaptureState; gives `hr` back.
    HRESULT NoteFailure(HRESULT hr);
    // Takes every event the graph has queued, without waiting.
    void ReadGraphEvents();
    // A fresh media control of the graph for one run-control request.
    IMediaControl* GraphControl();
    // What TearDown and Abandon share: the graph stopped, and everything but
    // the graph manager released.
    void StopAndRelease();
    void ConnectDevice(IMoniker* pMoniker);
    // The builder connects the device's preview stream to the sink, through
    // whatever it puts between them (a Smart Tee, a converter).
    HRESULT RenderDeviceStream();
    void ScanFormats();
    // The types of the device filter's first pin, for a device whose
    // capture pin tells no stream capabilities.
    void ScanEnumeratedFormats();
    // The stream configuration of the device pin whose stream reaches the
    // sink, or of the pin of `pCategory`.
    IAMStreamConfig* FindStreamConfig();
    IAMStreamConfig* FindStreamConfig(const GUID* pCategory);
    // PIN_CATEGORY_PREVIEW when the sink is fed from the device's preview
    // pin, else PIN_CATEGORY_CAPTURE.
    const GUID* StreamCategory();
    // Gives the device's capture pin a new format in any run state; S_OK
    // when the device took it and the sink has its geometry, else the
    // capture is left as it was.
    HRESULT ChangeFormat(IAMStreamConfig* pConfig, AM_MEDIA_TYPE* pmt);
    // The same on a stopped graph: the chain taken apart, the format set on
    // the unconnected pin, the stream rendered again; `pOld` put back when
    // the new one cannot be.
    HRESULT ChangeStoppedFormat(IAMStreamConfig* pConfig, AM_MEDIA_TYPE* pmt, AM_MEDIA_TYPE* pOld);
    // After a change that did not happen: the device's stream rendered to
    // the sink again, taken apart first if the first try fails.
    void RenderAgain();
    // On a stopped graph whose device stream reaches no sink: renders it.
    void RenderIfUnconnected();
    // The same on a running or paused graph, left in `state` afterwards
    // when the chain is whole, and stopped when it is not.
    HRESULT ChangeRunningFormat(IAMStreamConfig* pConfig, AM_MEDIA_TYPE* pmt, AM_MEDIA_TYPE* pOld,
                                OAFilterState state);
    // The device's current format at a new frame rate, changed as above;
    // `pbAsked` says whether the device was asked at all.
    HRESULT ChangeFrameRate(IAMStreamConfig* pConfig, double fps, bool* pbAsked);
    // After a change the device took: records the rate it runs at.
    void RecordDeviceRate(double fpsAsked);
    // Disconnects the device from the sink and takes out every filter the
    // builder put between them; neither the device nor the sink leaves.
    void TakeChainApart();
    void TakeApartBelow(IBaseFilter* pFilter, int nDepth);
    bool IsDevice(IBaseFilter* pFilter);
    bool IsSink(IBaseFilter* pFilter);
    // The sink's input connected straight to a pin of the device.
    bool SinkFedByDevice();
    // The device's pin whose stream reaches the sink, one reference for the
    // caller; null when none does.
    IPin* DeviceStreamPin();
    // Takes over `pOutput`'s reference.
    IPin* DevicePinAbove(IPin* pOutput, int nDepth);
    IBaseFilter* Filter() { return static_cast<IBaseFilter*>(this); }

    FrameCallback m_pfnFrameCallback;
    LONG m_lCallbackContext;
    LONG m_lFrameWidth;
    LONG m_lFrameHeight;
    LONG m_lRequestedWidth;
    LONG m_lRequestedHeight;
    double m_dFrameRate;
    LONG m_nDeviceNumber;
    LONG m_lUserTag;
    // Locks, in the library's one order (CaptureManager). The client's
    // calls on this channel are serialized by its slot's lock, which guards
    // the graph, device and format fields.
    //
    // Guards the frame geometry and each delivery, the client's callback
    // included.
    CCritSec m_csFrame;
    // Guards the requested size, so that a reader on any thread gets both
    // halves of one request; held for nothing else.
    CCritSec m_csRequest;
    IGraphBuilder* m_pGraph;
    IMediaControl* m_pMediaControl;
    IBaseFilter* m_pCaptureFilter;
    ICaptureGraphBuilder2* m_pCaptureBuilder;
    IEnumMediaTypes* m_pMediaTypeEnum;
    // The device's types a request may ask for, from the format scan to
    // the teardown.
    KeptFormats m_keptFormats;
    // A capture opened with _CreateCaptureEx: set before the device is
    // attached, read by the streaming thread. The counter, the rows' order
    // and the connection's frame time are guarded by m_csFrame.
    FrameCallbackEx m_pfnFrameCallbackEx;
    void* m_pFrameUser;
    LatestFrame* m_pLatestFrame; // owned, or null when it keeps no frame
    FrameCounter m_FrameCounter;
    bool m_bTopDown;
    REFERENCE_TIME m_tFrameInterval;
    // What the capture's state is read from, guarded by the slot's lock:
    // a device was at the position when the capture opened; its graph
    // reported it lost; the last start failed; the last failing result.
    bool m_bDeviceGiven;
    bool m_bDeviceLost;
    bool m_bRunFailed;
    // A start answered success and no stop came since: the graph should
    // be running.
    bool m_bRunAsked;
    HRESULT m_hrLastFailure;
    BSTR m_bstrDeviceIdentity;
};
