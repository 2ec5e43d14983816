/* The fake V4L2 camera's parts, as the files of this folder share them.
 *
 * One camera, at CAMERA_DEVICE_PATH, inside the process that loads this
 * library: LibcCalls.c answers the libc calls Wine's device enumeration
 * makes for that path, Libv4l2.c the libv4l2 calls of Wine's capture
 * filter; both reach the open files of CameraFiles.c, which hands the
 * ioctls to Camera.c and the paced read() to CameraStream.c; CameraLog.c
 * writes what they were asked for a test to read. */
#ifndef FAKE_V4L2_CAMERA_H
#define FAKE_V4L2_CAMERA_H

#include <stddef.h>
#include <sys/types.h>

#define CAMERA_DEVICE_PATH "/dev/video0"

/* The library is built with hidden symbols; only the calls it interposes
 * or offers as libv4l2 are seen by the process. */
#define CAMERA_EXPORT __attribute__((visibility("default")))

/* The open files; `pszVia` names the caller's call in the log. Each
 * returns -1 with errno set, as libc does. */
int CameraFileOpen(const char* pszPath, int flags, const char* pszVia);
int CameraFileClose(int fd, const char* pszVia);
int CameraFileIoctl(int fd, unsigned long request, void* pArg, const char* pszVia);
ssize_t CameraFileRead(int fd, void* pBuffer, size_t count);
int CameraFileIsOpen(int fd);

/* The real libc functions behind the ones LibcCalls.c interposes. */
int RealOpen(const char* pszPath, int flags, mode_t mode);
int RealClose(int fd);

/* The camera's state, under the files' lock. CameraIoctl answers 0 or an
 * errno value. */
int CameraIoctl(int fd, unsigned long request, void* pArg);
const char* CameraIoctlName(unsigned long request);

/* The stream, under the files' lock. CameraStreamDue starts `fd`'s stream
 * if the camera has none and answers the nanoseconds until its next frame
 * (0: now), or -1 with *pError set when another file streams;
 * CameraStreamDraw draws that frame and returns the bytes it wrote. A
 * format change or the close of the streaming file ends the stream. */
long long CameraStreamDue(int fd, int* pError);
size_t CameraStreamDraw(void* pBuffer, size_t count);
int CameraStreamOwner(void);
void CameraStreamEnd(const char* pszWhy);

/* The current format, as the stream draws it. */
void CameraCurrentFormat(unsigned* pWidth, unsigned* pHeight, unsigned* pFramesPerSecond);
int CameraControlValue(int slot);

/* One line in the log named by FAKE_V4L2_LOG (nothing without it). */
void CameraLog(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));

#endif
