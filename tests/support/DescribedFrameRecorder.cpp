/*
 * Turns each frame handed to the static callback into a stored description and wakes the tests
 * waiting for it. The description is built before the lock is taken, then appended, announced and
 * passed to the test's hook. Waits and readers share that lock, and readers hand out copies, so a
 * test can inspect them while frames still arrive.
 */
#include "DescribedFrameRecorder.h"

#include "FrameNumberReader.h"

void DSCAPTURE_CALL DescribedFrameRecorder::Callback(const DSCAPTURE_FRAME* frame, void* user)
{
    auto* pRecorder = static_cast<DescribedFrameRecorder*>(user);
    if (!pRecorder || !frame) {
        return;
    }
    DescribedFrame described{*frame, {}, -1};
    if (frame->pixels && frame->size > 0) {
        if (pRecorder->keepPictures) {
            described.picture.assign(frame->pixels, frame->pixels + frame->size);
        }
        // Read only from bottom-up rows without padding: a width of 320 needs a stride of 960.
        if (!(frame->flags & DSCAPTURE_FRAME_TOP_DOWN) &&
            frame->stride == frame->width * 3) {
            described.drawnNumber =
                ReadFrameNumber(frame->pixels, frame->size, frame->width, frame->height);
        }
    }
    {
        std::lock_guard<std::mutex> guard(pRecorder->m_lock);
        pRecorder->m_frames.push_back(described);
    }
    pRecorder->m_arrived.notify_all();
    // Called with the lock released, so the hook may itself call Count or All.
    if (pRecorder->onFrame) {
        pRecorder->onFrame(described);
    }
}

bool DescribedFrameRecorder::WaitForFrames(size_t count, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> guard(m_lock);
    return m_arrived.wait_for(guard, timeout, [&] { return m_frames.size() >= count; });
}

bool DescribedFrameRecorder::WaitForMoreFrames(size_t count, std::chrono::milliseconds timeout)
{
    return WaitForFrames(Count() + count, timeout);
}

size_t DescribedFrameRecorder::Count() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_frames.size();
}

std::vector<DescribedFrame> DescribedFrameRecorder::All() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_frames;
}

bool DescribedFrameRecorder::Find(long long frameNumber, DescribedFrame* pFound,
                                  std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> guard(m_lock);
    return m_arrived.wait_for(guard, timeout, [&] {
        // Searches newest first, so a number recorded twice yields its latest frame.
        for (auto it = m_frames.rbegin(); it != m_frames.rend(); ++it) {
            if (it->frame.frameNumber == frameNumber) {
                *pFound = *it;
                return true;
            }
        }
        return false;
    });
}

void DescribedFrameRecorder::Clear()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_frames.clear();
}
