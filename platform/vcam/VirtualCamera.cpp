#include "VirtualCamera.h"

#include <new>

#include "VirtualCameraFormat.h"
#include "VirtualCameraPin.h"

HRESULT CVirtualCamera::Create(const VirtualCameraConfig& config, REFIID riid, void** ppv)
{
    if (!ppv) {
        return E_POINTER;
    }
    *ppv = nullptr;
    if (config.nFormats < 0 || config.nFormats > VCAM_MAX_FORMATS ||
        config.nPinLayout < VCAM_PINS_CAPTURE_PREVIEW ||
        config.nPinLayout > VCAM_PINS_CAPTURE_STILL ||
        (config.nFormats > 0 &&
         (config.nCurrentFormat < 0 || config.nCurrentFormat >= config.nFormats)) ||
        (config.nFormatChange != VCAM_FORMAT_DYNAMIC &&
         config.nFormatChange != VCAM_FORMAT_NOT_STOPPED) ||
        (config.nStreamThread != VCAM_THREAD_LEAVES_LOOP &&
         config.nStreamThread != VCAM_THREAD_JOINED) ||
        (config.nFrameRates != VCAM_RATES_ANY && config.nFrameRates != VCAM_RATES_UP_TO_FORMAT) ||
        (config.nTypeListing != VCAM_TYPES_ALL && config.nTypeListing != VCAM_TYPES_CURRENT_ONLY) ||
        (config.nFrameTimes != VCAM_FRAME_TIMES_TOLD &&
         config.nFrameTimes != VCAM_FRAME_TIMES_UNTIMED)) {
        return E_INVALIDARG;
    }
    HRESULT hr = S_OK;
    CVirtualCamera* pCamera = new (std::nothrow) CVirtualCamera(config, &hr);
    if (!pCamera) {
        return E_OUTOFMEMORY;
    }
    // A reference of our own across the query: a failed construction or
    // query then takes the filter down with it.
    pCamera->NonDelegatingAddRef();
    if (SUCCEEDED(hr)) {
        hr = pCamera->NonDelegatingQueryInterface(riid, ppv);
    }
    pCamera->NonDelegatingRelease();
    return hr;
}

CVirtualCamera::CVirtualCamera(const VirtualCameraConfig& config, HRESULT* phr)
    : CBaseFilter(nullptr, nullptr, &m_csFilter, CLSID_VirtualCamera), m_config(config),
      m_lLargestImage(0), m_settings(config.controls), m_nSensors(1), m_nPins(0), m_stream(this)
{
    CountCall(&VirtualCameraStats::filtersAlive);
    if (!m_stream.IsUsable()) {
        *phr = E_OUTOFMEMORY;
        return;
    }
    if (m_settings.IsPresent(VCAM_VIDEO_PROC_AMP)) {
        m_pProcAmp.reset(new (std::nothrow)
                             CVirtualCameraProcAmp(GetOwner(), &m_settings, m_config.hooks));
    }
    if (m_settings.IsPresent(VCAM_CAMERA_CONTROL)) {
        m_pCameraControl.reset(new (std::nothrow)
                                   CVirtualCameraControl(GetOwner(), &m_settings, m_config.hooks));
    }
    if ((m_settings.IsPresent(VCAM_VIDEO_PROC_AMP) && !m_pProcAmp) ||
        (m_settings.IsPresent(VCAM_CAMERA_CONTROL) && !m_pCameraControl)) {
        *phr = E_OUTOFMEMORY;
        return;
    }
    for (int i = 0; i < m_config.nFormats; ++i) {
        const LONG size = VirtualCameraImageSize(m_config.aFormats[i]);
        if (size > m_lLargestImage) {
            m_lLargestImage = size;
        }
    }

    CVirtualCameraPin::Role aRoles[2] = {CVirtualCameraPin::ROLE_CAPTURE,
                                         CVirtualCameraPin::ROLE_PREVIEW};
    switch (m_config.nPinLayout) {
    case VCAM_PINS_CAPTURE_PREVIEW:
        m_nPins = 2;
        break;
    case VCAM_PINS_CAPTURE_PREVIEW_INDEPENDENT:
        m_nPins = 2;
        m_nSensors = 2;
        break;
    case VCAM_PINS_CAPTURE_ONLY:
        m_nPins = 1;
        break;
    case VCAM_PINS_CAPTURE_STILL:
        aRoles[1] = CVirtualCameraPin::ROLE_STILL;
        m_nPins = 2;
        break;
    case VCAM_PINS_FORMATS_ON_SECOND:
        aRoles[0] = CVirtualCameraPin::ROLE_STILL;
        aRoles[1] = CVirtualCameraPin::ROLE_CAPTURE;
        m_nPins = 2;
        break;
    default:
        m_nPins = 0;
        break;
    }
    for (int i = 0; i < m_nPins; ++i) {
        m_apPins[i].reset(new (std::nothrow) CVirtualCameraPin(this, &m_csFilter, aRoles[i], phr));
        if (!m_apPins[i]) {
            *phr = E_OUTOFMEMORY;
            m_nPins = i;
            return;
        }
    }
    // A still pin's own type needs room too.
    for (int i = 0; i < m_nPins; ++i) {
        CMediaType still;
        if (!m_apPins[i]->SharesFormat() && m_apPins[i]->GetMediaType(0, &still) == S_OK &&
            static_cast<LONG>(still.GetSampleSize()) > m_lLargestImage) {
            m_lLargestImage = static_cast<LONG>(still.GetSampleSize());
        }
    }
    for (Sensor& sensor : m_aSensors) {
        sensor.pattern.UseJpegEncoder(m_config.hooks.pfnEncodeJpeg);
    }
    if (m_config.nFormats > 0) {
        CAutoLock lock(&m_csFormat);
        const int nCurrent = m_config.nCurrentFormat;
        for (int i = 0; i < m_nSensors; ++i) {
            const HRESULT hr = ApplyFormatLocked(
                m_aSensors[i], nCurrent, m_config.aFormats[nCurrent].avgTimePerFrame, false);
            if (FAILED(hr)) {
                *phr = hr;
            }
        }
    }
}

