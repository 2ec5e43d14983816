// The fake V4L2 camera of the Wine suites (tests/wine/v4l2) on its own,
// loaded from its native build and driven through the calls Wine makes:
// its libv4l2 calls, and the libc calls it answers for /dev/video0. Each
// answer is the one the V4L2 API documentation gives a capture driver; no
// library, no simulated platform, no camera hardware.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/wine/v4l2/CameraFrame.h"

namespace {

const char kDevice[] = "/dev/video0";

class V4l2CameraTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test is a process of its own, and the camera's state lives
        // in the library: a fresh load is a fresh camera.
        m_hLibrary = dlopen(FAKE_V4L2_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_hLibrary, nullptr) << dlerror();
        Find(&m_pfnOpen, "v4l2_open");
        Find(&m_pfnClose, "v4l2_close");
        Find(&m_pfnIoctl, "v4l2_ioctl");
        Find(&m_pfnRead, "v4l2_read");
        Find(&m_pfnLibcStat, "stat");
        Find(&m_pfnLibcOpen, "open");
        Find(&m_pfnLibcIoctl, "ioctl");
        Find(&m_pfnLibcClose, "close");
    }

    void TearDown() override
    {
        if (m_hLibrary) {
            dlclose(m_hLibrary);
        }
    }

    template <class T> void Find(T* ppfn, const char* pszName)
    {
        *ppfn = reinterpret_cast<T>(dlsym(m_hLibrary, pszName));
        ASSERT_NE(*ppfn, nullptr) << pszName;
    }

    int Open(int flags = O_RDWR) { return m_pfnOpen(kDevice, flags); }

    // The ioctl's errno, 0 for success.
    int Ioctl(int fd, unsigned long request, void* pArg)
    {
        errno = 0;
        return m_pfnIoctl(fd, request, pArg) == 0 ? 0 : errno;
    }

    v4l2_format Format(int fd, unsigned long request, uint32_t width, uint32_t height,
                       uint32_t pixelformat = V4L2_PIX_FMT_BGR24)
    {
        v4l2_format format = {};
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        format.fmt.pix.width = width;
        format.fmt.pix.height = height;
        format.fmt.pix.pixelformat = pixelformat;
        EXPECT_EQ(Ioctl(fd, request, &format), 0);
        return format;
    }

    // One frame read whole, and its stamp.
    CameraFrameStamp ReadFrame(int fd, uint32_t width, uint32_t height)
    {
        std::vector<unsigned char> frame(size_t(width) * height * 3);
        EXPECT_EQ(m_pfnRead(fd, frame.data(), frame.size()), ssize_t(frame.size()));
        CameraFrameStamp stamp = {};
        std::memcpy(&stamp, frame.data(), sizeof(stamp));
        uint8_t expected[3];
        CameraFramePixel(width - 1, height / 2, stamp.frameNumber, expected);
        EXPECT_EQ(std::memcmp(&frame[(size_t(height / 2) * width + width - 1) * 3], expected, 3),
                  0)
            << "frame " << stamp.frameNumber;
        return stamp;
    }

    void* m_hLibrary = nullptr;
    int (*m_pfnOpen)(const char*, int, ...) = nullptr;
    int (*m_pfnClose)(int) = nullptr;
    int (*m_pfnIoctl)(int, unsigned long, ...) = nullptr;
    ssize_t (*m_pfnRead)(int, void*, size_t) = nullptr;
    int (*m_pfnLibcStat)(const char*, struct stat*) = nullptr;
    int (*m_pfnLibcOpen)(const char*, int, ...) = nullptr;
    int (*m_pfnLibcIoctl)(int, unsigned long, ...) = nullptr;
    int (*m_pfnLibcClose)(int) = nullptr;
};

