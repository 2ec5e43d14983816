/* The libc calls through which Wine's device enumeration looks for V4L2
 * devices (stat, open, ioctl, close, measured with strace under Wine 8.0;
 * 32-bit Debian Wine calls the 64-bit-time variants, as its imports
 * show). Interposed by LD_PRELOAD, each answers for the camera's path and
 * the camera's files alone and hands every other call to libc unchanged:
 * the loader, the server and everything else in the process never see the
 * camera. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "FakeCamera.h"

/* The names the process's libc imports carry. The 32-bit build is compiled
 * with 64-bit time and file offsets, so that struct stat is the layout
 * __stat64_time64 fills. */
#if defined(__i386__)
#define LIBC_STAT "__stat64_time64"
#define LIBC_IOCTL "__ioctl_time64"
#else
#define LIBC_STAT "stat"
#define LIBC_IOCTL "ioctl"
#endif

int InterposedStat(const char* pszPath, struct stat* pStat) __asm__(LIBC_STAT);
int InterposedIoctl(int fd, unsigned long request, ...) __asm__(LIBC_IOCTL);
int InterposedOpen(const char* pszPath, int flags, ...) __asm__("open");
int InterposedOpen64(const char* pszPath, int flags, ...) __asm__("open64");
int InterposedClose(int fd) __asm__("close");

typedef int (*PFN_Stat)(const char*, struct stat*);
typedef int (*PFN_Ioctl)(int, unsigned long, ...);
typedef int (*PFN_Open)(const char*, int, ...);
typedef int (*PFN_Close)(int);

/* Resolved at first use: a preloaded library's calls may come before its
 * constructor has run. Every thread finds the same address. */
static void* NextSymbol(void** ppfn, const char* pszName)
{
    void* pfn = __atomic_load_n(ppfn, __ATOMIC_ACQUIRE);
    if (!pfn) {
        pfn = dlsym(RTLD_NEXT, pszName);
        __atomic_store_n(ppfn, pfn, __ATOMIC_RELEASE);
    }
    return pfn;
}

#define NEXT(type, name)                                                                          \
    static void* s_pfn;                                                                           \
    type pfnNext = (type)NextSymbol(&s_pfn, name)

static int IsCameraPath(const char* pszPath)
{
    return pszPath && strcmp(pszPath, CAMERA_DEVICE_PATH) == 0;
}

/* The mode argument exists only when the flags create a file. */
static mode_t ModeArgument(int flags, va_list arguments)
{
    return (flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(arguments, int) : 0;
}

int RealOpen(const char* pszPath, int flags, mode_t mode)
{
    NEXT(PFN_Open, "open64");
    return pfnNext(pszPath, flags, mode);
}

int RealClose(int fd)
{
    NEXT(PFN_Close, "close");
    return pfnNext(fd);
}

/* A V4L2 device is a character device of major 81 ("Video for Linux API",
 * the kernel's device list); the rest of the answer is /dev/null's. */
CAMERA_EXPORT int InterposedStat(const char* pszPath, struct stat* pStat)
{
    NEXT(PFN_Stat, LIBC_STAT);
    if (!IsCameraPath(pszPath)) {
        return pfnNext(pszPath, pStat);
    }
    const int result = pfnNext("/dev/null", pStat);
    if (result == 0) {
        pStat->st_mode = S_IFCHR | 0660;
        pStat->st_rdev = makedev(81, 0);
    }
    CameraLog("stat %s = %d", pszPath, result);
    return result;
}

/* open and open64 alike: the camera's path opens a camera file. */
static int Open(const char* pszName, void** ppfnNext, const char* pszPath, int flags,
                mode_t mode)
{
    if (IsCameraPath(pszPath)) {
        return CameraFileOpen(pszPath, flags, pszName);
    }
    return ((PFN_Open)NextSymbol(ppfnNext, pszName))(pszPath, flags, mode);
}

CAMERA_EXPORT int InterposedOpen(const char* pszPath, int flags, ...)
{
    static void* s_pfnNext;
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeArgument(flags, arguments);
    va_end(arguments);
    return Open("open", &s_pfnNext, pszPath, flags, mode);
}

CAMERA_EXPORT int InterposedOpen64(const char* pszPath, int flags, ...)
{
    static void* s_pfnNext;
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeArgument(flags, arguments);
    va_end(arguments);
    return Open("open64", &s_pfnNext, pszPath, flags, mode);
}

CAMERA_EXPORT int InterposedIoctl(int fd, unsigned long request, ...)
{
    va_list arguments;
    va_start(arguments, request);
    void* pArg = va_arg(arguments, void*);
    va_end(arguments);
    if (CameraFileIsOpen(fd)) {
        return CameraFileIoctl(fd, request, pArg, "ioctl");
    }
    NEXT(PFN_Ioctl, LIBC_IOCTL);
    return pfnNext(fd, request, pArg);
}

CAMERA_EXPORT int InterposedClose(int fd)
{
    if (CameraFileIsOpen(fd)) {
        return CameraFileClose(fd, "close");
    }
    return RealClose(fd);
}