CVirtualCamera::~CVirtualCamera()
{
    // Released while active: the thread leaves before anything else goes.
    m_stream.Stop();
    if (m_State == State_Running) {
        SetRunning(false);
    }
    Record("Destroy");
    if (m_config.pStats) {
        InterlockedDecrement(&m_config.pStats->filtersAlive);
    }
}

STDMETHODIMP CVirtualCamera::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) {
        return E_POINTER;
    }
    if (riid == IID_IAMFilterMiscFlags) {
        return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
    }
    // Capture filters expose their property interfaces on the filter itself
    // ("IAMVideoProcAmp interface", "IAMCameraControl interface").
    if (riid == IID_IAMVideoProcAmp && m_pProcAmp) {
        return GetInterface(static_cast<IAMVideoProcAmp*>(m_pProcAmp.get()), ppv);
    }
    if (riid == IID_IAMCameraControl && m_pCameraControl) {
        return GetInterface(static_cast<IAMCameraControl*>(m_pCameraControl.get()), ppv);
    }
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

void CVirtualCamera::Record(const char* pEvent)
{
    if (m_config.hooks.pfnRecord) {
        m_config.hooks.pfnRecord(m_config.hooks.pContext, pEvent);
    }
}

// Lets a hook replace the result of an operation. S_OK means go on; EnumPins returns anything else
// as its own answer, success codes such as S_FALSE included.
HRESULT CVirtualCamera::Fault(const char* pOperation)
{
    if (!m_config.hooks.pfnFault) {
        return S_OK;
    }
    return m_config.hooks.pfnFault(m_config.hooks.pContext, pOperation);
}

// The member pointer selects the counter. The increment is interlocked because callers share no
// lock: SetFormat counts without one, ChangeStreamFormat while holding both.
void CVirtualCamera::CountCall(LONG VirtualCameraStats::*pCounter)
{
    if (m_config.pStats) {
        InterlockedIncrement(&(m_config.pStats->*pCounter));
    }
}

void CVirtualCamera::RecordSchedule(REFERENCE_TIME due, ULONG frame)
{
    if (m_config.pStats) {
        // Frame before start time: a reader that sees the new start finds its frame number already
        // stored.
        InterlockedExchange(&m_config.pStats->scheduleFrame, static_cast<LONG>(frame));
        InterlockedExchange64(&m_config.pStats->scheduleStart, due);
    }
}

bool CVirtualCamera::IsUnplugged()
{
    return m_config.hooks.pfnIsUnplugged && m_config.hooks.pfnIsUnplugged(m_config.hooks.pContext);
}

