/*
 * Checks a frame in two stages: Fault compares its stamps and pixels with what CameraFramePixel
 * yields for the stamped frame number, then Recognise places that number in the sequence. Only the
 * second stage touches the shared state, which m_cs guards against the threads that read the
 * results. Counters run on, while the texts keep just the first fault and the first disorder.
 */
#include "V4l2CameraPicture.h"

#include <cstring>
#include <sstream>

V4l2CameraPicture::V4l2CameraPicture()
    : m_bAny(false), m_bSkipAllowed(false), m_last(), m_nOutOfOrder(0), m_nStreamStarts(0)
{
    InitializeCriticalSection(&m_cs);
}

V4l2CameraPicture::~V4l2CameraPicture()
{
    DeleteCriticalSection(&m_cs);
}

// Returns an empty string for a perfect frame and otherwise describes the first mismatch. *pStamp
// is written only on success, so it must not be used after a fault.
std::string V4l2CameraPicture::Fault(const unsigned char* pPixels, int32_t width, int32_t height,
                                     CameraFrameStamp* pStamp) const
{
    // The width must leave room for a whole stamp in one row, as the copies below read that many
    // bytes from a row's start.
    if (!pPixels || width <= 0 || height <= 0 ||
        size_t(width) * 3 < sizeof(CameraFrameStamp)) {
        return "no picture";
    }
    // Rows are taken as unpadded, so the buffer must hold width * height * 3 bytes.
    const size_t rowBytes = size_t(width) * 3;
    // Row y of the image, counted from the top.
    auto row = [&](int32_t y) { return pPixels + size_t(height - 1 - y) * rowBytes; };
    CameraFrameStamp top, bottom;
    std::memcpy(&top, row(0), sizeof(top));
    std::memcpy(&bottom, row(height - 1), sizeof(bottom));
    std::ostringstream fault;
    if (top.magic != CAMERA_FRAME_MAGIC) {
        CameraFrameStamp first;
        std::memcpy(&first, pPixels, sizeof(first));
        fault << (first.magic == CAMERA_FRAME_MAGIC ? "top-down frame" : "no stamp in the top row");
        return fault.str();
    }
    // Equal stamps at both ends show that the picture was not pieced together from two frames.
    if (std::memcmp(&top, &bottom, sizeof(top)) != 0) {
        fault << "frame " << top.frameNumber << ": the bottom row is of another frame ("
              << bottom.frameNumber << ")";
        return fault.str();
    }
    if (top.width != uint32_t(width) || top.height != uint32_t(height)) {
        fault << "frame " << top.frameNumber << " drawn at " << top.width << "x" << top.height
              << " delivered as " << width << "x" << height;
        return fault.str();
    }
    for (int32_t y = 0; y < height; y++) {
        const unsigned char* pRow = row(y);
        // The stamp covers the first pixels of the top and bottom rows, so the comparison starts
        // to the right of it there.
        const uint32_t firstX = (y == 0 || y == height - 1) ? CAMERA_FRAME_STAMP_PIXELS : 0;
        for (uint32_t x = firstX; x < uint32_t(width); x++) {
            uint8_t expected[3];
            CameraFramePixel(x, uint32_t(y), top.frameNumber, expected);
            if (std::memcmp(pRow + x * 3, expected, 3) != 0) {
                fault << "frame " << top.frameNumber << ": pixel (" << x << ", " << y
                      << ") is not the camera's";
                return fault.str();
            }
        }
    }
    *pStamp = top;
    return std::string();
}

bool V4l2CameraPicture::Recognise(const unsigned char* pPixels, int32_t width, int32_t height)
{
    CameraFrameStamp stamp = {};
    const std::string fault = Fault(pPixels, width, height, &stamp);
    // Locked only now, as comparing every pixel takes long and needs no shared state.
    EnterCriticalSection(&m_cs);
    if (!fault.empty()) {
        // A faulty frame leaves m_last and the skip allowance alone. With 5 good, 6 faulty and 7
        // good, frame 7 is therefore also counted as out of order.
        if (m_firstFault.empty()) {
            m_firstFault = fault;
        }
    } else {
        // Number 0 counts as a new stream whatever came before it, and never as disorder.
        if (stamp.frameNumber == 0) {
            m_nStreamStarts++;
        } else if (m_bSkipAllowed && m_bAny && stamp.frameNumber > m_last.frameNumber) {
            // The gap allowed, none repeated.
        } else if (!m_bAny || stamp.frameNumber != m_last.frameNumber + 1) {
            // A first good frame other than 0 lands here too, reported as coming after none. A gap
            // counts once: after 4, frame 6 is out of order, but 7 then follows 6 normally.
            if (m_nOutOfOrder++ == 0) {
                std::ostringstream disorder;
                disorder << "frame " << stamp.frameNumber << " after "
                         << (m_bAny ? std::to_string(m_last.frameNumber) : "none");
                m_firstDisorder = disorder.str();
            }
        }
        m_last = stamp;
        m_bAny = true;
        // The allowance lasts for one good frame, whether or not that frame used it.
        m_bSkipAllowed = false;
    }
    LeaveCriticalSection(&m_cs);
    return fault.empty();
}

// Lets the next good frame jump ahead by any distance; a repeated or lower number other than 0
// still counts as out of order.
void V4l2CameraPicture::AllowSkip()
{
    EnterCriticalSection(&m_cs);
    m_bSkipAllowed = true;
    LeaveCriticalSection(&m_cs);
}

CameraFrameStamp V4l2CameraPicture::Last() const
{
    EnterCriticalSection(&m_cs);
    const CameraFrameStamp stamp = m_last;
    LeaveCriticalSection(&m_cs);
    return stamp;
}

LONG V4l2CameraPicture::OutOfOrder() const
{
    EnterCriticalSection(&m_cs);
    const LONG n = m_nOutOfOrder;
    LeaveCriticalSection(&m_cs);
    return n;
}

LONG V4l2CameraPicture::StreamStarts() const
{
    EnterCriticalSection(&m_cs);
    const LONG n = m_nStreamStarts;
    LeaveCriticalSection(&m_cs);
    return n;
}

std::string V4l2CameraPicture::FirstFault() const
{
    // The string is copied under the lock, since Recognise may be assigning it on another thread.
    EnterCriticalSection(&m_cs);
    const std::string fault = m_firstFault;
    LeaveCriticalSection(&m_cs);
    return fault;
}

std::string V4l2CameraPicture::FirstDisorder() const
{
    EnterCriticalSection(&m_cs);
    const std::string disorder = m_firstDisorder;
    LeaveCriticalSection(&m_cs);
    return disorder;
}
