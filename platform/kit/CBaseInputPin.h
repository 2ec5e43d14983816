// Base of input pins that take samples through IMemInputPin: allocator
// negotiation, the checks every delivery passes (stopped, flushing, stream
// error), media types carried by samples, and flushing.
#pragma once

#include <atomic>

#include "CBasePin.h"

class CBaseInputPin : public CBasePin, public IMemInputPin {
public:
    CBaseInputPin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr,
                  LPCWSTR pName);
    ~CBaseInputPin() override;

    DECLARE_IUNKNOWN
    // IMemInputPin, then CBasePin's.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IMemInputPin
    //
    // The allocator agreed so far, or a new CLSID_MemoryAllocator.
    STDMETHODIMP GetAllocator(IMemAllocator** ppAllocator) override;
    // Keeps the upstream's choice, one reference.
    STDMETHODIMP NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) override;
    STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) override;
    // The checks of every delivery (CheckStreaming), then the media type
    // the sample carries: accepted ones become the pin's type, a refused one
    // is a stream error (EC_ERRORABORT with VFW_E_TYPE_NOT_ACCEPTED, the
    // call fails with VFW_E_INVALIDMEDIATYPE).
    STDMETHODIMP Receive(IMediaSample* pSample) override;
    // Receive for each sample until one answers anything but S_OK.
    STDMETHODIMP ReceiveMultiple(IMediaSample** pSamples, LONG nSamples,
                                 LONG* nSamplesProcessed) override;
    STDMETHODIMP ReceiveCanBlock() override;

    // IPin: between the two, samples are refused with S_FALSE.
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;

    // May a sample come in now? S_OK, or VFW_E_NOT_CONNECTED, then
    // VFW_E_WRONG_STATE when stopped, S_FALSE while flushing,
    // VFW_E_RUNTIME_ERROR after a stream error.
    virtual HRESULT CheckStreaming();

    // Stopping clears a stream error and a flush, and decommits the
    // allocator.
    HRESULT Inactive() override;
    // Lets go of the allocator.
    HRESULT BreakConnect() override;

    BOOL IsFlushing() const { return m_bFlushing; }
    BOOL IsReadOnly() const { return m_bReadOnly; }
    // The agreed allocator, no reference.
    IMemAllocator* PeekAllocator() const { return m_pAllocator; }

protected:
    IMemAllocator* m_pAllocator; // one reference, or null
    BOOL m_bReadOnly;            // the upstream keeps the samples it hands over
    // Set under the filter lock; the streaming thread reads them without it.
    std::atomic<BOOL> m_bFlushing;     // between BeginFlush and EndFlush
    std::atomic<BOOL> m_bRunTimeError; // a stream error, until the filter stops

    // Records a stream error and tells the graph (EC_ERRORABORT, hr).
    void RaiseStreamError(HRESULT hr);
};
