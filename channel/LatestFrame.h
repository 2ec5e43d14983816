// The newest frame of a capture, kept for readers on any thread: three
// buffers, one the streaming thread fills, one readers copy from, and one
// between them that each side takes in exchange for its own. Neither side
// waits for the other's copy: the exchange is one atomic operation, and a
// slow reader finds the newest frame, those it missed replaced, never
// queued. A buffer grows for the first frames of a larger size; no frame
// after that allocates.
#pragma once

#include <atomic>
#include <cstddef>

#include "platform.h"
#include "include/dscapture.h"

class LatestFrame {
public:
    LatestFrame();
    ~LatestFrame();
    LatestFrame(const LatestFrame&) = delete;
    LatestFrame& operator=(const LatestFrame&) = delete;

    // On the streaming thread, one frame at a time: copies `frame`'s
    // picture and makes it the newest. A frame no buffer can be had for is
    // dropped.
    void Store(const DSCAPTURE_FRAME& frame);
    // Any thread: the newest frame, if newer than the last one copied, into
    // the caller's buffer in `layout`; the answers of _CopyLatestFrame.
    int32_t Copy(LONG layout, void* pBuffer, LONG stride, LONG bufferSize, DSCAPTURE_FRAME* pFrame);

private:
    struct Buffer {
        BYTE* pPixels;
        size_t cbCapacity;
        DSCAPTURE_FRAME frame; // its pixels at pPixels
    };

    // m_lShared: the index of the buffer between the two sides, with
    // kFresh while it holds a frame no reader has taken.
    static const LONG kFresh = 4;
    static const LONG kIndex = 3;

    Buffer m_aBuffers[3];
    std::atomic<LONG> m_lShared;
    // The streaming thread's own buffer.
    LONG m_lBack;

    // One reader at a time; it guards the fields below and is never taken
    // by the streaming thread.
    CCritSec m_csRead;
    LONG m_lFront;          // the readers' buffer
    bool m_bFrontUncopied;  // it holds a frame no call has copied yet
    DSCAPTURE_FRAME m_LastCopied;
};
