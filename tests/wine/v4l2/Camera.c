/* The camera as a V4L2 capture driver answers it, after the "Video for
 * Linux API" ioctl pages: one input, one pixel format (BGR24) at four
 * discrete sizes, each at three discrete frame intervals, and four
 * integer controls. It comes up in its largest size at 30 frames per
 * second, as webcams often come up in an HD size. Sizes and intervals that
 * it does not have are adjusted to the nearest it has rather than refused,
 * as the VIDIOC_G_FMT and VIDIOC_G_PARM pages ask of drivers (an error
 * only for an invalid buffer type; the actual frame period returned). */
#include <errno.h>
#include <linux/version.h>
#include <linux/videodev2.h>
#include <stdlib.h>
#include <string.h>

#include "CameraFrame.h"
#include "FakeCamera.h"

struct CameraSize {
    unsigned width;
    unsigned height;
};

static const struct CameraSize kSizes[] = {{1280, 720}, {640, 480}, {320, 240}, {160, 120}};
#define SIZES (sizeof(kSizes) / sizeof(kSizes[0]))

/* Frame intervals are 1/rate seconds; the fastest first. */
static const unsigned kRates[] = {30, 15, 5};
#define RATES (sizeof(kRates) / sizeof(kRates[0]))

struct CameraControl {
    unsigned id;
    const char* pszName;
    int minimum;
    int maximum;
    int defaultValue;
};

/* In the stamp's order (CameraFrame.h). */
static const struct CameraControl kControls[CAMERA_CONTROL_COUNT] = {
    {V4L2_CID_BRIGHTNESS, "Brightness", 0, 255, 128},
    {V4L2_CID_CONTRAST, "Contrast", 0, 100, 50},
    {V4L2_CID_SATURATION, "Saturation", 0, 200, 100},
    {V4L2_CID_HUE, "Hue", -180, 180, 0},
};

static unsigned s_nSize = 0;
static unsigned s_nRate = 0;
static int s_aControlValues[CAMERA_CONTROL_COUNT] = {128, 50, 100, 0};

void CameraCurrentFormat(unsigned* pWidth, unsigned* pHeight, unsigned* pFramesPerSecond)
{
    *pWidth = kSizes[s_nSize].width;
    *pHeight = kSizes[s_nSize].height;
    *pFramesPerSecond = kRates[s_nRate];
}

int CameraControlValue(int slot)
{
    return s_aControlValues[slot];
}

static unsigned NearestSize(unsigned width, unsigned height)
{
    unsigned nBest = 0;
    unsigned long bestDistance = ~0ul;
    for (unsigned i = 0; i < SIZES; i++) {
        const unsigned long distance = (unsigned long)labs((long)kSizes[i].width - (long)width) +
                                       (unsigned long)labs((long)kSizes[i].height - (long)height);
        if (distance < bestDistance) {
            bestDistance = distance;
            nBest = i;
        }
    }
    return nBest;
}

/* The nearest interval in frames per second; a zero interval asks for the
 * nominal one, the fastest (VIDIOC_G_PARM: "To reset manually applications
 * can just set this field to zero"). */
static unsigned NearestRate(const struct v4l2_fract* pInterval)
{
    if (pInterval->numerator == 0 || pInterval->denominator == 0) {
        return 0;
    }
    const double rate = (double)pInterval->denominator / pInterval->numerator;
    unsigned nBest = 0;
    for (unsigned i = 1; i < RATES; i++) {
        const double distance = rate > kRates[i] ? rate - kRates[i] : kRates[i] - rate;
        const double best = rate > kRates[nBest] ? rate - kRates[nBest] : kRates[nBest] - rate;
        if (distance < best) {
            nBest = i;
        }
    }
    return nBest;
}

static void FillFormat(struct v4l2_pix_format* pFormat, unsigned nSize)
{
    memset(pFormat, 0, sizeof(*pFormat));
    pFormat->width = kSizes[nSize].width;
    pFormat->height = kSizes[nSize].height;
    pFormat->pixelformat = V4L2_PIX_FMT_BGR24;
    pFormat->field = V4L2_FIELD_NONE;
    pFormat->bytesperline = pFormat->width * 3;
    pFormat->sizeimage = pFormat->bytesperline * pFormat->height;
    pFormat->colorspace = V4L2_COLORSPACE_SRGB;
}

static int QueryCapabilities(struct v4l2_capability* pCapability)
{
    memset(pCapability, 0, sizeof(*pCapability));
    strcpy((char*)pCapability->driver, "fake_v4l2");
    strcpy((char*)pCapability->card, "dscapture V4L2 Test Camera");
    strcpy((char*)pCapability->bus_info, "platform:fake-v4l2");
    pCapability->version = KERNEL_VERSION(6, 1, 0);
    /* read() only: Wine's filter reads frames one per call. */
    pCapability->device_caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_READWRITE;
    pCapability->capabilities = pCapability->device_caps | V4L2_CAP_DEVICE_CAPS;
    return 0;
}

