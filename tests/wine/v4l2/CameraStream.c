/* The read() stream: the first read() of a file starts it (the "Video for
 * Linux API" read() page: a driver starts capturing at the first read), and
 * from then on a frame is due every frame interval of the current format.
 * A reader that falls behind gets the next frame at once and the pace
 * starts again from there, so frame numbers count the frames read, one by
 * one, and a gap in them is a frame lost after the camera. One file
 * streams at a time: another's read() is busy ("EBUSY: The driver does
 * not support multiple read streams and the device is already in use"). */
#include <errno.h>
#include <string.h>
#include <time.h>

#include "CameraFrame.h"
#include "FakeCamera.h"

static int s_owner = -1;
static unsigned s_nFrameNumber;
static long long s_llDue; /* CLOCK_MONOTONIC nanoseconds */

static long long Now(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000000000ll + now.tv_nsec;
}

static long long Interval(void)
{
    unsigned width, height, rate;
    CameraCurrentFormat(&width, &height, &rate);
    return 1000000000ll / rate;
}

int CameraStreamOwner(void)
{
    return s_owner;
}

void CameraStreamEnd(const char* pszWhy)
{
    if (s_owner < 0) {
        return;
    }
    CameraLog("stream end %d after %u frames: %s", s_owner, s_nFrameNumber, pszWhy);
    s_owner = -1;
}

long long CameraStreamDue(int fd, int* pError)
{
    if (s_owner >= 0 && s_owner != fd) {
        *pError = EBUSY;
        return -1;
    }
    const long long now = Now();
    if (s_owner < 0) {
        unsigned width, height, rate;
        CameraCurrentFormat(&width, &height, &rate);
        s_owner = fd;
        s_nFrameNumber = 0;
        s_llDue = now + Interval();
        CameraLog("stream start %d %ux%u %u", fd, width, height, rate);
    }
    return s_llDue > now ? s_llDue - now : 0;
}

static void WriteStamp(unsigned char* pRow, size_t rowBytes, unsigned width, unsigned height)
{
    struct CameraFrameStamp stamp = {CAMERA_FRAME_MAGIC, s_nFrameNumber, width, height, {0}};
    for (int slot = 0; slot < CAMERA_CONTROL_COUNT; slot++) {
        stamp.controls[slot] = CameraControlValue(slot);
    }
    memcpy(pRow, &stamp, sizeof(stamp) < rowBytes ? sizeof(stamp) : rowBytes);
}

/* A read() shorter than the frame gets its start and the rest is dropped,
 * as the read() page allows a driver to. */
size_t CameraStreamDraw(void* pBuffer, size_t count)
{
    unsigned width, height, rate;
    CameraCurrentFormat(&width, &height, &rate);
    const size_t rowBytes = (size_t)width * 3;
    const size_t frameBytes = rowBytes * height;
    const size_t length = count < frameBytes ? count : frameBytes;
    unsigned char* pOut = pBuffer;
    unsigned char aRow[1280 * 3];
    for (unsigned y = 0; y < height && (size_t)y * rowBytes < length; y++) {
        for (unsigned x = 0; x < width; x++) {
            CameraFramePixel(x, y, s_nFrameNumber, &aRow[x * 3]);
        }
        if (y == 0 || y == height - 1) {
            WriteStamp(aRow, rowBytes, width, height);
        }
        const size_t offset = (size_t)y * rowBytes;
        memcpy(pOut + offset, aRow, length - offset < rowBytes ? length - offset : rowBytes);
    }
    s_nFrameNumber++;
    const long long now = Now();
    s_llDue += Interval();
    if (s_llDue < now) {
        s_llDue = now + Interval();
    }
    return length;
}