// Wine's enumeration: stat, open, VIDIOC_QUERYCAP and close through libc
// find a V4L2 character device (major 81) that captures by read(); every
// other path is libc's own.
TEST_F(V4l2CameraTest, EnumerationFindsACaptureDevice)
{
    struct stat device = {};
    ASSERT_EQ(m_pfnLibcStat(kDevice, &device), 0);
    EXPECT_TRUE(S_ISCHR(device.st_mode));
    EXPECT_EQ(major(device.st_rdev), 81u);
    struct stat root = {};
    ASSERT_EQ(m_pfnLibcStat("/", &root), 0);
    EXPECT_TRUE(S_ISDIR(root.st_mode));

    const int fd = m_pfnLibcOpen(kDevice, O_RDWR | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    v4l2_capability capability = {};
    ASSERT_EQ(m_pfnLibcIoctl(fd, VIDIOC_QUERYCAP, &capability), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(capability.card), "dscapture V4L2 Test Camera");
    EXPECT_EQ(capability.device_caps, uint32_t(V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_READWRITE));
    EXPECT_TRUE(capability.capabilities & V4L2_CAP_DEVICE_CAPS);
    // The kernel reads the request as 32 bits, as 64-bit Wine passes it
    // sign-extended.
    const unsigned long extended = 0xFFFFFFFF00000000ul | VIDIOC_QUERYCAP;
    EXPECT_EQ(m_pfnLibcIoctl(fd, extended, &capability), 0);
    EXPECT_EQ(m_pfnLibcClose(fd), 0);
    EXPECT_EQ(m_pfnLibcClose(fd), -1) << "a descriptor closed twice";
}

// Sizes and pixel formats the camera lacks are adjusted to the nearest it
// has (VIDIOC_G_FMT: drivers adjust rather than fail); TRY_FMT changes
// nothing, S_FMT the current format; a buffer type it has not, EINVAL.
TEST_F(V4l2CameraTest, FormatsTakeTheNearestSize)
{
    const int fd = Open();
    ASSERT_GE(fd, 0);
    struct Case {
        uint32_t width, height, pixelformat;
        uint32_t expectedWidth, expectedHeight;
    };
    const Case kCases[] = {
        {320, 240, V4L2_PIX_FMT_BGR24, 320, 240}, {700, 500, V4L2_PIX_FMT_BGR24, 640, 480},
        {1, 1, V4L2_PIX_FMT_BGR24, 160, 120},     {9999, 9999, V4L2_PIX_FMT_BGR24, 1280, 720},
        {640, 480, V4L2_PIX_FMT_YUYV, 640, 480},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.width);
        const v4l2_format tried = Format(fd, VIDIOC_TRY_FMT, c.width, c.height, c.pixelformat);
        EXPECT_EQ(tried.fmt.pix.width, c.expectedWidth);
        EXPECT_EQ(tried.fmt.pix.height, c.expectedHeight);
        EXPECT_EQ(tried.fmt.pix.pixelformat, uint32_t(V4L2_PIX_FMT_BGR24));
        EXPECT_EQ(tried.fmt.pix.bytesperline, c.expectedWidth * 3);
        EXPECT_EQ(tried.fmt.pix.sizeimage, c.expectedWidth * c.expectedHeight * 3);
        EXPECT_EQ(tried.fmt.pix.field, uint32_t(V4L2_FIELD_NONE));
    }
    EXPECT_EQ(Format(fd, VIDIOC_G_FMT, 0, 0).fmt.pix.width, 1280u) << "TRY_FMT set a format";
    Format(fd, VIDIOC_S_FMT, 320, 240);
    EXPECT_EQ(Format(fd, VIDIOC_G_FMT, 0, 0).fmt.pix.width, 320u);

    v4l2_format output = {};
    output.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
    EXPECT_EQ(Ioctl(fd, VIDIOC_S_FMT, &output), EINVAL);
    EXPECT_EQ(m_pfnClose(fd), 0);
}

