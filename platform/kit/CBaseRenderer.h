// Base of renderer filters: one input pin ("In"), the filter states, and
// the scheduling of each sample against the graph's reference clock. A
// derived renderer says which types it takes (CheckMediaType) and renders
// (DoRenderSample); every other hook has an empty default.
//
// Each sample is held by the streaming thread that delivered it until it
// falls due: at once without a clock or time stamps, otherwise when the
// clock reaches the filter's start time plus the sample's start time. Late
// samples are never dropped. While paused the first sample is held until
// Run. Stop waits for a rendering in progress and releases a held sample;
// a state change asked for goes before the next sample, so Stop waits for
// the rendering in progress and for no other.
//
// EC_COMPLETE goes to the graph once the last sample's stop time has
// passed; when that is still to come, the platform's thread pool waits for
// the clock. Stop, Pause, a flush or a change of clock call it off without
// ever waiting for the pool's callback (see EndOfStreamDue), so one decided
// while running can reach the graph just after the filter stopped.
//
// Locks, always in this order: m_StateChangeLock, m_InterfaceLock,
// m_RendererLock. The streaming thread holds none while it waits for a
// sample's time, and takes m_StateChangeLock only holding no other.
#pragma once

#include <atomic>

#include "CAMEvent.h"
#include "CBaseFilter.h"
#include "CRendererInputPin.h"

class CBaseRenderer : public CBaseFilter, public IAMFilterMiscFlags {
    friend class CRendererInputPin;

public:
    CBaseRenderer(REFCLSID RenderClass, LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr);
    ~CBaseRenderer() override;

    DECLARE_IUNKNOWN
    // IAMFilterMiscFlags, then CBaseFilter's.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IMediaFilter
    //
    // Waits for a rendering in progress, releases a held sample undelivered,
    // and clears a stream error and the end of stream.
    STDMETHODIMP Stop() override;
    // S_FALSE while the pause is not complete: a connected renderer is
    // paused once it holds a sample or has seen the end of the stream.
    STDMETHODIMP Pause() override;
    // Schedules a held sample, and an end of stream that came while paused.
    STDMETHODIMP Run(REFERENCE_TIME tStart) override;
    // VFW_S_STATE_INTERMEDIATE while an incomplete pause stays incomplete
    // for `dwMSecs`.
    STDMETHODIMP GetState(DWORD dwMSecs, FILTER_STATE* State) override;
    // A sample or end of stream waiting on the old clock is scheduled again
    // on the new one.
    STDMETHODIMP SetSyncSource(IReferenceClock* pClock) override;

    // IBaseFilter. Leaving the graph waits for an EC_COMPLETE on its way
    // to it.
    STDMETHODIMP JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) override;

    // IAMFilterMiscFlags: AM_FILTER_MISC_FLAGS_IS_RENDERER.
    STDMETHODIMP_(ULONG) GetMiscFlags() override;

    int GetPinCount() override;
    CBasePin* GetPin(int n) override;

    // The type just agreed, on connection or carried by a sample; the
    // default does nothing.
    virtual HRESULT SetMediaType(const CMediaType* pmt);
    // Renders a sample that fell due while running, under both locks. Its
    // result is ignored.
    virtual HRESULT DoRenderSample(IMediaSample* pMediaSample) = 0;
    // S_OK accepts the type; any other answer refuses it. Called without
    // the renderer's locks from QueryAccept.
    virtual HRESULT CheckMediaType(const CMediaType* pmt) = 0;

    // Hooks with empty defaults.
    //
    // A sample arrived while paused and is held (under both locks).
    virtual void OnReceiveFirstSample(IMediaSample* pMediaSample);
    // The filter starts or stops running (under both locks).
    virtual HRESULT OnStartStreaming();
    virtual HRESULT OnStopStreaming();
    // Around each wait of the streaming thread (no lock held).
    virtual void OnWaitStart();
    virtual void OnWaitEnd();
    // Before the locks are taken to render (no lock held).
    virtual void PrepareRender();
    // Around DoRenderSample (under both locks).
    virtual void OnRenderStart(IMediaSample* pMediaSample);
    virtual void OnRenderEnd(IMediaSample* pMediaSample);
    // How a time-stamped sample is scheduled: S_FALSE waits for its own
    // time, S_OK renders it now, a failure drops it. The default always
    // waits, so late samples are still rendered.
    virtual HRESULT ShouldDrawSampleNow(IMediaSample* pMediaSample, REFERENCE_TIME* ptrStart,
                                        REFERENCE_TIME* ptrEnd);

    // The input pin's stream calls.
    //
    // Checks, queues and schedules the sample, waits until it falls due and
    // renders it. S_OK also for a sample dropped for its times or released
    // by Stop or a flush. A state change asked for goes first.
    virtual HRESULT Receive(IMediaSample* pMediaSample);
    // Signals EC_COMPLETE once the last sample's stop time has passed,
    // while running: at once, or from the platform's thread pool when the
    // clock gets there. Called under both locks.
    virtual HRESULT EndOfStream();
    // Releases a waiting sample and forgets the end of stream. Called under
    // m_InterfaceLock, with the pin flushing.
    virtual HRESULT BeginFlush();

    BOOL IsEndOfStream();
    BOOL HaveCurrentSample();