// A capture device pulled out while its filter streams stops delivering,
// sends no end of stream, and its graph gets EC_DEVICE_LOST with the
// filter's IUnknown and 0 for "removed" (the platform's documentation of
// the event); the filter itself can still be stopped and released.
void CVirtualCamera::ReportDeviceLost()
{
    Record("Unplugged");
    NotifyEvent(EC_DEVICE_LOST, reinterpret_cast<LONG_PTR>(static_cast<IUnknown*>(GetOwner())), 0);
}

void CVirtualCamera::SetRunning(bool bRunning)
{
    if (m_config.pStats) {
        InterlockedExchange(&m_config.pStats->running, bRunning ? 1 : 0);
    }
}

STDMETHODIMP CVirtualCamera::Stop()
{
    Record("Stop");
    // Without the filter lock: the thread may be finishing a delivery, and
    // nothing it does needs more than the format lock.
    m_stream.Stop();
    const HRESULT hr = CBaseFilter::Stop();
    SetRunning(false);
    return hr;
}

STDMETHODIMP CVirtualCamera::Pause()
{
    Record("Pause");
    CAutoLock lock(&m_csFilter);
    return PauseLocked();
}

HRESULT CVirtualCamera::PauseLocked()
{
    const bool bWasStopped = m_State == State_Stopped;
    // A device held by another program, or refused by the system's camera
    // privacy setting, fails as the graph starts it, with the platform's
    // code for the case (E_ACCESSDENIED for the privacy setting).
    if (bWasStopped) {
        const HRESULT hrStart = Fault("Start streaming");
        if (FAILED(hrStart)) {
            return hrStart;
        }
    }
    HRESULT hr = CBaseFilter::Pause();
    if (FAILED(hr)) {
        return hr;
    }
    if (bWasStopped) {
        hr = m_stream.Start();
        if (FAILED(hr)) {
            CBaseFilter::Stop();
            return hr;
        }
    } else {
        m_stream.Pause();
    }
    SetRunning(false);
    return VFW_S_CANT_CUE;
}

STDMETHODIMP CVirtualCamera::Run(REFERENCE_TIME tStart)
{
    Record("Run");
    CAutoLock lock(&m_csFilter);
    // Running from stopped goes through the paused step, since that is where the stream is
    // started. PauseLocked expects the lock held and records no "Pause" event.
    if (m_State == State_Stopped) {
        const HRESULT hr = PauseLocked();
        if (FAILED(hr)) {
            return hr;
        }
    }
    const HRESULT hr = CBaseFilter::Run(tStart);
    if (FAILED(hr)) {
        return hr;
    }
    // CBaseFilter::Run has stored the start time in m_tStart by now, so the stream can't be
    // started ahead of it.
    m_stream.Run(m_tStart, m_pClock);
    SetRunning(true);
    return S_OK;
}

STDMETHODIMP CVirtualCamera::GetState(DWORD dwMSecs, FILTER_STATE* State)
{
    const HRESULT hr = CBaseFilter::GetState(dwMSecs, State);
    // A live source cannot cue data while paused.
    if (hr == S_OK && *State == State_Paused) {
        return VFW_S_CANT_CUE;
    }
    return hr;
}

STDMETHODIMP CVirtualCamera::EnumPins(IEnumPins** ppEnum)
{
    const HRESULT hr = Fault("IBaseFilter::EnumPins");
    if (hr != S_OK) {
        if (ppEnum) {
            *ppEnum = nullptr;
        }
        return hr;
    }
    return CBaseFilter::EnumPins(ppEnum);
}

STDMETHODIMP_(ULONG) CVirtualCamera::GetMiscFlags()
{
    return AM_FILTER_MISC_FLAGS_IS_SOURCE;
}

int CVirtualCamera::GetPinCount()
{
    return m_nPins;
}

CBasePin* CVirtualCamera::GetPin(int n)
{
    return n >= 0 && n < m_nPins ? m_apPins[n].get() : nullptr;
}

// A pin's position in m_apPins ties it to its sensor: with two sensors, pin 1 maps to sensor 1.
// With one sensor the loop doesn't reach pin 1, which falls back to sensor 0.
CVirtualCamera::Sensor& CVirtualCamera::SensorOf(const CVirtualCameraPin* pPin)
{
    for (int i = 0; i < m_nSensors; ++i) {
        if (m_apPins[i].get() == pPin) {
            return m_aSensors[i];
        }
    }
    return m_aSensors[0];
}

