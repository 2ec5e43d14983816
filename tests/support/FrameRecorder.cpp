/*
 * Routes plain frame callbacks to recorder objects through a process-wide registry, since the
 * callback receives only an integer context. The callback looks up its recorder, notes the
 * arguments and drawn number, then stores the call and wakes waiting tests. The registry has its
 * own lock, apart from the one guarding each recorder's calls.
 */
#include "FrameRecorder.h"

#include <thread>

#include "FrameNumberReader.h"

namespace {

std::mutex g_registryLock;
// Indexed by context. Destroyed recorders leave a null slot that is not reused, so a late call
// finds nothing instead of another test's recorder.
std::vector<FrameRecorder*> g_recorders;

FrameRecorder* Find(int32_t context)
{
    std::lock_guard<std::mutex> guard(g_registryLock);
    if (context < 0 || size_t(context) >= g_recorders.size()) {
        return nullptr;
    }
    return g_recorders[size_t(context)];
}

} // namespace

FrameRecorder::FrameRecorder()
{
    std::lock_guard<std::mutex> guard(g_registryLock);
    m_nContext = int32_t(g_recorders.size());
    g_recorders.push_back(this);
}

FrameRecorder::~FrameRecorder()
{
    std::lock_guard<std::mutex> guard(g_registryLock);
    g_recorders[size_t(m_nContext)] = nullptr;
}

void DSCAPTURE_CALL FrameRecorder::Callback(unsigned char* pixels, int32_t size, int32_t width,
                                            int32_t height, int32_t deviceNumber, int32_t tag,
                                            int32_t context)
{
    FrameRecorder* pRecorder = Find(context);
    if (!pRecorder) {
        return;
    }
    FrameCall call{pixels, size, width, height, deviceNumber, tag, context, {0, 0, 0},
                   ReadFrameNumber(pixels, size, width, height)};
    if (pixels && size >= 3) {
        call.firstBytes[0] = pixels[0];
        call.firstBytes[1] = pixels[1];
        call.firstBytes[2] = pixels[2];
    }
    // The sleep comes before recording, so a call is counted only once its duration has passed.
    if (pRecorder->callDuration.count() > 0) {
        std::this_thread::sleep_for(pRecorder->callDuration);
    }
    {
        std::lock_guard<std::mutex> guard(pRecorder->m_lock);
        pRecorder->m_calls.push_back(call);
    }
    pRecorder->m_arrived.notify_all();
    if (pRecorder->onCall) {
        pRecorder->onCall(call);
    }
}

bool FrameRecorder::WaitForCalls(int count, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> guard(m_lock);
    return m_arrived.wait_for(guard, timeout, [&] { return int(m_calls.size()) >= count; });
}

bool FrameRecorder::WaitForMoreCalls(int count, std::chrono::milliseconds timeout)
{
    return WaitForCalls(Calls() + count, timeout);
}

bool FrameRecorder::WaitForRunOf(int32_t width, int32_t height, int count,
                                 std::chrono::milliseconds timeout)
{
    // One deadline covers the whole loop, so frames of the wrong size cannot extend the wait.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int nInARow = 0;
    while (nInARow < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !WaitForMoreCalls(1, left)) {
            return false;
        }
        const FrameCall call = Last();
        const bool bOfSize =
            call.width == width && call.height == height && call.size == width * height * 3;
        // A frame of another size restarts the run: good, good, bad, good counts 1, 2, 0, 1.
        nInARow = bOfSize ? nInARow + 1 : 0;
    }
    return true;
}

int FrameRecorder::Calls() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return int(m_calls.size());
}

FrameCall FrameRecorder::Last() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Before the first call this is a zeroed record, whose frameNumber is 0, not -1.
    return m_calls.empty() ? FrameCall{} : m_calls.back();
}

std::vector<FrameCall> FrameRecorder::All() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_calls;
}
