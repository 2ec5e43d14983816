/* The log of what reached the camera: one line per call, appended to the
 * file FAKE_V4L2_LOG names, each written whole in one write() so that the
 * lines of several threads and processes never mix. */
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "FakeCamera.h"

void CameraLog(const char* pszFormat, ...)
{
    const char* pszPath = getenv("FAKE_V4L2_LOG");
    if (!pszPath || !*pszPath) {
        return;
    }
    char szLine[512];
    int length = snprintf(szLine, sizeof(szLine), "%d ", (int)getpid());
    va_list arguments;
    va_start(arguments, pszFormat);
    length += vsnprintf(szLine + length, sizeof(szLine) - (size_t)length - 1, pszFormat, arguments);
    va_end(arguments);
    if (length > (int)sizeof(szLine) - 2) {
        length = (int)sizeof(szLine) - 2;
    }
    szLine[length++] = '\n';
    const int fd = RealOpen(pszPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return;
    }
    /* A line that cannot be written leaves the camera as it is. */
    const ssize_t written = write(fd, szLine, (size_t)length);
    (void)written;
    RealClose(fd);
}
