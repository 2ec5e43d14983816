// Base of output pins that deliver samples to an IMemInputPin: allocator
// choice at connection, buffers, delivery and the downstream calls of a
// stream (end of stream, flushing, segments). Derived pins size the buffers
// (DecideBufferSize) and say which types they offer.
#pragma once

#include "CBasePin.h"

class CBaseOutputPin : public CBasePin {
public:
    CBaseOutputPin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr,
                   LPCWSTR pName);
    ~CBaseOutputPin() override;

    // Asks the receiver for IMemInputPin, which every delivery goes to.
    HRESULT CheckConnect(IPin* pPin) override;
    // Chooses the allocator (DecideAllocator).
    HRESULT CompleteConnect(IPin* pReceivePin) override;
    // Lets go of the allocator and of the receiver's IMemInputPin.
    HRESULT BreakConnect() override;

    // Commits the allocator when the filter leaves Stopped, decommits it
    // when it stops (which releases a streaming thread blocked in
    // GetDeliveryBuffer).
    HRESULT Active() override;
    HRESULT Inactive() override;

    // The receiver's allocator when it offers one and takes the sizes,
    // otherwise one of this pin's (InitAllocator); the receiver is told
    // through NotifyAllocator.
    virtual HRESULT DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc);
    // A new CLSID_MemoryAllocator.
    virtual HRESULT InitAllocator(IMemAllocator** ppAlloc);
    // Sets the buffer sizes on `pAlloc` (IMemAllocator::SetProperties);
    // `pProps` holds the receiver's requirements, if it has any.
    virtual HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) = 0;

    // An empty sample of the agreed allocator; blocks while all are in use
    // unless AM_GBF_NOWAIT is given.
    virtual HRESULT GetDeliveryBuffer(IMediaSample** ppSample, REFERENCE_TIME* pStartTime,
                                      REFERENCE_TIME* pEndTime, DWORD dwFlags);
    // Hands a sample to the receiver (IMemInputPin::Receive) and answers
    // what it answers.
    virtual HRESULT Deliver(IMediaSample* pSample);
    virtual HRESULT DeliverEndOfStream();
    virtual HRESULT DeliverBeginFlush();
    virtual HRESULT DeliverEndFlush();
    virtual HRESULT DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate);

    // Stream calls that only come to input pins.
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;

protected:
    IMemAllocator* m_pAllocator; // one reference while connected
    IMemInputPin* m_pInputPin;   // the receiver's, one reference while connected
};
