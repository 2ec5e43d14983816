// A client's frame callback for tests: records what every call received,
// per recorder, and lets a test wait (bounded) for frames to arrive.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "include/dscapture.h"

struct FrameCall {
    unsigned char* pixels;
    int32_t size;
    int32_t width;
    int32_t height;
    int32_t deviceNumber;
    int32_t tag;
    int32_t context;
    unsigned char firstBytes[3];
    long long frameNumber; // the number the virtual camera drew in, -1 when none reads
};

class FrameRecorder {
public:
    // The recorder's callback finds it again through the context value.
    FrameRecorder();
    ~FrameRecorder();
    FrameRecorder(const FrameRecorder&) = delete;
    FrameRecorder& operator=(const FrameRecorder&) = delete;

    static void DSCAPTURE_CALL Callback(unsigned char* pixels, int32_t size, int32_t width,
                                        int32_t height, int32_t deviceNumber, int32_t tag,
                                        int32_t context);

    int32_t Context() const { return m_nContext; }

    // Waits until at least `count` calls arrived in all; false on timeout.
    bool WaitForCalls(int count, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Waits for `count` more calls than have arrived so far.
    bool WaitForMoreCalls(int count, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Waits until, among the calls from now on, `count` in a row come with
    // this width and height and the size width * height * 3.
    bool WaitForRunOf(int32_t width, int32_t height, int count = 3,
                      std::chrono::milliseconds timeout = std::chrono::seconds(5));
    int Calls() const;
    FrameCall Last() const;
    std::vector<FrameCall> All() const;

    // Run inside every call, on the streaming thread, after it is recorded.
    std::function<void(const FrameCall&)> onCall;
    // Set while a call runs: a stop on another thread must wait for it.
    std::chrono::milliseconds callDuration{0};

private:
    int32_t m_nContext;
    mutable std::mutex m_lock;
    std::condition_variable m_arrived;
    std::vector<FrameCall> m_calls;
};
