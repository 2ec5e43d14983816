// A minimal filter graph for tests: filters join it as they join a real
// graph (JoinFilterGraph, one reference held per filter), and it records
// every event they send through IMediaEventSink so that a test can wait,
// bounded, for one.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform.h"

struct GraphEvent {
    LONG code;
    LONG_PTR param1;
    LONG_PTR param2;
};

class TestEventGraph final : public IFilterGraph, public IMediaEventSink {
public:
    // The count starts at 1, for the test.
    TestEventGraph();

    std::vector<GraphEvent> Events() const;
    int Count(LONG code) const;
    // Waits until `count` events of `code` have arrived; false on timeout.
    bool WaitFor(LONG code, int count = 1,
                 std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    void ClearEvents();

    // Makes Notify wait until the events are let through again, as a graph
    // whose event handling waits for a lock of its own that another thread
    // holds; no event is recorded while held.
    void HoldEvents();
    void LetEventsThrough();
    // Waits until a Notify is held; false on timeout.
    bool WaitForHeldNotify(std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IFilterGraph: only membership; the rest is not needed here.
    STDMETHODIMP AddFilter(IBaseFilter* pFilter, LPCWSTR pName) override;
    STDMETHODIMP RemoveFilter(IBaseFilter* pFilter) override;
    STDMETHODIMP EnumFilters(IEnumFilters** ppEnum) override;
    STDMETHODIMP FindFilterByName(LPCWSTR pName, IBaseFilter** ppFilter) override;
    STDMETHODIMP ConnectDirect(IPin* pOut, IPin* pIn, const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP Reconnect(IPin* pPin) override;
    STDMETHODIMP Disconnect(IPin* pPin) override;
    STDMETHODIMP SetDefaultSyncSource() override;

    // IMediaEventSink
    STDMETHODIMP Notify(LONG code, LONG_PTR param1, LONG_PTR param2) override;

private:
    ~TestEventGraph();

    volatile LONG m_lRef;
    mutable std::mutex m_lock; // guards both lists
    mutable std::condition_variable m_arrived;
    std::vector<IBaseFilter*> m_filters; // one reference each
    std::vector<GraphEvent> m_events;
    bool m_bHolding = false;
    int m_nHeld = 0; // Notify calls waiting while held
};
