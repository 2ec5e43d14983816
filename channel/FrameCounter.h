// Numbers and times each frame of a capture that describes its frames: the
// count since the capture started, with the frames the device lost on the
// way where its stamps tell, the device's time on the graph's clock, and
// the time the frame arrived on the system's monotonic clock.
#pragma once

#include "platform.h"
#include "include/dscapture.h"

class FrameCounter {
public:
    FrameCounter();

    // The next frame is number 1.
    void Restart();
    // The next frame's stamps are not compared with the last one's: the
    // stream starts again, with times (and perhaps numbers) from anew.
    void ForgetLastSample();
    // Fills frameNumber, sampleTime, receivedTime and their flags for
    // `pSample`, the next frame of a graph started at `tGraphStart`, whose
    // connection gives frames `tFrameInterval` apart (0 when it does not
    // say).
    void Count(IMediaSample* pSample, REFERENCE_TIME tGraphStart, REFERENCE_TIME tFrameInterval,
               DSCAPTURE_FRAME* pFrame);

private:
    // Frames between the last sample and this one, the frame itself
    // included; 1 when the stamps do not tell.
    LONGLONG FramesSinceLast(IMediaSample* pSample, REFERENCE_TIME tFrameInterval,
                             bool* pbCountsLost);
    LONGLONG ReceivedTime() const;

    LONGLONG m_llFrequency; // the performance counter's ticks a second
    LONGLONG m_llFrameNumber;
    bool m_bHaveLast;
    bool m_bLastHadMediaTime;
    LONGLONG m_llLastMediaTime;
    bool m_bLastHadTime;
    REFERENCE_TIME m_tLastStart;
};
