// A capture channel whose sink is connected to a test upstream pin of the
// given frame size, with no device: the sink's delivery path on its own.
#pragma once

#include <vector>

#include "TestFilter.h"
#include "channel/CaptureChannel.h"

class ConnectedSink {
public:
    ConnectedSink(FrameCallback callback, LONG width, LONG height);
    // Stops the sink, disconnects it and lets everything go.
    ~ConnectedSink();

    ConnectedSink(const ConnectedSink&) = delete;
    ConnectedSink& operator=(const ConnectedSink&) = delete;

    // False when the sink did not connect or the upstream pin did not start.
    bool IsConnected() const { return m_bConnected; }
    IBaseFilter* Filter() const { return m_pFilter; }
    TestPin* Upstream() const { return m_pUpstream; }

private:
    CaptureChannel* m_pChannel;
    IBaseFilter* m_pFilter;
    IPin* m_pInput = nullptr;
    TestFilter* m_pSource; // one reference; owns the upstream pin
    TestPin* m_pUpstream;
    std::vector<BYTE> m_format;
    bool m_bConnected = false;
};