// Four discrete sizes, each at three discrete intervals, fastest first;
// the index past the last, another pixel format or a size not listed:
// EINVAL.
TEST_F(V4l2CameraTest, SizesAndIntervalsEnumerate)
{
    const int fd = Open();
    ASSERT_GE(fd, 0);
    const uint32_t kSizes[][2] = {{1280, 720}, {640, 480}, {320, 240}, {160, 120}};
    const uint32_t kRates[] = {30, 15, 5};
    for (uint32_t i = 0; i <= 4; i++) {
        v4l2_frmsizeenum size = {};
        size.index = i;
        size.pixel_format = V4L2_PIX_FMT_BGR24;
        if (i == 4) {
            EXPECT_EQ(Ioctl(fd, VIDIOC_ENUM_FRAMESIZES, &size), EINVAL);
            break;
        }
        ASSERT_EQ(Ioctl(fd, VIDIOC_ENUM_FRAMESIZES, &size), 0);
        EXPECT_EQ(size.type, uint32_t(V4L2_FRMSIZE_TYPE_DISCRETE));
        EXPECT_EQ(size.discrete.width, kSizes[i][0]);
        EXPECT_EQ(size.discrete.height, kSizes[i][1]);
        for (uint32_t j = 0; j <= 3; j++) {
            v4l2_frmivalenum interval = {};
            interval.index = j;
            interval.pixel_format = V4L2_PIX_FMT_BGR24;
            interval.width = kSizes[i][0];
            interval.height = kSizes[i][1];
            if (j == 3) {
                EXPECT_EQ(Ioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &interval), EINVAL);
                break;
            }
            ASSERT_EQ(Ioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &interval), 0);
            EXPECT_EQ(interval.discrete.numerator, 1u);
            EXPECT_EQ(interval.discrete.denominator, kRates[j]);
        }
    }
    v4l2_frmsizeenum yuyv = {};
    yuyv.pixel_format = V4L2_PIX_FMT_YUYV;
    EXPECT_EQ(Ioctl(fd, VIDIOC_ENUM_FRAMESIZES, &yuyv), EINVAL);
    v4l2_frmivalenum unlisted = {};
    unlisted.pixel_format = V4L2_PIX_FMT_BGR24;
    unlisted.width = 800;
    unlisted.height = 600;
    EXPECT_EQ(Ioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &unlisted), EINVAL);
    EXPECT_EQ(m_pfnClose(fd), 0);
}

// S_PARM takes the nearest interval the camera has and returns it; a zero
// interval asks for the nominal one (VIDIOC_G_PARM).
TEST_F(V4l2CameraTest, ParametersTakeTheNearestInterval)
{
    const int fd = Open();
    ASSERT_GE(fd, 0);
    const uint32_t kCases[][3] = {{1, 15, 15}, {1, 12, 15}, {1, 2, 5}, {1, 60, 30}, {0, 0, 30}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c[1]);
        v4l2_streamparm parameters = {};
        parameters.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        parameters.parm.capture.timeperframe = {c[0], c[1]};
        ASSERT_EQ(Ioctl(fd, VIDIOC_S_PARM, &parameters), 0);
        EXPECT_EQ(parameters.parm.capture.capability, uint32_t(V4L2_CAP_TIMEPERFRAME));
        EXPECT_EQ(parameters.parm.capture.timeperframe.denominator, c[2]);
        v4l2_streamparm current = {};
        current.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        ASSERT_EQ(Ioctl(fd, VIDIOC_G_PARM, &current), 0);
        EXPECT_EQ(current.parm.capture.timeperframe.denominator, c[2]);
    }
    EXPECT_EQ(m_pfnClose(fd), 0);
}

