// The frame count and the times of a described frame.
#include "channel/FrameCounter.h"

#include <cstdint>

namespace {

const LONGLONG kUnitsPerSecond = 10000000;

// a - b for a > b, as the unsigned distance, which cannot overflow.
uint64_t Distance(LONGLONG a, LONGLONG b)
{
    return uint64_t(a) - uint64_t(b);
}

} // namespace

FrameCounter::FrameCounter()
    : m_llFrequency(0),
      m_llFrameNumber(0),
      m_bHaveLast(false),
      m_bLastHadMediaTime(false),
      m_llLastMediaTime(0),
      m_bLastHadTime(false),
      m_tLastStart(0)
{
    LARGE_INTEGER frequency;
    if (QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0) {
        m_llFrequency = frequency.QuadPart;
    }
}

void FrameCounter::Restart()
{
    m_llFrameNumber = 0;
    ForgetLastSample();
}

void FrameCounter::ForgetLastSample()
{
    m_bHaveLast = false;
}

void FrameCounter::Count(IMediaSample* pSample, REFERENCE_TIME tGraphStart,
                         REFERENCE_TIME tFrameInterval, DSCAPTURE_FRAME* pFrame)
{
    pFrame->receivedTime = ReceivedTime();
    bool bCountsLost = false;
    const LONGLONG llStep = FramesSinceLast(pSample, tFrameInterval, &bCountsLost);
    m_llFrameNumber = llStep > INT64_MAX - m_llFrameNumber ? INT64_MAX : m_llFrameNumber + llStep;
    pFrame->frameNumber = m_llFrameNumber;
    if (bCountsLost) {
        pFrame->flags |= DSCAPTURE_FRAME_COUNTS_LOST;
    }
    // The last sample's stamps are this one's now.
    if (m_bLastHadTime) {
        // Stream time plus the graph's start is the time on the graph's
        // clock; wrapped, not overflowed, for a stamp out of all reason.
        pFrame->sampleTime = LONGLONG(uint64_t(tGraphStart) + uint64_t(m_tLastStart));
        pFrame->flags |= DSCAPTURE_FRAME_SAMPLE_TIME;
    }
}

LONGLONG FrameCounter::FramesSinceLast(IMediaSample* pSample, REFERENCE_TIME tFrameInterval,
                                       bool* pbCountsLost)
{
    LONGLONG llMediaStart = 0;
    LONGLONG llMediaStop = 0;
    const bool bMediaTime = pSample->GetMediaTime(&llMediaStart, &llMediaStop) == S_OK;
    REFERENCE_TIME tStart = 0;
    REFERENCE_TIME tStop = 0;
    const HRESULT hrTime = pSample->GetTime(&tStart, &tStop);
    // VFW_S_NO_STOP_TIME still gives the start.
    const bool bTime = SUCCEEDED(hrTime);
    // A frame's length is its own stop minus start, else the frame time of
    // the connection's format.
    const REFERENCE_TIME tLength = hrTime == S_OK && tStop > tStart ? tStop - tStart : tFrameInterval;

    uint64_t frames = 1;
    if (bMediaTime) {
        // A capture pin's media times are the device's frame numbers, the
        // frames it dropped counted too ("Producing Data in a Capture
        // Filter").
        *pbCountsLost = true;
        if (m_bHaveLast && m_bLastHadMediaTime && llMediaStart > m_llLastMediaTime) {
            frames = Distance(llMediaStart, m_llLastMediaTime);
        }
    } else if (bTime && tLength > 0) {
        // Without numbers, the start times of a device that captures at a
        // steady rate: the nearest whole number of frame lengths.
        *pbCountsLost = true;
        if (m_bHaveLast && m_bLastHadTime && tStart > m_tLastStart) {
            const uint64_t distance = Distance(tStart, m_tLastStart);
            const uint64_t length = uint64_t(tLength);
            frames = distance / length + (distance % length >= length - length / 2 ? 1 : 0);
            if (frames == 0) {
                frames = 1;
            }
        }
    }
    m_bHaveLast = true;
    m_bLastHadMediaTime = bMediaTime;
    m_llLastMediaTime = llMediaStart;
    m_bLastHadTime = bTime;
    m_tLastStart = tStart;
    return frames > uint64_t(INT64_MAX) ? INT64_MAX : LONGLONG(frames);
}

LONGLONG FrameCounter::ReceivedTime() const
{
    LARGE_INTEGER now;
    if (m_llFrequency == 0 || !QueryPerformanceCounter(&now) || now.QuadPart < 0) {
        return 0;
    }
    // Whole seconds and the rest apart, so that the product cannot overflow.
    const LONGLONG llSeconds = now.QuadPart / m_llFrequency;
    const LONGLONG llRest = now.QuadPart % m_llFrequency;
    return llSeconds * kUnitsPerSecond + llRest * kUnitsPerSecond / m_llFrequency;
}