// SensorOf gives a sensor even for a pin with a type of its own, so SharesFormat is tested as well
// to keep such a pin out of format changes and frames.
bool CVirtualCamera::Streams(const CVirtualCameraPin* pPin, const Sensor& sensor)
{
    return pPin->SharesFormat() && &SensorOf(pPin) == &sensor;
}

HRESULT CVirtualCamera::ApplyFormatLocked(Sensor& sensor, int nFormat,
                                          REFERENCE_TIME avgTimePerFrame, bool bChosen)
{
    const VirtualCameraFormat& format = m_config.aFormats[nFormat];
    CMediaType mt;
    HRESULT hr = BuildVirtualCameraMediaType(
        format, VirtualCameraToldFrameTime(m_config, avgTimePerFrame), format.formattype, &mt);
    if (SUCCEEDED(hr)) {
        hr = sensor.mtCurrent.Set(mt);
    }
    if (FAILED(hr)) {
        return hr;
    }
    sensor.nFormat = nFormat;
    sensor.tAvgTimePerFrame = avgTimePerFrame;
    sensor.bChosen = sensor.bChosen || bChosen;
    ++sensor.lVersion;
    // Enumerators of the old list are out of date.
    for (int i = 0; i < m_nPins; ++i) {
        if (Streams(m_apPins[i].get(), sensor)) {
            m_apPins[i]->IncrementTypeVersion();
        }
    }
    if (&sensor == &StatsSensor(nullptr)) {
        PublishStatsLocked(sensor);
    }
    return S_OK;
}

// The stats show the format the camera streams: of the first connected pin
// that carries frames (`pLeaving` about to be no longer), or of the
// capture pin while none is.
CVirtualCamera::Sensor& CVirtualCamera::StatsSensor(const CVirtualCameraPin* pLeaving)
{
    for (int i = 0; i < m_nPins; ++i) {
        const CVirtualCameraPin* pPin = m_apPins[i].get();
        if (pPin && pPin != pLeaving && pPin->SharesFormat() && pPin->IsConnected()) {
            return SensorOf(pPin);
        }
    }
    return m_aSensors[0];
}

void CVirtualCamera::PublishStatsLocked(const Sensor& sensor)
{
    if (!m_config.pStats || sensor.nFormat < 0) {
        return;
    }
    const VirtualCameraFormat& format = m_config.aFormats[sensor.nFormat];
    InterlockedExchange(&m_config.pStats->currentWidth, format.width);
    InterlockedExchange(&m_config.pStats->currentHeight, format.height);
    InterlockedExchange64(&m_config.pStats->currentAvgTimePerFrame, sensor.tAvgTimePerFrame);
}

void CVirtualCamera::ConnectionChanged(const CVirtualCameraPin* pLeaving)
{
    CAutoLock lock(&m_csFormat);
    PublishStatsLocked(StatsSensor(pLeaving));
}

HRESULT CVirtualCamera::GetOfferedType(const CVirtualCameraPin* pPin, int iPosition,
                                       CMediaType* pmt)
{
    CAutoLock lock(&m_csFormat);
    const Sensor& sensor = SensorOf(pPin);
    if (sensor.bChosen || m_config.nTypeListing == VCAM_TYPES_CURRENT_ONLY) {
        return iPosition == 0 ? pmt->Set(sensor.mtCurrent) : S_FALSE;
    }
    if (iPosition >= m_config.nFormats) {
        return S_FALSE;
    }
    // The format the camera comes up in first, then the others in their
    // order: before a connection GetFormat reports the format the pin will
    // connect with (the platform's documentation of IAMStreamConfig).
    const int nDefault = m_config.nCurrentFormat;
    const int nFormat = iPosition == 0 ? nDefault : iPosition <= nDefault ? iPosition - 1 : iPosition;
    const VirtualCameraFormat& format = m_config.aFormats[nFormat];
    return BuildVirtualCameraMediaType(
        format, VirtualCameraToldFrameTime(m_config, format.avgTimePerFrame), format.formattype, pmt);
}