// Four integer controls, found by ID or in ID order with
// V4L2_CTRL_FLAG_NEXT_CTRL; a value out of bounds is ERANGE and an unknown
// ID EINVAL (VIDIOC_QUERYCTRL, VIDIOC_G_CTRL), the value left as it was.
TEST_F(V4l2CameraTest, ControlsKeepTheirRanges)
{
    const int fd = Open();
    ASSERT_GE(fd, 0);
    const uint32_t kIds[] = {V4L2_CID_BRIGHTNESS, V4L2_CID_CONTRAST, V4L2_CID_SATURATION,
                             V4L2_CID_HUE};
    v4l2_queryctrl query = {};
    query.id = V4L2_CTRL_FLAG_NEXT_CTRL;
    for (uint32_t id : kIds) {
        ASSERT_EQ(Ioctl(fd, VIDIOC_QUERYCTRL, &query), 0);
        EXPECT_EQ(query.id, id);
        EXPECT_EQ(query.type, uint32_t(V4L2_CTRL_TYPE_INTEGER));
        query.id |= V4L2_CTRL_FLAG_NEXT_CTRL;
    }
    EXPECT_EQ(Ioctl(fd, VIDIOC_QUERYCTRL, &query), EINVAL) << "a control after the last";

    v4l2_queryctrl hue = {};
    hue.id = V4L2_CID_HUE;
    ASSERT_EQ(Ioctl(fd, VIDIOC_QUERYCTRL, &hue), 0);
    EXPECT_EQ(hue.minimum, -180);
    EXPECT_EQ(hue.maximum, 180);
    v4l2_control control = {V4L2_CID_HUE, -90};
    EXPECT_EQ(Ioctl(fd, VIDIOC_S_CTRL, &control), 0);
    control = {V4L2_CID_HUE, 181};
    EXPECT_EQ(Ioctl(fd, VIDIOC_S_CTRL, &control), ERANGE);
    control = {V4L2_CID_HUE, 0};
    ASSERT_EQ(Ioctl(fd, VIDIOC_G_CTRL, &control), 0);
    EXPECT_EQ(control.value, -90);
    control = {V4L2_CID_SHARPNESS, 1};
    EXPECT_EQ(Ioctl(fd, VIDIOC_S_CTRL, &control), EINVAL);
    v4l2_queryctrl sharpness = {};
    sharpness.id = V4L2_CID_SHARPNESS;
    EXPECT_EQ(Ioctl(fd, VIDIOC_QUERYCTRL, &sharpness), EINVAL);
    EXPECT_EQ(m_pfnClose(fd), 0);
}

// A blocking read() waits for each frame's due time, one frame interval
// apart from the stream's start, and returns it whole, stamped in order
// with its size and the controls it was drawn with.
TEST_F(V4l2CameraTest, ReadsArePacedAndStamped)
{
    const int fd = Open();
    ASSERT_GE(fd, 0);
    Format(fd, VIDIOC_S_FMT, 160, 120);
    v4l2_control brightness = {V4L2_CID_BRIGHTNESS, 200};
    ASSERT_EQ(Ioctl(fd, VIDIOC_S_CTRL, &brightness), 0);
    const auto start = std::chrono::steady_clock::now();
    for (uint32_t n = 0; n < 3; n++) {
        const CameraFrameStamp stamp = ReadFrame(fd, 160, 120);
        EXPECT_EQ(stamp.magic, CAMERA_FRAME_MAGIC);
        EXPECT_EQ(stamp.frameNumber, n);
        EXPECT_EQ(stamp.width, 160u);
        EXPECT_EQ(stamp.height, 120u);
        EXPECT_EQ(stamp.controls[CAMERA_CONTROL_BRIGHTNESS], 200);
    }
    // The third frame is due three intervals of 1/30 s after the start; a
    // busy machine only makes it later.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(99));

    // A read shorter than the frame gets its start.
    unsigned char aStart[sizeof(CameraFrameStamp)];
    EXPECT_EQ(m_pfnRead(fd, aStart, sizeof(aStart)), ssize_t(sizeof(aStart)));
    EXPECT_EQ(m_pfnClose(fd), 0);
}

