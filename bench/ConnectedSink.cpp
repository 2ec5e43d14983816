#include "ConnectedSink.h"

ConnectedSink::ConnectedSink(FrameCallback callback, LONG width, LONG height)
{
    HRESULT hr = S_OK;
    m_pChannel = new CaptureChannel(&hr);
    m_pChannel->AddRef();
    m_pChannel->AttachDevice(nullptr, callback, 0, 1, 0);
    m_pFilter = static_cast<IBaseFilter*>(m_pChannel);
    m_pFilter->FindPin(L"In", &m_pInput);
    m_pUpstream = new TestOutputPin();
    m_pUpstream->AddType(MakeVideoType(m_format, MEDIASUBTYPE_RGB24, width, height));
    m_pUpstream->SetAllocatorProperties(ALLOCATOR_PROPERTIES{2, width * height * 3, 1, 0});
    m_bConnected = m_pInput && m_pUpstream->Connect(m_pInput, nullptr) == S_OK &&
                   m_pUpstream->Active() == S_OK;
}

ConnectedSink::~ConnectedSink()
{
    m_pFilter->Stop();
    m_pUpstream->Inactive();
    m_pUpstream->Disconnect();
    if (m_pInput) {
        m_pInput->Disconnect();
        m_pInput->Release();
    }
    m_pChannel->TearDown();
    m_pChannel->Release();
    m_pUpstream->Release();
}