HRESULT CVirtualCamera::GetCurrentType(const CVirtualCameraPin* pPin, CMediaType* pmt,
                                       bool bReported, LONG* pVersion)
{
    CAutoLock lock(&m_csFormat);
    const Sensor& sensor = SensorOf(pPin);
    if (sensor.nFormat < 0) {
        return VFW_E_NO_TYPES;
    }
    if (pVersion) {
        *pVersion = sensor.lVersion;
    }
    if (!bReported ||
        (m_config.currentFormatType == GUID_NULL && m_config.lCurrentFormatSize < 0)) {
        return pmt->Set(sensor.mtCurrent);
    }
    // What GetFormat reports may be told to differ from what streams.
    VirtualCameraFormat reported = m_config.aFormats[sensor.nFormat];
    if (m_config.lCurrentFormatSize >= 0) {
        reported.formatSize = m_config.lCurrentFormatSize;
    }
    const GUID formattype =
        m_config.currentFormatType == GUID_NULL ? reported.formattype : m_config.currentFormatType;
    return BuildVirtualCameraMediaType(
        reported, VirtualCameraToldFrameTime(m_config, sensor.tAvgTimePerFrame), formattype, pmt);
}

HRESULT CVirtualCamera::CheckStreamType(const CVirtualCameraPin* pPin, const CMediaType* pmt)
{
    const int nFormat =
        FindVirtualCameraFormat(m_config, *pmt, nullptr);
    if (nFormat < 0) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    // One sensor: while another of its pins streams the current format, no
    // pin can take a different one.
    CAutoLock lock(&m_csFormat);
    const Sensor& sensor = SensorOf(pPin);
    for (int i = 0; i < m_nPins; ++i) {
        const CVirtualCameraPin* pOther = m_apPins[i].get();
        if (pOther != pPin && Streams(pOther, sensor) && pOther->IsConnected() &&
            nFormat != sensor.nFormat) {
            return VFW_E_TYPE_NOT_ACCEPTED;
        }
    }
    return S_OK;
}

void CVirtualCamera::AgreeFormat(const CVirtualCameraPin* pPin, const CMediaType& mt)
{
    REFERENCE_TIME avgTimePerFrame = 0;
    const int nFormat =
        FindVirtualCameraFormat(m_config, mt, &avgTimePerFrame);
    if (nFormat < 0) {
        return;
    }
    CAutoLock lock(&m_csFormat);
    Sensor& sensor = SensorOf(pPin);
    if (nFormat != sensor.nFormat || avgTimePerFrame != sensor.tAvgTimePerFrame) {
        ApplyFormatLocked(sensor, nFormat, avgTimePerFrame, false);
    }
    PublishStatsLocked(StatsSensor(nullptr));
}

// The connected pins a format change reaches, each with a reference on its
// peer for as long as the change takes.
struct CVirtualCamera::Receivers {
    Receivers() = default;
    Receivers(const Receivers&) = delete;
    Receivers& operator=(const Receivers&) = delete;
    ~Receivers()
    {
        for (IPin* pPeer : apPeers) {
            if (pPeer) {
                pPeer->Release();
            }
        }
    }

    // Every receiver must say it would take the type, running or not; the
    // filter lock is not held while they are asked.
    bool AllAccept(const CMediaType& mt) const
    {
        for (IPin* pPeer : apPeers) {
            if (pPeer && pPeer->QueryAccept(&mt) != S_OK) {
                return false;
            }
        }
        return true;
    }

    CVirtualCameraPin* apPins[2] = {};
    IPin* apPeers[2] = {};
};

HRESULT CVirtualCamera::SetFormat(CVirtualCameraPin* pPin, const AM_MEDIA_TYPE* pmt)
{
    // Refused unless stopped, before any other check, as the platform's own
    // capture filter answers (measured under Wine 8.0).
    if (m_config.nFormatChange == VCAM_FORMAT_NOT_STOPPED) {
        CAutoLock lock(&m_csFilter);
        if (m_State != State_Stopped) {
            return VFW_E_NOT_STOPPED;
        }
    }
    int nFormat = -1;
    REFERENCE_TIME avgTimePerFrame = 0;
    CMediaType mtNew;
    HRESULT hr = ChooseFormat(pmt, &nFormat, &avgTimePerFrame, &mtNew);
    if (FAILED(hr)) {
        return hr;
    }
    Sensor& sensor = SensorOf(pPin);
    Receivers receivers;
    bool bRunning = false;
    hr = FindReceivers(sensor, &receivers, &bRunning);
    if (FAILED(hr)) {
        return hr;
    }
    if (!receivers.AllAccept(mtNew)) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    if (bRunning) {
        return ChangeStreamFormat(sensor, nFormat, avgTimePerFrame);
    }
    return ReconnectReceivers(sensor, nFormat, avgTimePerFrame, receivers, mtNew);
}

