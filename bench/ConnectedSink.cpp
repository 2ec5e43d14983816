/*
 * Builds a capture channel and a one-pin test filter, connects the two and starts the upstream
 * pin, so that a caller can push samples into the sink without a graph. The destructor stops the
 * sink before it disconnects either side.
 */
#include "ConnectedSink.h"

#include "TestMediaTypes.h"

ConnectedSink::ConnectedSink(FrameCallback callback, LONG width, LONG height)
{
    HRESULT hr = S_OK;
    m_pChannel = new CaptureChannel(&hr);
    // Balanced by the Release in the destructor; m_pFilter takes no reference of its own.
    m_pChannel->AddRef();
    m_pChannel->AttachDevice(nullptr, callback, 0, 1, 0);
    m_pFilter = static_cast<IBaseFilter*>(m_pChannel);
    m_pFilter->FindPin(L"In", &m_pInput);
    m_pSource = new TestFilter("upstream", nullptr);
    m_pUpstream = m_pSource->AddPin(L"Out", PINDIR_OUTPUT);
    m_pUpstream->Offer(MakeVideoType(m_format, MEDIASUBTYPE_RGB24, width, height));
    m_pUpstream->SetAllocatorProperties(ALLOCATOR_PROPERTIES{2, width * height * 3, 1, 0});
    m_bConnected = m_pInput && m_pUpstream->Connect(m_pInput, nullptr) == S_OK &&
                   m_pUpstream->Activate() == S_OK;
}

ConnectedSink::~ConnectedSink()
{
    m_pFilter->Stop();
    m_pUpstream->Deactivate();
    m_pUpstream->Disconnect();
    if (m_pInput) {
        m_pInput->Disconnect();
        m_pInput->Release();
    }
    m_pChannel->TearDown();
    m_pChannel->Release();
    m_pSource->Release();
}
