/* What the fake V4L2 camera draws, shared by the camera and the Wine
 * suites that check its frames: BGR24, top-down as V4L2 stores it, every
 * pixel a function of its position and the frame's number, and a stamp at
 * the start of the top row and again of the bottom row saying which frame
 * it is, of which size, and the control values it was drawn with. A frame
 * torn between two reads shows two different stamps, or pixels of another
 * number.
 *
 * Plain C, so that the camera (a Linux library) and the Windows tests
 * include the same definitions. */
#ifndef FAKE_V4L2_CAMERA_FRAME_H
#define FAKE_V4L2_CAMERA_FRAME_H

#include <stdint.h>

#define CAMERA_FRAME_MAGIC 0x4C345646u /* "FV4L" in memory */

/* The camera's controls, in the stamp's order. */
enum CameraControlSlot {
    CAMERA_CONTROL_BRIGHTNESS,
    CAMERA_CONTROL_CONTRAST,
    CAMERA_CONTROL_SATURATION,
    CAMERA_CONTROL_HUE,
    CAMERA_CONTROL_COUNT
};

/* Little-endian, packed: 32 bytes, the first 11 pixels of the row. */
struct CameraFrameStamp {
    uint32_t magic;
    uint32_t frameNumber; /* from 0 at each start of the stream */
    uint32_t width;
    uint32_t height;
    int32_t controls[CAMERA_CONTROL_COUNT];
};

/* Pixels of a row that the stamp covers. */
#define CAMERA_FRAME_STAMP_PIXELS ((sizeof(struct CameraFrameStamp) + 2) / 3)

/* The pixel at (x, y), counted from the top left, of frame `frameNumber`:
 * blue and green move with the frame, red stays. */
static inline void CameraFramePixel(uint32_t x, uint32_t y, uint32_t frameNumber,
                                    uint8_t bgr[3])
{
    bgr[0] = (uint8_t)(x + frameNumber);
    bgr[1] = (uint8_t)(y + 2 * frameNumber);
    bgr[2] = (uint8_t)(x + y);
}

#endif
