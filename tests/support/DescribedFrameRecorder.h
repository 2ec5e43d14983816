// A client's extended frame callback for tests: keeps every frame's
// description, a copy of its picture and the number the virtual camera drew
// into it, and lets a test wait (bounded) for frames to arrive.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "include/dscapture.h"

struct DescribedFrame {
    DSCAPTURE_FRAME frame;
    std::vector<unsigned char> picture; // size bytes from frame.pixels
    long long drawnNumber;              // -1 when none reads
};

class DescribedFrameRecorder {
public:
    DescribedFrameRecorder() = default;
    DescribedFrameRecorder(const DescribedFrameRecorder&) = delete;
    DescribedFrameRecorder& operator=(const DescribedFrameRecorder&) = delete;

    // The callback finds its recorder through the user value: User().
    static void DSCAPTURE_CALL Callback(const DSCAPTURE_FRAME* frame, void* user);
    void* User() { return this; }

    bool WaitForFrames(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    bool WaitForMoreFrames(size_t count,
                           std::chrono::milliseconds timeout = std::chrono::seconds(5));
    size_t Count() const;
    std::vector<DescribedFrame> All() const;
    // The frame that came with `frameNumber` since the last Clear, waiting
    // for it to be recorded; false when none comes.
    bool Find(long long frameNumber, DescribedFrame* pFound,
              std::chrono::milliseconds timeout = std::chrono::seconds(5));
    void Clear();

    // Run inside every call, on the streaming thread, after it is recorded.
    std::function<void(const DescribedFrame&)> onFrame;
    // Whether pictures are kept (a test of many frames may keep none).
    bool keepPictures = true;

private:
    mutable std::mutex m_lock;
    std::condition_variable m_arrived;
    std::vector<DescribedFrame> m_frames;
};