// The frame time asked for is told to the host whether or not it is taken.
HRESULT CVirtualCamera::ChooseFormat(const AM_MEDIA_TYPE* pmt, int* pnFormat,
                                     REFERENCE_TIME* pAvgTimePerFrame, CMediaType* pmtNew)
{
    if (!pmt) {
        return E_POINTER;
    }
    REFERENCE_TIME requested = 0;
    if (VirtualCameraVideoHeader(*pmt, &requested) && m_config.pStats) {
        InterlockedExchange64(&m_config.pStats->lastSetAvgTimePerFrame, requested);
    }
    *pnFormat =
        FindVirtualCameraFormat(m_config, *pmt, pAvgTimePerFrame);
    if (*pnFormat < 0) {
        return VFW_E_INVALIDMEDIATYPE;
    }
    const VirtualCameraFormat& format = m_config.aFormats[*pnFormat];
    return BuildVirtualCameraMediaType(
        format, VirtualCameraToldFrameTime(m_config, *pAvgTimePerFrame), format.formattype, pmtNew);
}

HRESULT CVirtualCamera::FindReceivers(const Sensor& sensor, Receivers* pReceivers,
                                      bool* pbRunning)
{
    CAutoLock lock(&m_csFilter);
    *pbRunning = m_State != State_Stopped;
    if (*pbRunning && m_config.nFormatChange == VCAM_FORMAT_NOT_STOPPED) {
        return VFW_E_NOT_STOPPED;
    }
    for (int i = 0; i < m_nPins; ++i) {
        if (Streams(m_apPins[i].get(), sensor) && m_apPins[i]->IsConnected()) {
            pReceivers->apPins[i] = m_apPins[i].get();
            pReceivers->apPeers[i] = m_apPins[i]->GetConnected();
            pReceivers->apPeers[i]->AddRef();
        }
    }
    return S_OK;
}

// Each connection is made again with the new type, even when nothing
// changed, synchronously on the caller's thread, as the platform's own
// capture filter does (measured under Wine 8.0). The graph takes its own
// lock and then ours, so ours is not held here.
HRESULT CVirtualCamera::ReconnectReceivers(Sensor& sensor, int nFormat,
                                           REFERENCE_TIME avgTimePerFrame,
                                           const Receivers& receivers, const CMediaType& mt)
{
    HRESULT hr = S_OK;
    {
        CAutoLock formatLock(&m_csFormat);
        hr = ApplyFormatLocked(sensor, nFormat, avgTimePerFrame, true);
    }
    for (int i = 0; i < 2 && SUCCEEDED(hr); ++i) {
        if (receivers.apPeers[i]) {
            hr = receivers.apPins[i]->ReconnectWith(receivers.apPeers[i], mt);
        }
    }
    if (FAILED(hr)) {
        return hr;
    }
    CountCall(&VirtualCameraStats::setFormatAccepted);
    return S_OK;
}

HRESULT CVirtualCamera::ChangeStreamFormat(Sensor& sensor, int nFormat,
                                           REFERENCE_TIME avgTimePerFrame)
{
    CAutoLock lock(&m_csFilter);
    // Stopped while the receivers were asked: a change now would need a
    // reconnection, which the caller did not ask for.
    if (m_State == State_Stopped) {
        return VFW_E_WRONG_STATE;
    }
    // Streaming goes on: the next sample of each pin carries the type.
    CAutoLock formatLock(&m_csFormat);
    const HRESULT hr = ApplyFormatLocked(sensor, nFormat, avgTimePerFrame, true);
    if (FAILED(hr)) {
        return hr;
    }
    for (int i = 0; i < m_nPins; ++i) {
        if (Streams(m_apPins[i].get(), sensor) && m_apPins[i]->IsConnected()) {
            // Still under the format lock, so mtCurrent can't change from one pin to the next.
            m_apPins[i]->TakeStreamType(sensor.mtCurrent);
        }
    }
    CountCall(&VirtualCameraStats::setFormatAccepted);
    return S_OK;
}