/* VIDIOC_S_FMT: "EBUSY: The device is busy and cannot change the format",
 * while another file streams. The streaming file's own change ends its
 * read() stream first, as libv4l2's read emulation does for the file that
 * reads. */
static int Format(int fd, unsigned long request, struct v4l2_format* pFormat)
{
    if (pFormat->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) {
        return EINVAL;
    }
    if (request == VIDIOC_G_FMT) {
        FillFormat(&pFormat->fmt.pix, s_nSize);
        return 0;
    }
    const unsigned nSize = NearestSize(pFormat->fmt.pix.width, pFormat->fmt.pix.height);
    if (request == VIDIOC_S_FMT) {
        const int owner = CameraStreamOwner();
        if (owner >= 0 && owner != fd) {
            return EBUSY;
        }
        if (owner == fd) {
            CameraStreamEnd("format changed");
        }
        s_nSize = nSize;
    }
    FillFormat(&pFormat->fmt.pix, nSize);
    CameraLog("%s %ux%u", request == VIDIOC_S_FMT ? "format set" : "format tried",
              kSizes[nSize].width, kSizes[nSize].height);
    return 0;
}

static int EnumFormat(struct v4l2_fmtdesc* pDescription)
{
    if (pDescription->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || pDescription->index != 0) {
        return EINVAL;
    }
    const unsigned index = pDescription->index;
    memset(pDescription, 0, sizeof(*pDescription));
    pDescription->index = index;
    pDescription->type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    strcpy((char*)pDescription->description, "24-bit BGR 8-8-8");
    pDescription->pixelformat = V4L2_PIX_FMT_BGR24;
    return 0;
}

static int EnumFrameSize(struct v4l2_frmsizeenum* pSize)
{
    if (pSize->pixel_format != V4L2_PIX_FMT_BGR24 || pSize->index >= SIZES) {
        return EINVAL;
    }
    pSize->type = V4L2_FRMSIZE_TYPE_DISCRETE;
    pSize->discrete.width = kSizes[pSize->index].width;
    pSize->discrete.height = kSizes[pSize->index].height;
    return 0;
}

static int EnumFrameInterval(struct v4l2_frmivalenum* pInterval)
{
    if (pInterval->pixel_format != V4L2_PIX_FMT_BGR24 || pInterval->index >= RATES) {
        return EINVAL;
    }
    const unsigned nSize = NearestSize(pInterval->width, pInterval->height);
    if (kSizes[nSize].width != pInterval->width || kSizes[nSize].height != pInterval->height) {
        return EINVAL;
    }
    pInterval->type = V4L2_FRMIVAL_TYPE_DISCRETE;
    pInterval->discrete.numerator = 1;
    pInterval->discrete.denominator = kRates[pInterval->index];
    return 0;
}

static int Parameters(int fd, unsigned long request, struct v4l2_streamparm* pParameters)
{
    if (pParameters->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) {
        return EINVAL;
    }
    if (request == VIDIOC_S_PARM) {
        const int owner = CameraStreamOwner();
        if (owner >= 0 && owner != fd) {
            return EBUSY;
        }
        s_nRate = NearestRate(&pParameters->parm.capture.timeperframe);
        CameraLog("rate %u", kRates[s_nRate]);
    }
    memset(&pParameters->parm, 0, sizeof(pParameters->parm));
    pParameters->parm.capture.capability = V4L2_CAP_TIMEPERFRAME;
    pParameters->parm.capture.timeperframe.numerator = 1;
    pParameters->parm.capture.timeperframe.denominator = kRates[s_nRate];
    pParameters->parm.capture.readbuffers = 2;
    return 0;
}

static int FindControl(unsigned id)
{
    for (int i = 0; i < CAMERA_CONTROL_COUNT; i++) {
        if (kControls[i].id == id) {
            return i;
        }
    }
    return -1;
}

/* VIDIOC_QUERYCTRL: with V4L2_CTRL_FLAG_NEXT_CTRL, the control with the
 * next higher ID; "EINVAL: The struct v4l2_queryctrl id is invalid". */