protected:
    // The filter lock, and the input pin's. Guards the state changes, the
    // clock, the graph, the connection and the media type; held through
    // each rendering, so Stop waits for one in progress. Never held while
    // the streaming thread waits.
    CCritSec m_InterfaceLock;
    // The sample queue and its schedule: m_pMediaSample, the advises, the
    // end-of-stream flags. m_State is written under both locks, so either
    // one is enough to read it.
    CCritSec m_RendererLock;

    CRendererInputPin* m_pInputPin;

private:
    // Checks, applies a carried media type, queues and schedules a sample on
    // the streaming thread; *pbQueued tells whether it is now the queued
    // sample, which this thread renders or sees released.
    HRESULT PrepareReceive(IMediaSample* pMediaSample, BOOL* pbQueued);
    // Waits without locks until the queued sample `pMediaSample` falls due
    // while running (S_OK) or is released (S_FALSE).
    HRESULT WaitForRenderTime(IMediaSample* pMediaSample);
    // Renders the queued sample and lets it go (both locks held).
    void RenderSample();

    // A state change asked for goes first: Stop, Pause and Run hold
    // m_StateChangeLock from before they take m_InterfaceLock until they
    // are done, and the streaming thread, seeing one asked for, waits for
    // it there before it takes m_InterfaceLock for the next sample.
    void BeginStateChange();
    void EndStateChange();
    void WaitForStateChange();

    // Under m_RendererLock (and m_InterfaceLock where the clock is used).
    //
    // For the queued sample, while running: S_OK when it is due now or the
    // clock will tell, S_FALSE to drop it.
    HRESULT ScheduleSample();
    // While running, the queued sample is due unless it waits for an
    // advise that has not fired.
    BOOL IsSampleDue();
    // Schedules the queued sample, or else a pending end of stream; for Run
    // and a change of clock.
    void ScheduleQueued();
    void CancelSampleAdvise();
    // Releases the queued sample and wakes the thread that waits for it.
    void ClearPendingSample();
    // Lets go of the queued sample, advise and all.
    void ReleaseSample();
    void StopStreaming();
    // While paused, m_evComplete follows whether the pause is complete;
    // the other states are complete, which Run and Stop signal.
    void UpdatePauseComplete();
    BOOL IsPauseComplete();

    // End of stream.
    void ScheduleEndOfStream();
    void SendEndOfStream();
    void ResetEndOfStream();
    // Under m_RendererLock: calls off a pending EC_COMPLETE. Never waits:
    // the pool's callback then finds nothing to do.
    void CancelEndOfStream();
    // Ends the pool's wait, once the filter goes; returns once a callback
    // in progress is over. Without the filter's locks.
    void EndWaitForEndOfStream();
    // The thread pool's callback once the clock reaches the last stop time.
    static void CALLBACK EndOfStreamDue(PVOID pParameter, BOOLEAN bTimedOut);

    // Taken by Stop, Pause and Run before m_InterfaceLock; see above.
    CCritSec m_StateChangeLock;
    // State changes asked for and not yet done; read without a lock.
    std::atomic<LONG> m_lStateChanges;

    // Under m_RendererLock.
    IMediaSample* m_pMediaSample;  // the queued sample, one reference, or null
    DWORD_PTR m_dwAdvise;          // the clock's advise for it, 0 when none was asked
    BOOL m_bHaveLastStop;          // the last sample queued had times; its stop time
    REFERENCE_TIME m_tLastStop;
    BOOL m_bEOS;                   // EndOfStream came
    BOOL m_bEOSDelivered;          // EC_COMPLETE was sent
    BOOL m_bEOSAdvised;            // the clock will signal m_EOSEvent for EC_COMPLETE
    DWORD_PTR m_dwEOSAdvise;       // that advise's cookie
    BOOL m_bStreaming;             // OnStartStreaming was called, OnStopStreaming not yet
    HANDLE m_hEOSWait;             // the pool's wait on m_EOSEvent, made once, or null

    // Manual: signalled by the clock once m_dwAdvise is due, and reset
    // whenever that advise is let go, so it never speaks for another.
    CAMEvent m_RenderEvent;
    CAMEvent m_ThreadSignal;       // wakes the waiting streaming thread to look again
    CAMEvent m_evComplete;         // manual: the current state is complete (GetState)
    // Manual: signalled by the clock for EC_COMPLETE, reset by the pool's
    // callback and whenever that advise is let go.
    CAMEvent m_EOSEvent;
    // Manual: reset while the pool's callback tells the graph EC_COMPLETE.
    CAMEvent m_evEOSIdle;
};