REFERENCE_TIME CVirtualCamera::FrameInterval()
{
    // The capture pin's sensor paces the thread.
    CAutoLock lock(&m_csFormat);
    const REFERENCE_TIME tInterval = m_aSensors[0].tAvgTimePerFrame;
    return tInterval > 0 ? tInterval : kVirtualCameraDefaultFrameInterval;
}

bool CVirtualCamera::CaptureFormat(Sensor& sensor, REFERENCE_TIME* pAvgTimePerFrame,
                                   LONG* pVersion)
{
    VirtualCameraFormat format;
    *pAvgTimePerFrame = kVirtualCameraDefaultFrameInterval;
    {
        CAutoLock lock(&m_csFormat);
        if (sensor.nFormat < 0) {
            return false;
        }
        format = m_config.aFormats[sensor.nFormat];
        if (sensor.tAvgTimePerFrame > 0) {
            *pAvgTimePerFrame = sensor.tAvgTimePerFrame;
        }
        *pVersion = sensor.lVersion;
        if (*pVersion != sensor.lCapturedVersion) {
            if (FAILED(sensor.mtCaptured.Set(sensor.mtCurrent))) {
                return false;
            }
            sensor.lCapturedVersion = *pVersion;
        }
    }
    // The background is drawn once for each format the sensor switches to,
    // and again when the exposure, the brightness or the focus changes.
    int nGainShift = 0;
    int nOffset = 0;
    m_settings.GetLevels(&nGainShift, &nOffset);
    sensor.pattern.SetLevels(nGainShift, nOffset);
    sensor.pattern.SetDefocus(m_settings.Defocus());
    const LONG imageSize = VirtualCameraImageSize(format);
    return sensor.pattern.IsPreparedFor(format.subtype, format.width, format.height, imageSize) ||
           SUCCEEDED(
               sensor.pattern.Prepare(format.subtype, format.width, format.height, imageSize));
}

// Walks sensors and pins as DeliverFrame does, but passes no start time or interval. A sensor that
// can't be captured is skipped without holding back the other.
void CVirtualCamera::PrepareFrame(ULONG frame)
{
    for (int n = 0; n < m_nSensors; ++n) {
        Sensor& sensor = m_aSensors[n];
        REFERENCE_TIME avgTimePerFrame = 0;
        LONG version = 0;
        if (!CaptureFormat(sensor, &avgTimePerFrame, &version)) {
            continue;
        }
        for (int i = 0; i < m_nPins; ++i) {
            if (Streams(m_apPins[i].get(), sensor)) {
                m_apPins[i]->PrepareFrame(sensor.pattern, frame, sensor.mtCaptured, version);
            }
        }
    }
}

void CVirtualCamera::DropPreparedFrames()
{
    for (int i = 0; i < m_nPins; ++i) {
        m_apPins[i]->DropPrepared();
    }
}

// Sends one frame to the pins of each sensor and returns the interval of sensor 0. With
// independent sensors at 333333 and 666666 units, both deliver on every call; each pin is passed
// its own sensor's interval, and the result is 333333.
REFERENCE_TIME CVirtualCamera::DeliverFrame(ULONG frame, const REFERENCE_TIME* pStart)
{
    REFERENCE_TIME tPaced = kVirtualCameraDefaultFrameInterval;
    for (int n = 0; n < m_nSensors; ++n) {
        Sensor& sensor = m_aSensors[n];
        REFERENCE_TIME avgTimePerFrame = 0;
        LONG version = 0;
        const bool bCaptured = CaptureFormat(sensor, &avgTimePerFrame, &version);
        if (n == 0) {
            // Taken before the test below, so that there is an interval to return even when the
            // first sensor has nothing to deliver.
            tPaced = avgTimePerFrame;
        }
        if (!bCaptured) {
            continue;
        }
        for (int i = 0; i < m_nPins; ++i) {
            if (Streams(m_apPins[i].get(), sensor)) {
                // This method holds neither lock here, so a slow receiver doesn't keep SetFormat
                // waiting for the format.
                m_apPins[i]->DeliverFrame(sensor.pattern, frame, pStart, avgTimePerFrame,
                                          sensor.mtCaptured, version);
            }
        }
    }
    return tPaced;
}
