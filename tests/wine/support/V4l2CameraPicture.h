// The fake V4L2 camera's picture (tests/wine/v4l2/CameraFrame.h) as it
// reaches a frame callback through Wine's capture filter: bottom-up RGB24,
// so the image's top row, stamped, is the buffer's last. Every pixel is
// checked, and each frame's number against the one before.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "FrameLog.h"
#include "tests/wine/v4l2/CameraFrame.h"

class V4l2CameraPicture : public FramePicture {
public:
    V4l2CameraPicture();
    ~V4l2CameraPicture() override;
    V4l2CameraPicture(const V4l2CameraPicture&) = delete;
    V4l2CameraPicture& operator=(const V4l2CameraPicture&) = delete;

    bool Recognise(const unsigned char* pPixels, int32_t width, int32_t height) override;

    // The next frame may come after a gap, as after a stop: Wine's filter
    // drops the frame it is reading when its graph stops.
    void AllowSkip();

    // The stamp of the last frame recognised (all zero before one).
    CameraFrameStamp Last() const;
    // Frames whose number was not the one after the frame before: lost or
    // repeated frames. A number 0 is the camera's stream starting again,
    // counted apart.
    LONG OutOfOrder() const;
    LONG StreamStarts() const;
    // What was wrong with the first frame not recognised, or with the
    // order of the first frame out of order; empty if none.
    std::string FirstFault() const;
    std::string FirstDisorder() const;

private:
    std::string Fault(const unsigned char* pPixels, int32_t width, int32_t height,
                      CameraFrameStamp* pStamp) const;

    mutable CRITICAL_SECTION m_cs;
    bool m_bAny;
    bool m_bSkipAllowed;
    CameraFrameStamp m_last;
    LONG m_nOutOfOrder;
    LONG m_nStreamStarts;
    std::string m_firstFault;
    std::string m_firstDisorder;
};
