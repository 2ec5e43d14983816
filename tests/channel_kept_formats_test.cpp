// The types a capture keeps from its device's capture pin, and the one it
// asks for at each size and rate: the stream capabilities of a virtual
// camera read into KeptFormats, and its choices.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HResultCheck.h"
#include "PlatformFixture.h"
#include "channel/KeptFormats.h"
#include "vcam/VirtualCameraConfig.h"
#include "vcam/VirtualCameraFormat.h"

namespace {

VirtualCameraFormat Rgb24(LONG width, LONG height, REFERENCE_TIME avgTimePerFrame = 333333)
{
    return VirtualCameraFormat{MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, width, height, 24,
                               avgTimePerFrame, -1};
}

VirtualCameraFormat Yuy2(LONG width, LONG height, REFERENCE_TIME avgTimePerFrame = 333333)
{
    return VirtualCameraFormat{MEDIASUBTYPE_YUY2, FORMAT_VideoInfo, width, height, 16,
                               avgTimePerFrame, -1};
}

VirtualCameraFormat Nv12(LONG width, LONG height, REFERENCE_TIME avgTimePerFrame)
{
    return VirtualCameraFormat{MEDIASUBTYPE_NV12, FORMAT_VideoInfo, width, height, 12,
                               avgTimePerFrame, -1};
}

// Motion JPEG headers announce 24 bits, as the image they decode to.
VirtualCameraFormat Mjpg(LONG width, LONG height, REFERENCE_TIME avgTimePerFrame)
{
    return VirtualCameraFormat{MEDIASUBTYPE_MJPG, FORMAT_VideoInfo, width, height, 24,
                               avgTimePerFrame, -1};
}

// A FOURCC's subtype, for a code the platform's headers do not name: the
// code, then the platform's fixed tail.
GUID FourccSubtype(const char (&code)[5])
{
    return GUID{DWORD(BYTE(code[0])) | DWORD(BYTE(code[1])) << 8 | DWORD(BYTE(code[2])) << 16 |
                    DWORD(BYTE(code[3])) << 24,
                0x0000,
                0x0010,
                {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}

class KeptFormatsTest : public PlatformFixture {
protected:
    void TearDown() override
    {
        m_kept.Clear();
        if (m_pConfig) {
            m_pConfig->Release();
        }
        if (m_pCamera) {
            EXPECT_EQ(0u, m_pCamera->Release());
        }
        PlatformFixture::TearDown();
    }

    // A camera of these formats, the first current, each reaching its own
    // rate at most when `bRatesUpToFormat`, and that one alone, in untimed
    // types, when `bUntimed`; its capture pin's capabilities kept.
    void KeepFrom(const std::vector<VirtualCameraFormat>& formats, bool bRatesUpToFormat = false,
                  bool bUntimed = false)
    {
        VirtualCameraConfig config;
        GetDefaultVirtualCameraConfig(&config);
        config.nFormats = int(formats.size());
        for (size_t i = 0; i < formats.size(); ++i) {
            config.aFormats[i] = formats[i];
        }
        config.nFrameRates = bRatesUpToFormat ? VCAM_RATES_UP_TO_FORMAT : VCAM_RATES_ANY;
        config.nFrameTimes = bUntimed ? VCAM_FRAME_TIMES_UNTIMED : VCAM_FRAME_TIMES_TOLD;
        KeepFrom(config);
    }

    void KeepFrom(const VirtualCameraConfig& config)
    {
        ASSERT_HR(S_OK, CreateVirtualCamera(&config, IID_IBaseFilter,
                                            reinterpret_cast<void**>(&m_pCamera)));
        IEnumPins* pPins = nullptr;
        ASSERT_HR(S_OK, m_pCamera->EnumPins(&pPins));
        IPin* pPin = nullptr;
        ASSERT_HR(S_OK, pPins->Next(1, &pPin, nullptr));
        pPins->Release();
        EXPECT_HR(S_OK, pPin->QueryInterface(IID_IAMStreamConfig,
                                             reinterpret_cast<void**>(&m_pConfig)));
        pPin->Release();
        ASSERT_NE(nullptr, m_pConfig);
        m_bKept = m_kept.KeepCapabilities(m_pConfig);
    }

    // What a request for the size at `fps` is given: the subtype and frame
    // time, or nothing.
    struct Chosen {
        bool bFound;
        GUID subtype;
        REFERENCE_TIME avgTimePerFrame;
    };
    Chosen Choose(LONG width, LONG height, double fps, const GUID* pSubtype = nullptr)
    {
        AM_MEDIA_TYPE* pmt = m_kept.Choose(width, height, fps, pSubtype);
        if (!pmt) {
            return Chosen{false, GUID_NULL, 0};
        }
        const Chosen chosen{true, pmt->subtype,
                            reinterpret_cast<const VIDEOINFOHEADER*>(pmt->pbFormat)->AvgTimePerFrame};
        DeleteMediaType(pmt);
        return chosen;
    }

    IBaseFilter* m_pCamera = nullptr;
    IAMStreamConfig* m_pConfig = nullptr;
    KeptFormats m_kept;
    bool m_bKept = false;
};

// What is kept of each size, asked for with no rate: the last 24-bit type,
// else the first YUY2 or NV12, else the first motion JPEG.
struct ScanCase {
    const char* name;
    std::vector<VirtualCameraFormat> formats;
    bool keeps320;
    bool keeps640;
    REFERENCE_TIME kept320Rate; // the rate of the 320x240 type kept, when kept
};

class FormatScanTest : public KeptFormatsTest, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(FormatScanTest, TheScanKeepsTheLastMatchOfEachSize)
{
    const ScanCase& scan = GetParam();
    KeepFrom(scan.formats);
    EXPECT_TRUE(m_bKept);
    EXPECT_EQ(scan.keeps640, Choose(640, 480, 0).bFound);
    const Chosen chosen = Choose(320, 240, 0);
    EXPECT_EQ(scan.keeps320, chosen.bFound);
    if (scan.keeps320) {
        EXPECT_EQ(scan.kept320Rate, chosen.avgTimePerFrame);
    }
}

// Rates that tell the kept type apart from its neighbours.
const REFERENCE_TIME kRateA = 400000;
const REFERENCE_TIME kRateB = 500000;
const REFERENCE_TIME kRateC = 666666;

INSTANTIATE_TEST_SUITE_P(
    Cases, FormatScanTest,
    ::testing::Values(
        ScanCase{"BothSizes", {Rgb24(320, 240), Yuy2(320, 240), Rgb24(640, 480)}, true, true,
                 333333},
        ScanCase{"LastMatchWins", {Rgb24(320, 240, 333333), Rgb24(320, 240, 666666)}, true, false,
                 666666},
        ScanCase{"TopDownIsNotKept", {Rgb24(320, -240), Rgb24(640, 480)}, false, true, 0},
        // Among 24-bit types only bit count and size decide, not the subtype.
        ScanCase{"SubtypeIsNotExamined",
                 {Rgb24(640, 480),
                  VirtualCameraFormat{MEDIASUBTYPE_RGB32, FORMAT_VideoInfo, 320, 240, 24, 400000,
                                      -1}},
                 true, true, 400000},
        // A size offered in no 24-bit type: its first YUY2 or NV12 type,
        // even after a motion JPEG one; otherwise the first motion JPEG.
        ScanCase{"UncompressedWhereNoTwentyFourBitType",
                 {Rgb24(160, 120), Mjpg(320, 240, kRateA), Yuy2(320, 240, kRateB),
                  Nv12(320, 240, kRateC), Yuy2(640, 480)},
                 true, true, kRateB},
        ScanCase{"Nv12ListedFirst", {Rgb24(160, 120), Nv12(320, 240, kRateC), Yuy2(320, 240, kRateB)},
                 true, false, kRateC},
        ScanCase{"MotionJpegWhereNothingElse",
                 {Rgb24(160, 120), Mjpg(320, 240, kRateA), Mjpg(320, 240, kRateB),
                  Mjpg(640, 480, kRateA)},
                 true, true, kRateA},
        // A 24-bit type of the size wins wherever it is listed; a motion
        // JPEG type after it is no 24-bit image, whatever its header says.
        ScanCase{"TwentyFourBitBeforeEveryOther",
                 {Rgb24(160, 120), Yuy2(320, 240, kRateB), Rgb24(320, 240, kRateC),
                  Nv12(320, 240, kRateA), Mjpg(320, 240, kRateA)},
                 true, false, kRateC},
        // Other uncompressed formats have no converter a webcam relies on.
        ScanCase{"OtherYuvFormatsAreNotKept",
                 {Rgb24(160, 120),
                  VirtualCameraFormat{FourccSubtype("UYVY"), FORMAT_VideoInfo, 320, 240, 16, kRateA,
                                      -1},
                  VirtualCameraFormat{MEDIASUBTYPE_RGB32, FORMAT_VideoInfo, 640, 480, 32, kRateA,
                                      -1}},
                 false, false, 0},
        ScanCase{"OtherFormatBlocksAreFreedUnread",
                 {Rgb24(640, 480),
                  VirtualCameraFormat{MEDIASUBTYPE_RGB24, FORMAT_VideoInfo2, 320, 240, 24, 333333,
                                      -1},
                  VirtualCameraFormat{MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, 320, 240, 24, 333333,
                                      40},
                  VirtualCameraFormat{MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, 320, 240, 24, 333333,
                                      0}},
                 false, true, 0}),
    [](const ::testing::TestParamInfo<ScanCase>& info) { return info.param.name; });

// At a rate: 24-bit RGB if it reaches it, else an uncompressed type that
// does, else motion JPEG that does, else the fastest type of the size at
// its fastest; a rate slower than the type goes as asked.
struct RateCase {
    const char* name;
    std::vector<VirtualCameraFormat> formats; // each reaching its own rate at most
    double fps;
    GUID subtype;
    REFERENCE_TIME avgTimePerFrame;
};

class RateChoiceTest : public KeptFormatsTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(RateChoiceTest, TheKeptTypeReachesTheRate)
{
    KeepFrom(GetParam().formats, true);
    const Chosen chosen = Choose(640, 480, GetParam().fps);
    ASSERT_TRUE(chosen.bFound);
    EXPECT_TRUE(chosen.subtype == GetParam().subtype);
    EXPECT_EQ(GetParam().avgTimePerFrame, chosen.avgTimePerFrame);
}

const std::vector<VirtualCameraFormat> kUsb2Webcam = {
    Yuy2(640, 480, 666666), Yuy2(1280, 720, 2000000), Mjpg(320, 240, 333333),
    Mjpg(640, 480, 333333), Mjpg(1280, 720, 333333)};
const std::vector<VirtualCameraFormat> kSlowRgb = {Rgb24(640, 480, 666666), Yuy2(640, 480, 333333),
                                                   Mjpg(640, 480, 200000)};

INSTANTIATE_TEST_SUITE_P(
    Cases, RateChoiceTest,
    ::testing::Values(RateCase{"MjpgWhereYuy2IsTooSlow", kUsb2Webcam, 30, MEDIASUBTYPE_MJPG, 333333},
                      RateCase{"Yuy2WhereItIsFastEnough", kUsb2Webcam, 15, MEDIASUBTYPE_YUY2, 666666},
                      RateCase{"Yuy2BelowItsFastest", kUsb2Webcam, 10, MEDIASUBTYPE_YUY2, 1000000},
                      RateCase{"TheFastestAtItsFastest", kUsb2Webcam, 60, MEDIASUBTYPE_MJPG, 333333},
                      RateCase{"RgbWhereItReaches", kSlowRgb, 15, MEDIASUBTYPE_RGB24, 666666},
                      RateCase{"UncompressedBeforeMjpg", kSlowRgb, 30, MEDIASUBTYPE_YUY2, 333333},
                      RateCase{"MjpgWhereOnlyItReaches", kSlowRgb, 50, MEDIASUBTYPE_MJPG, 200000}),
    [](const ::testing::TestParamInfo<RateCase>& info) { return info.param.name; });

// A subtype asked for narrows the choice to its types of the size: the one
// that reaches the rate, else its fastest; a subtype the size lacks gives
// nothing.
TEST_F(KeptFormatsTest, ASubtypeAskedForIsTheOneChosen)
{
    KeepFrom(kUsb2Webcam, true);
    Chosen chosen = Choose(640, 480, 30, &MEDIASUBTYPE_YUY2);
    ASSERT_TRUE(chosen.bFound);
    EXPECT_TRUE(chosen.subtype == MEDIASUBTYPE_YUY2);
    EXPECT_EQ(666666, chosen.avgTimePerFrame);
    chosen = Choose(1280, 720, 15, &MEDIASUBTYPE_MJPG);
    EXPECT_TRUE(chosen.subtype == MEDIASUBTYPE_MJPG);
    EXPECT_EQ(666666, chosen.avgTimePerFrame);
    EXPECT_FALSE(Choose(320, 240, 30, &MEDIASUBTYPE_YUY2).bFound);
    EXPECT_FALSE(Choose(640, 480, 30, &MEDIASUBTYPE_NV12).bFound);
    // Any size the device lists, not only the two of _SetVideoResolution.
    chosen = Choose(1280, 720, 30, nullptr);
    EXPECT_TRUE(chosen.subtype == MEDIASUBTYPE_MJPG);
    EXPECT_EQ(333333, chosen.avgTimePerFrame);
}

// A connection whose type tells no frame time runs at one its size and
// subtype's capabilities allow: the rate asked where one reaches it, else
// the nearest bound; the rate asked where nothing is kept of the type.
struct ReachableCase {
    const char* name;
    bool bUntimed; // each capability its format's own rate alone, else from it to 10 s
    VirtualCameraFormat connected;
    REFERENCE_TIME asked;
    REFERENCE_TIME reachable;
};

class ReachableFrameTimeTest : public KeptFormatsTest,
                               public ::testing::WithParamInterface<ReachableCase> {};

TEST_P(ReachableFrameTimeTest, IsTheNearestTheCapabilitiesAllow)
{
    const ReachableCase& reachable = GetParam();
    KeepFrom({Rgb24(640, 480, 333333), Rgb24(320, 240, 333333), Rgb24(320, 240, 1000000),
              Yuy2(640, 480, 666666)},
             true, reachable.bUntimed);
    ASSERT_TRUE(m_bKept);
    CMediaType mt;
    ASSERT_HR(S_OK, BuildVirtualCameraMediaType(reachable.connected, 0, FORMAT_VideoInfo, &mt));
    EXPECT_EQ(reachable.reachable, m_kept.ReachableFrameTime(mt, reachable.asked));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReachableFrameTimeTest,
    ::testing::Values(
        ReachableCase{"TheOneRateOfTheSize", true, Rgb24(640, 480), 666666, 333333},
        ReachableCase{"TheOneRateAskedForItself", true, Rgb24(640, 480), 333333, 333333},
        ReachableCase{"TheNearerOfTwoRates", true, Rgb24(320, 240), 500000, 333333},
        ReachableCase{"TheOtherOfTwoRates", true, Rgb24(320, 240), 2000000, 1000000},
        ReachableCase{"TheFastestOfARange", false, Yuy2(640, 480), 333333, 666666},
        ReachableCase{"WithinARange", false, Yuy2(640, 480), 1000000, 1000000},
        ReachableCase{"TheSlowestOfARange", false, Yuy2(640, 480), 200000000, 100000000},
        ReachableCase{"ASizeNotKept", true, Rgb24(160, 120), 666666, 666666},
        ReachableCase{"ASubtypeNotKept", true, Nv12(640, 480, 0), 666666, 666666}),
    [](const ::testing::TestParamInfo<ReachableCase>& info) { return info.param.name; });

// A stream configuration that answers with nonsense: a count and a caps
// size far beyond any camera's; every GetStreamCaps call is counted and
// gives nothing.
class NonsenseStreamConfig : public IAMStreamConfig {
public:
    NonsenseStreamConfig(int nCount, int nSize) : m_nCount(nCount), m_nSize(nSize) {}

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid != IID_IUnknown && riid != IID_IAMStreamConfig) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = static_cast<IAMStreamConfig*>(this);
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP SetFormat(AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    STDMETHODIMP GetFormat(AM_MEDIA_TYPE** ppmt) override
    {
        *ppmt = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetNumberOfCapabilities(int* piCount, int* piSize) override
    {
        *piCount = m_nCount;
        *piSize = m_nSize;
        return S_OK;
    }
    STDMETHODIMP GetStreamCaps(int, AM_MEDIA_TYPE** ppmt, BYTE*) override
    {
        ++m_nCapsCalls;
        *ppmt = nullptr;
        return E_FAIL;
    }

    int m_nCapsCalls = 0;

private:
    const int m_nCount;
    const int m_nSize;
};

// Neither is trusted: a caps block too large is not read at all, and a
// count beyond any camera's is read only as far as a camera could go.
TEST_F(KeptFormatsTest, NonsenseCapabilitiesAreBounded)
{
    NonsenseStreamConfig hugeBlock(5, 1 << 30);
    EXPECT_FALSE(m_kept.KeepCapabilities(&hugeBlock));
    EXPECT_EQ(0, hugeBlock.m_nCapsCalls);
    NonsenseStreamConfig hugeCount(0x7FFFFFFF, int(sizeof(VIDEO_STREAM_CONFIG_CAPS)));
    EXPECT_FALSE(m_kept.KeepCapabilities(&hugeCount));
    EXPECT_GT(hugeCount.m_nCapsCalls, 0);
    EXPECT_LE(hugeCount.m_nCapsCalls, 4096);
}

// Types read from an enumerator carry no rates: the rank alone decides,
// and the rate asked is set as it is.
TEST_F(KeptFormatsTest, EnumeratedTypesTakeAnyRate)
{
    const VirtualCameraFormat aFormats[] = {Mjpg(640, 480, 333333), Yuy2(640, 480, 666666)};
    for (const VirtualCameraFormat& format : aFormats) {
        AM_MEDIA_TYPE* pmt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
        ASSERT_NE(nullptr, pmt);
        ZeroMemory(pmt, sizeof(*pmt));
        pmt->majortype = MEDIATYPE_Video;
        pmt->subtype = format.subtype;
        pmt->formattype = FORMAT_VideoInfo;
        pmt->cbFormat = sizeof(VIDEOINFOHEADER);
        pmt->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(sizeof(VIDEOINFOHEADER)));
        ASSERT_NE(nullptr, pmt->pbFormat);
        ZeroMemory(pmt->pbFormat, sizeof(VIDEOINFOHEADER));
        VIDEOINFOHEADER* pHeader = reinterpret_cast<VIDEOINFOHEADER*>(pmt->pbFormat);
        pHeader->AvgTimePerFrame = format.avgTimePerFrame;
        pHeader->bmiHeader.biWidth = format.width;
        pHeader->bmiHeader.biHeight = format.height;
        pHeader->bmiHeader.biBitCount = format.bitCount;
        m_kept.KeepEnumerated(pmt);
    }
    const Chosen chosen = Choose(640, 480, 30);
    EXPECT_TRUE(chosen.subtype == MEDIASUBTYPE_YUY2);
    EXPECT_EQ(333333, chosen.avgTimePerFrame);
    EXPECT_EQ(666666, Choose(640, 480, 0).avgTimePerFrame);
    EXPECT_FALSE(Choose(320, 240, 30).bFound);
    // Nor does anything bound the rate of such a type's connection.
    CMediaType mt;
    ASSERT_HR(S_OK, BuildVirtualCameraMediaType(Yuy2(640, 480, 0), 0, FORMAT_VideoInfo, &mt));
    EXPECT_EQ(1000000, m_kept.ReachableFrameTime(mt, 1000000));
}

} // namespace