static int QueryControl(struct v4l2_queryctrl* pQuery)
{
    int slot = -1;
    if (pQuery->id & V4L2_CTRL_FLAG_NEXT_CTRL) {
        const unsigned after = pQuery->id & ~(V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND);
        for (int i = 0; i < CAMERA_CONTROL_COUNT; i++) {
            if (kControls[i].id > after && (slot < 0 || kControls[i].id < kControls[slot].id)) {
                slot = i;
            }
        }
    } else {
        slot = FindControl(pQuery->id);
    }
    if (slot < 0) {
        return EINVAL;
    }
    const struct CameraControl* pControl = &kControls[slot];
    memset(pQuery, 0, sizeof(*pQuery));
    pQuery->id = pControl->id;
    pQuery->type = V4L2_CTRL_TYPE_INTEGER;
    strcpy((char*)pQuery->name, pControl->pszName);
    pQuery->minimum = pControl->minimum;
    pQuery->maximum = pControl->maximum;
    pQuery->step = 1;
    pQuery->default_value = pControl->defaultValue;
    return 0;
}

/* VIDIOC_S_CTRL: "ERANGE: The struct v4l2_control value is out of bounds". */
static int Control(unsigned long request, struct v4l2_control* pControl)
{
    const int slot = FindControl(pControl->id);
    if (slot < 0) {
        return EINVAL;
    }
    if (request == VIDIOC_G_CTRL) {
        pControl->value = s_aControlValues[slot];
        return 0;
    }
    if (pControl->value < kControls[slot].minimum || pControl->value > kControls[slot].maximum) {
        return ERANGE;
    }
    s_aControlValues[slot] = pControl->value;
    CameraLog("control %s %d", kControls[slot].pszName, pControl->value);
    return 0;
}

/* A capture device has at least one input ("Video for Linux API", Video
 * Inputs and Outputs). */
static int Input(unsigned long request, void* pArg)
{
    if (request == VIDIOC_ENUMINPUT) {
        struct v4l2_input* pInput = pArg;
        if (pInput->index != 0) {
            return EINVAL;
        }
        memset(pInput, 0, sizeof(*pInput));
        strcpy((char*)pInput->name, "Camera");
        pInput->type = V4L2_INPUT_TYPE_CAMERA;
        return 0;
    }
    int* pIndex = pArg;
    if (request == VIDIOC_G_INPUT) {
        *pIndex = 0;
        return 0;
    }
    return *pIndex == 0 ? 0 : EINVAL;
}

int CameraIoctl(int fd, unsigned long request, void* pArg)
{
    if (!pArg) {
        return EFAULT;
    }
    switch (request) {
    case VIDIOC_QUERYCAP:
        return QueryCapabilities(pArg);
    case VIDIOC_ENUM_FMT:
        return EnumFormat(pArg);
    case VIDIOC_G_FMT:
    case VIDIOC_S_FMT:
    case VIDIOC_TRY_FMT:
        return Format(fd, request, pArg);
    case VIDIOC_ENUM_FRAMESIZES:
        return EnumFrameSize(pArg);
    case VIDIOC_ENUM_FRAMEINTERVALS:
        return EnumFrameInterval(pArg);
    case VIDIOC_G_PARM:
    case VIDIOC_S_PARM:
        return Parameters(fd, request, pArg);
    case VIDIOC_QUERYCTRL:
        return QueryControl(pArg);
    case VIDIOC_G_CTRL:
    case VIDIOC_S_CTRL:
        return Control(request, pArg);
    case VIDIOC_ENUMINPUT:
    case VIDIOC_G_INPUT:
    case VIDIOC_S_INPUT:
        return Input(request, pArg);
    default:
        /* "ENOTTY: The ioctl is not supported by the driver". */
        return ENOTTY;
    }
}

const char* CameraIoctlName(unsigned long request)
{
    switch (request) {
    case VIDIOC_QUERYCAP: return "VIDIOC_QUERYCAP";
    case VIDIOC_ENUM_FMT: return "VIDIOC_ENUM_FMT";
    case VIDIOC_G_FMT: return "VIDIOC_G_FMT";
    case VIDIOC_S_FMT: return "VIDIOC_S_FMT";
    case VIDIOC_TRY_FMT: return "VIDIOC_TRY_FMT";
    case VIDIOC_ENUM_FRAMESIZES: return "VIDIOC_ENUM_FRAMESIZES";
    case VIDIOC_ENUM_FRAMEINTERVALS: return "VIDIOC_ENUM_FRAMEINTERVALS";
    case VIDIOC_G_PARM: return "VIDIOC_G_PARM";
    case VIDIOC_S_PARM: return "VIDIOC_S_PARM";
    case VIDIOC_QUERYCTRL: return "VIDIOC_QUERYCTRL";
    case VIDIOC_G_CTRL: return "VIDIOC_G_CTRL";
    case VIDIOC_S_CTRL: return "VIDIOC_S_CTRL";
    case VIDIOC_ENUMINPUT: return "VIDIOC_ENUMINPUT";
    case VIDIOC_G_INPUT: return "VIDIOC_G_INPUT";
    case VIDIOC_S_INPUT: return "VIDIOC_S_INPUT";
    default: return "unknown";
    }
}
