// The newest-frame mailbox of a capture.
#include "channel/LatestFrame.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "channel/PixelLayouts.h"

// Hands frames from one storing thread to readers through three buffers, whose indices in m_lBack,
// m_lShared and m_lFront stay a permutation of 0, 1 and 2. Store fills its own buffer and swaps it
// into the middle marked kFresh; Copy swaps a fresh one out and converts it for the caller.
// Neither side touches a buffer the other holds, so the pixels cross without a common lock.
LatestFrame::LatestFrame() : m_aBuffers{}, m_lShared(1), m_lBack(0), m_lFront(2),
                             m_bFrontUncopied(false), m_LastCopied{}
{
}

LatestFrame::~LatestFrame()
{
    for (Buffer& buffer : m_aBuffers) {
        delete[] buffer.pPixels;
    }
}

void LatestFrame::Store(const DSCAPTURE_FRAME& frame)
{
    Buffer& back = m_aBuffers[m_lBack];
    if (frame.size <= 0 || !frame.pixels) {
        return;
    }
    const size_t cbNeeded = size_t(frame.size);
    // The new block is had before the old one is freed: a failed allocation drops this frame and
    // leaves the buffer usable.
    if (back.cbCapacity < cbNeeded) {
        BYTE* pPixels = new (std::nothrow) BYTE[cbNeeded];
        if (!pPixels) {
            return;
        }
        delete[] back.pPixels;
        back.pPixels = pPixels;
        back.cbCapacity = cbNeeded;
    }
    memcpy(back.pPixels, frame.pixels, size_t(frame.size));
    back.frame = frame;
    back.frame.pixels = back.pPixels;
    // Release: the picture is written before a reader can take the buffer.
    const LONG lOld = m_lShared.exchange(m_lBack | kFresh, std::memory_order_acq_rel);
    // The first call fills buffer 0, leaves 0 | 4 = 4 in m_lShared and takes buffer 1 to fill
    // next.
    m_lBack = lOld & kIndex;
}

int32_t LatestFrame::Copy(LONG layout, void* pBuffer, LONG stride, LONG bufferSize,
                          DSCAPTURE_FRAME* pFrame)
{
    if (!pFrame || !pBuffer || !IsKnownLayout(layout) || stride < 0 || bufferSize < 0) {
        return DSCAPTURE_BAD_ARGUMENT;
    }
    CAutoLock lockRead(&m_csRead);
    // Without this test a repeated call would swap its frame for a stale buffer.
    if (m_lShared.load(std::memory_order_acquire) & kFresh) {
        // Acquire: the streaming thread's copy into it is complete.
        const LONG lOld = m_lShared.exchange(m_lFront, std::memory_order_acq_rel);
        m_lFront = lOld & kIndex;
        // Stays set if the call fails below, so a retry still finds a frame.
        m_bFrontUncopied = true;
    }
    if (!m_bFrontUncopied) {
        *pFrame = m_LastCopied;
        return DSCAPTURE_OK;
    }
    const DSCAPTURE_FRAME& source = m_aBuffers[m_lFront].frame;
    const int64_t rowBytes = int64_t(source.width) * LayoutPixelBytes(layout);
    if (stride != 0 && stride < rowBytes) {
        return DSCAPTURE_BAD_ARGUMENT;
    }
    // The layouts' own rows: BGR24's as delivered, padded to 4 bytes as a
    // bitmap's are; the others' without padding, as a texture's are.
    const bool bDelivered = (layout & ~LONG(DSCAPTURE_TOP_DOWN)) == DSCAPTURE_BGR24;
    // Five BGR24 pixels take 15 bytes, padded to (15 + 3) & ~3 = 16; five of RGB24 stay at 15.
    const int64_t outStride = stride != 0 ? stride : bDelivered ? (rowBytes + 3) & ~int64_t(3) : rowBytes;
    const int64_t needed = outStride * source.height;
    DSCAPTURE_FRAME copied = source;
    copied.pixels = static_cast<unsigned char*>(pBuffer);
    copied.stride = outStride > INT32_MAX ? INT32_MAX : int32_t(outStride);
    copied.size = needed > INT32_MAX ? INT32_MAX : int32_t(needed);
    copied.flags &= ~(DSCAPTURE_FRAME_TOP_DOWN | DSCAPTURE_FRAME_NEW);
    if (layout & DSCAPTURE_TOP_DOWN) {
        copied.flags |= DSCAPTURE_FRAME_TOP_DOWN;
    }
    if (needed > bufferSize) {
        *pFrame = copied;
        return DSCAPTURE_BUFFER_TOO_SMALL;
    }
    ConvertFrame(source, layout, copied.pixels, copied.stride);
    m_bFrontUncopied = false;
    // Saved before DSCAPTURE_FRAME_NEW is added, so a call that finds nothing newer answers
    // without that flag.
    m_LastCopied = copied;
    copied.flags |= DSCAPTURE_FRAME_NEW;
    *pFrame = copied;
    return DSCAPTURE_OK;
}
