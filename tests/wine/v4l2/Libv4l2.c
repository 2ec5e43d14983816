/* The libv4l2 calls that Wine's capture filter looks up by name in
 * libv4l2.so.0 (v4l2_open, v4l2_close, v4l2_ioctl, v4l2_read: the names
 * its unix library holds, measured with LD_DEBUG under Wine 8.0). This
 * library carries that soname, so once preloaded it is the libv4l2 the
 * filter finds. libv4l2 works on any descriptor; this one knows only the
 * camera's, and answers others as an unknown descriptor. */
#include <errno.h>
#include <stdarg.h>

#include "FakeCamera.h"

CAMERA_EXPORT int v4l2_open(const char* pszPath, int flags, ...)
{
    return CameraFileOpen(pszPath, flags, "v4l2_open");
}

CAMERA_EXPORT int v4l2_close(int fd)
{
    return CameraFileClose(fd, "v4l2_close");
}

CAMERA_EXPORT int v4l2_ioctl(int fd, unsigned long request, ...)
{
    va_list arguments;
    va_start(arguments, request);
    void* pArg = va_arg(arguments, void*);
    va_end(arguments);
    return CameraFileIoctl(fd, request, pArg, "v4l2_ioctl");
}

CAMERA_EXPORT ssize_t v4l2_read(int fd, void* pBuffer, size_t count)
{
    return CameraFileRead(fd, pBuffer, count);
}
