/* The camera's open files, and the one lock under which they and the
 * camera's state change. Each open takes a real descriptor of /dev/null,
 * so that its number is the process's own and no other file gets it while
 * the camera holds it. Several opens at once are allowed, as V4L2 devices
 * allow them ("Video for Linux API", Opening and Closing Devices). */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <string.h>
#include <time.h>

#include "FakeCamera.h"

#define CAMERA_FILES 16

static pthread_mutex_t s_lock = PTHREAD_MUTEX_INITIALIZER;
/* The descriptors, -1 where free. Their status flags are /dev/null's,
 * which fcntl() changes as it would the device's. */
static int s_afd[CAMERA_FILES] = {-1, -1, -1, -1, -1, -1, -1, -1,
                                  -1, -1, -1, -1, -1, -1, -1, -1};
/* Open files, read without the lock so that the process's other
 * descriptors pass by without taking it. */
static int s_nOpen;

static int* FindFile(int fd)
{
    for (int i = 0; i < CAMERA_FILES; i++) {
        if (s_afd[i] == fd) {
            return &s_afd[i];
        }
    }
    return NULL;
}

static int Fail(int error)
{
    errno = error;
    return -1;
}

int CameraFileIsOpen(int fd)
{
    if (__atomic_load_n(&s_nOpen, __ATOMIC_ACQUIRE) == 0) {
        return 0;
    }
    pthread_mutex_lock(&s_lock);
    const int bOpen = fd >= 0 && FindFile(fd) != NULL;
    pthread_mutex_unlock(&s_lock);
    return bOpen;
}

int CameraFileOpen(const char* pszPath, int flags, const char* pszVia)
{
    if (!pszPath || strcmp(pszPath, CAMERA_DEVICE_PATH) != 0) {
        CameraLog("%s %s = ENOENT", pszVia, pszPath ? pszPath : "(null)");
        return Fail(ENOENT);
    }
    const int fd = RealOpen("/dev/null", O_RDWR | (flags & (O_CLOEXEC | O_NONBLOCK)), 0);
    if (fd < 0) {
        return -1;
    }
    pthread_mutex_lock(&s_lock);
    int* pFile = FindFile(-1);
    if (pFile) {
        *pFile = fd;
        __atomic_add_fetch(&s_nOpen, 1, __ATOMIC_RELEASE);
    }
    pthread_mutex_unlock(&s_lock);
    if (!pFile) {
        RealClose(fd);
        CameraLog("%s %s = EMFILE", pszVia, pszPath);
        return Fail(EMFILE);
    }
    CameraLog("%s %s%s = %d", pszVia, pszPath, (flags & O_NONBLOCK) ? " nonblocking" : "", fd);
    return fd;
}

int CameraFileClose(int fd, const char* pszVia)
{
    pthread_mutex_lock(&s_lock);
    int* pFile = FindFile(fd);
    if (pFile && fd >= 0) {
        if (CameraStreamOwner() == fd) {
            CameraStreamEnd("closed");
        }
        *pFile = -1;
        __atomic_sub_fetch(&s_nOpen, 1, __ATOMIC_RELEASE);
    }
    pthread_mutex_unlock(&s_lock);
    if (!pFile || fd < 0) {
        return Fail(EBADF);
    }
    CameraLog("%s %d", pszVia, fd);
    return RealClose(fd);
}

/* The kernel reads an ioctl's request as 32 bits: 64-bit Wine's device
 * enumeration passes VIDIOC_QUERYCAP sign-extended (measured under Wine
 * 8.0), and a driver answers it all the same. */
int CameraFileIoctl(int fd, unsigned long requestIn, void* pArg, const char* pszVia)
{
    const unsigned long request = (unsigned int)requestIn;
    pthread_mutex_lock(&s_lock);
    const int error = fd >= 0 && FindFile(fd) ? CameraIoctl(fd, request, pArg) : EBADF;
    pthread_mutex_unlock(&s_lock);
    if (error == EBADF) {
        return Fail(EBADF);
    }
    CameraLog("%s %d %s (0x%lx) = %s", pszVia, fd, CameraIoctlName(request), request,
              error ? strerrorname_np(error) : "0");
    return error ? Fail(error) : 0;
}

/* Blocks until the stream's next frame is due ("Video for Linux API",
 * read(): "By default read() blocks until data becomes available";
 * with O_NONBLOCK, EAGAIN). A signal only cuts a sleep short: the loop
 * waits again for the same frame. */
ssize_t CameraFileRead(int fd, void* pBuffer, size_t count)
{
    for (;;) {
        pthread_mutex_lock(&s_lock);
        if (fd < 0 || !FindFile(fd)) {
            pthread_mutex_unlock(&s_lock);
            return Fail(EBADF);
        }
        /* Nothing asked, nothing read; no buffer, a fault (read(2)). */
        if (count == 0 || !pBuffer) {
            pthread_mutex_unlock(&s_lock);
            return count == 0 ? 0 : Fail(EFAULT);
        }
        int error = 0;
        const long long nanoseconds = CameraStreamDue(fd, &error);
        if (nanoseconds == 0) {
            const size_t length = CameraStreamDraw(pBuffer, count);
            pthread_mutex_unlock(&s_lock);
            return (ssize_t)length;
        }
        pthread_mutex_unlock(&s_lock);
        const int bNonBlocking = (fcntl(fd, F_GETFL) & O_NONBLOCK) != 0;
        if (nanoseconds < 0) {
            CameraLog("v4l2_read %d = %s", fd, strerrorname_np(error));
            return Fail(error);
        }
        if (bNonBlocking) {
            return Fail(EAGAIN);
        }
        const struct timespec wait = {(time_t)(nanoseconds / 1000000000),
                                      (long)(nanoseconds % 1000000000)};
        nanosleep(&wait, NULL);
    }
}
