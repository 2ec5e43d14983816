#include "SampleSender.h"

SampleSender::SampleSender(IMemInputPin* pPin, IMediaSample* pSample)
    : m_bDone(false), m_hr(E_UNEXPECTED)
{
    pPin->AddRef();
    pSample->AddRef();
    m_thread = std::thread([this, pPin, pSample] {
        const HRESULT hr = pPin->Receive(pSample);
        pSample->Release();
        pPin->Release();
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_hr = hr;
            m_bDone = true;
        }
        m_done.notify_all();
    });
}

SampleSender::~SampleSender()
{
    m_thread.join();
}

bool SampleSender::WaitDone(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_lock);
    return m_done.wait_for(lock, timeout, [this] { return m_bDone; });
}

bool SampleSender::IsDone()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_bDone;
}

HRESULT SampleSender::Result()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_hr;
}