// Without blocking, a read before the frame is due answers EAGAIN (read():
// "EAGAIN Non-blocking I/O has been selected using O_NONBLOCK and no data
// was immediately available"), and one after it the frame.
TEST_F(V4l2CameraTest, ANonBlockingReadAnswersEagainUntilTheFrameIsDue)
{
    const int fd = Open(O_RDWR | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    Format(fd, VIDIOC_S_FMT, 160, 120);
    std::vector<unsigned char> frame(160 * 120 * 3);
    errno = 0;
    EXPECT_EQ(m_pfnRead(fd, frame.data(), frame.size()), -1);
    EXPECT_EQ(errno, EAGAIN);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    ssize_t length = -1;
    // Asked again, as Wine's filter asks, until the frame is due.
    while (length < 0 && errno == EAGAIN && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        length = m_pfnRead(fd, frame.data(), frame.size());
    }
    EXPECT_EQ(length, ssize_t(frame.size()));
    EXPECT_EQ(m_pfnClose(fd), 0);
}

// One file streams at a time: another's read() and S_FMT are busy; the
// streaming file's own S_FMT ends its stream (its next frame is number 0
// again), and its close frees the camera for the other.
TEST_F(V4l2CameraTest, OneFileStreamsAtATime)
{
    const int first = Open();
    const int second = Open();
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    Format(first, VIDIOC_S_FMT, 160, 120);
    ReadFrame(first, 160, 120);
    std::vector<unsigned char> frame(160 * 120 * 3);
    errno = 0;
    EXPECT_EQ(m_pfnRead(second, frame.data(), frame.size()), -1);
    EXPECT_EQ(errno, EBUSY);
    v4l2_format format = {};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.width = 320;
    format.fmt.pix.height = 240;
    EXPECT_EQ(Ioctl(second, VIDIOC_S_FMT, &format), EBUSY);

    EXPECT_EQ(ReadFrame(first, 160, 120).frameNumber, 1u);
    Format(first, VIDIOC_S_FMT, 160, 120);
    EXPECT_EQ(ReadFrame(first, 160, 120).frameNumber, 0u) << "the format change kept the stream";
    EXPECT_EQ(m_pfnClose(first), 0);
    EXPECT_EQ(ReadFrame(second, 160, 120).frameNumber, 0u);
    EXPECT_EQ(m_pfnClose(second), 0);
}

// Calls the camera cannot answer get the answers libc and the V4L2
// documentation give, never a crash.
TEST_F(V4l2CameraTest, BadCallsGetDefinedAnswers)
{
    errno = 0;
    EXPECT_EQ(m_pfnOpen("/dev/video1", O_RDWR), -1);
    EXPECT_EQ(errno, ENOENT);
    const int fd = Open();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(Ioctl(fd, VIDIOC_QUERYCAP, nullptr), EFAULT);
    EXPECT_EQ(Ioctl(fd, VIDIOC_REQBUFS, nullptr), EFAULT);
    v4l2_requestbuffers buffers = {};
    EXPECT_EQ(Ioctl(fd, VIDIOC_REQBUFS, &buffers), ENOTTY) << "read() only";
    errno = 0;
    EXPECT_EQ(m_pfnRead(fd, nullptr, 100), -1);
    EXPECT_EQ(errno, EFAULT);
    EXPECT_EQ(m_pfnRead(fd, nullptr, 0), 0);
    EXPECT_EQ(m_pfnClose(fd), 0);
    unsigned char byte = 0;
    errno = 0;
    EXPECT_EQ(m_pfnRead(fd, &byte, 1), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(Ioctl(fd, VIDIOC_QUERYCAP, &buffers), EBADF);
    EXPECT_EQ(m_pfnClose(fd), -1);
}

// The log names what reached the camera, one line per call.
TEST_F(V4l2CameraTest, TheLogSaysWhatReachedTheCamera)
{
    char szPath[] = "/tmp/dscapture-v4l2-log.XXXXXX";
    const int logFd = mkstemp(szPath);
    ASSERT_GE(logFd, 0);
    close(logFd);
    setenv("FAKE_V4L2_LOG", szPath, 1);
    const int fd = Open();
    ASSERT_GE(fd, 0);
    Format(fd, VIDIOC_S_FMT, 320, 240);
    v4l2_control contrast = {V4L2_CID_CONTRAST, 75};
    EXPECT_EQ(Ioctl(fd, VIDIOC_S_CTRL, &contrast), 0);
    ReadFrame(fd, 320, 240);
    EXPECT_EQ(m_pfnClose(fd), 0);
    unsetenv("FAKE_V4L2_LOG");

    std::ifstream file(szPath);
    const std::string log((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    unlink(szPath);
    for (const char* pszLine : {"v4l2_open /dev/video0 = ", "format set 320x240",
                                "VIDIOC_S_FMT", "control Contrast 75", "stream start",
                                "stream end", "after 1 frames: closed", "v4l2_close"}) {
        EXPECT_NE(log.find(pszLine), std::string::npos) << pszLine << " in:\n" << log;
    }
}

} // namespace
