// Delivers one sample to an input pin from a thread of its own, as a
// filter's streaming thread does, so that a test can see whether Receive
// blocks and wait, bounded, for it to return.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform.h"

class SampleSender {
public:
    // Takes a reference on the sample until Receive has returned.
    SampleSender(IMemInputPin* pPin, IMediaSample* pSample);
    // Joins the thread: a test makes sure Receive returns first.
    ~SampleSender();
    SampleSender(const SampleSender&) = delete;
    SampleSender& operator=(const SampleSender&) = delete;

    // True once Receive has returned, within `timeout`.
    bool WaitDone(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    bool IsDone();
    HRESULT Result();

private:
    mutable std::mutex m_lock;
    std::condition_variable m_done;
    bool m_bDone;
    HRESULT m_hr;
    std::thread m_thread;
};
