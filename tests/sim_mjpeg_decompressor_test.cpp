// The simulated platform's MJPEG Decompressor in a real simulated graph: a
// class of the Windows converter profile only, the types it takes and
// offers, JPEG samples decoded into RGB24 and RGB32 whose frame numbers
// read back, samples that are no such image dropped, and the webcam's
// MJPG stream reaching an RGB24 sink through intelligent connect.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "GraphFixture.h"
#include "JpegEncoder.h"
#include "channel/FilterNames.h"
#include "vcam/TestPattern.h"
#include "vcam/VirtualCameraConfig.h"

namespace {

constexpr REFERENCE_TIME kFrame = 333333;

// An MJPG type as a webcam offers it: the 'MJPG' code, 24 bits, samples of
// any length up to the image size.
AM_MEDIA_TYPE MakeMjpgType(LONG width, LONG height, DWORD compression = MEDIASUBTYPE_MJPG.Data1)
{
    AM_MEDIA_TYPE mt = MakeVideoType(MEDIASUBTYPE_MJPG, width, height, 24);
    reinterpret_cast<VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader.biCompression = compression;
    mt.bFixedSizeSamples = FALSE;
    return mt;
}

// Frame `number` of the test pattern as a camera's JPEG image.
std::vector<BYTE> JpegFrame(LONG width, LONG height, ULONG number)
{
    CTestPattern pattern;
    pattern.UseJpegEncoder(sim::EncodeJpeg);
    std::vector<BYTE> frame(static_cast<size_t>(width) * height * 3);
    if (FAILED(pattern.Prepare(MEDIASUBTYPE_MJPG, width, height, LONG(frame.size())))) {
        return {};
    }
    frame.resize(size_t(pattern.Draw(number, frame.data(), LONG(frame.size()))));
    return frame;
}

class MjpegDecompressorTest : public GraphFixture {
protected:
    void SetUp() override
    {
        GraphFixture::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        SimSetConverterProfile(SIM_CONVERTERS_WINDOWS);
        ASSERT_HR(S_OK, CoCreateInstance(CLSID_MjpegDec, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IBaseFilter, reinterpret_cast<void**>(&m_pDecoder)));
        ASSERT_HR(S_OK, m_pGraph->AddFilter(m_pDecoder, L"MJPEG Decompressor"));
        ASSERT_HR(S_OK, m_pDecoder->FindPin(L"XForm In", &m_pIn));
        ASSERT_HR(S_OK, m_pDecoder->FindPin(L"XForm Out", &m_pOut));
    }

    void TearDown() override
    {
        if (m_pControl) {
            m_pControl->Stop();
        }
        for (IPin** ppPin : {&m_pIn, &m_pOut}) {
            if (*ppPin) {
                (*ppPin)->Release();
                *ppPin = nullptr;
            }
        }
        ReleaseGraph();
        if (m_pDecoder) {
            EXPECT_EQ(0u, m_pDecoder->Release());
        }
        EXPECT_EQ(0, SimLiveObjects("MjpegDecompressor"));
        GraphFixture::TearDown();
    }

    void Chain(LONG width, LONG height, REFGUID outputSubtype)
    {
        AM_MEDIA_TYPE mt = MakeMjpgType(width, height);
        m_pSource = AddSourceOffering(mt);
        FreeTestMediaType(&mt);
        m_pSink = AddPayloadSink(outputSubtype);
        ASSERT_HR(S_OK, m_pGraph->ConnectDirect(m_pSource, m_pIn, nullptr));
        ASSERT_HR(S_OK, m_pGraph->ConnectDirect(m_pOut, m_pSink, nullptr));
    }

    IBaseFilter* m_pDecoder = nullptr;
    IPin* m_pIn = nullptr;
    IPin* m_pOut = nullptr;
    TestPin* m_pSource = nullptr;
    TestPin* m_pSink = nullptr;
};

TEST_F(MjpegDecompressorTest, IsAClassOfTheWindowsProfileOnly)
{
    CLSID clsid = GUID_NULL;
    EXPECT_HR(S_OK, m_pDecoder->GetClassID(&clsid));
    EXPECT_TRUE(clsid == CLSID_MjpegDec);
    EXPECT_EQ(1, SimLiveObjects("MjpegDecompressor"));
    SimSetConverterProfile(SIM_CONVERTERS_NONE);
    IBaseFilter* pOther = reinterpret_cast<IBaseFilter*>(1);
    EXPECT_HR(REGDB_E_CLASSNOTREG, CoCreateInstance(CLSID_MjpegDec, nullptr, CLSCTX_INPROC_SERVER,
                                                    IID_IBaseFilter,
                                                    reinterpret_cast<void**>(&pOther)));
    EXPECT_EQ(nullptr, pOther);
}

TEST_F(MjpegDecompressorTest, TakesOnlyMjpgVideo)
{
    struct InputCase {
        const char* name;
        AM_MEDIA_TYPE mt;
        HRESULT hr;
    };
    std::vector<BYTE> videoInfo2;
    InputCase cases[] = {
        {"MJPG", MakeMjpgType(640, 480), S_OK},
        {"MJPG without its code", MakeMjpgType(640, 480, 0), VFW_E_TYPE_NOT_ACCEPTED},
        {"YUY2", MakeVideoType(MEDIASUBTYPE_YUY2, 640, 480, 16), VFW_E_TYPE_NOT_ACCEPTED},
        {"RGB24", MakeVideoType(MEDIASUBTYPE_RGB24, 640, 480, 24), VFW_E_TYPE_NOT_ACCEPTED},
        {"no size", MakeMjpgType(0, 480), VFW_E_TYPE_NOT_ACCEPTED},
    };
    for (InputCase& test : cases) {
        SCOPED_TRACE(test.name);
        TestPin* pSource = AddSourceOffering(test.mt);
        const HRESULT hr = m_pGraph->ConnectDirect(pSource, m_pIn, nullptr);
        EXPECT_EQ(SUCCEEDED(test.hr), SUCCEEDED(hr)) << HResultText(hr);
        if (SUCCEEDED(hr)) {
            EXPECT_HR(S_OK, m_pGraph->Disconnect(pSource));
            EXPECT_HR(S_OK, m_pGraph->Disconnect(m_pIn));
        }
        IPin* pSourcePin = pSource;
        PIN_INFO info{};
        ASSERT_HR(S_OK, pSourcePin->QueryPinInfo(&info));
        EXPECT_HR(S_OK, m_pGraph->RemoveFilter(info.pFilter));
        info.pFilter->Release();
        FreeTestMediaType(&test.mt);
    }
}

// RGB24 first, then RGB32, bottom-up, of the input's size and rate; no
// other size.
TEST_F(MjpegDecompressorTest, OffersRgbOfTheInputsSize)
{
    // Nothing to offer before the input is connected.
    EXPECT_TRUE(FAILED(m_pGraph->ConnectDirect(m_pOut, AddPayloadSink(GUID_NULL, L"Early"), nullptr)));
    Chain(1280, 720, MEDIASUBTYPE_RGB32);
    const AM_MEDIA_TYPE& connected = m_pSink->ConnectionType();
    EXPECT_TRUE(connected.subtype == MEDIASUBTYPE_RGB32);
    const VIDEOINFOHEADER* pvih = reinterpret_cast<const VIDEOINFOHEADER*>(connected.pbFormat);
    ASSERT_NE(nullptr, pvih);
    EXPECT_EQ(1280, pvih->bmiHeader.biWidth);
    EXPECT_EQ(720, pvih->bmiHeader.biHeight);
    EXPECT_EQ(32, pvih->bmiHeader.biBitCount);
    EXPECT_EQ(DWORD(BI_RGB), pvih->bmiHeader.biCompression);
    EXPECT_EQ(kFrame, pvih->AvgTimePerFrame);

    IEnumMediaTypes* pEnum = nullptr;
    ASSERT_HR(S_OK, m_pOut->EnumMediaTypes(&pEnum));
    std::vector<GUID> subtypes;
    AM_MEDIA_TYPE* pmt = nullptr;
    while (pEnum->Next(1, &pmt, nullptr) == S_OK) {
        subtypes.push_back(pmt->subtype);
        EXPECT_EQ(1280, VideoWidth(*pmt));
        DeleteTestMediaType(pmt);
    }
    pEnum->Release();
    ASSERT_EQ(2u, subtypes.size());
    EXPECT_TRUE(subtypes[0] == MEDIASUBTYPE_RGB24);
    EXPECT_TRUE(subtypes[1] == MEDIASUBTYPE_RGB32);

    EXPECT_HR(S_OK, m_pGraph->Disconnect(m_pOut));
    EXPECT_HR(S_OK, m_pGraph->Disconnect(m_pSink));
    AM_MEDIA_TYPE smaller = MakeVideoType(MEDIASUBTYPE_RGB24, 640, 480, 24);
    EXPECT_TRUE(FAILED(m_pGraph->ConnectDirect(m_pOut, m_pSink, &smaller)));
    FreeTestMediaType(&smaller);
}

struct DecodeCase {
    const char* name;
    GUID subtype;
    WORD bitCount;
    LONG width;
    LONG height;
};

class MjpegDecodeTest : public MjpegDecompressorTest,
                        public ::testing::WithParamInterface<DecodeCase> {};

// Each image decoded whole; one that is no JPEG image, one of another
// size and one cut short are dropped, and the next frame delivered says
// it follows a gap.
TEST_P(MjpegDecodeTest, DecodesEachImageAndDropsWhatIsNone)
{
    const DecodeCase& test = GetParam();
    Chain(test.width, test.height, test.subtype);
    ASSERT_TRUE(SUCCEEDED(m_pControl->Run()));
    ASSERT_HR(S_OK, SendFrame(m_pSource, JpegFrame(test.width, test.height, 41)));
    ASSERT_HR(S_OK, SendFrame(m_pSource, std::vector<BYTE>(4000, 0x5A)));
    ASSERT_HR(S_OK, SendFrame(m_pSource, JpegFrame(test.width / 2, test.height / 2, 42)));
    std::vector<BYTE> cut = JpegFrame(test.width, test.height, 43);
    cut.resize(cut.size() / 2);
    ASSERT_HR(S_OK, SendFrame(m_pSource, cut));
    ASSERT_HR(S_OK, SendFrame(m_pSource, JpegFrame(test.width, test.height, 44)));

    const std::vector<ReceivedSample> samples = m_pSink->Samples();
    ASSERT_EQ(2u, samples.size());
    const LONG imageSize = AlignRow(test.width * test.bitCount / 8) * test.height;
    CTestPattern reader;
    ASSERT_HR(S_OK, reader.Prepare(test.subtype, test.width, test.height, imageSize));
    const ULONG expected[] = {41, 44};
    for (size_t i = 0; i < samples.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(size_t(imageSize), samples[i].payload.size());
        ULONG number = 0;
        EXPECT_TRUE(reader.ReadNumber(samples[i].payload.data(), &number));
        EXPECT_EQ(expected[i], number);
        EXPECT_TRUE(samples[i].bSyncPoint);
        if (test.bitCount == 32) {
            EXPECT_EQ(0xFF, samples[i].payload[3]);
        }
    }
    EXPECT_FALSE(samples[0].bDiscontinuity);
    EXPECT_TRUE(samples[1].bDiscontinuity);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, MjpegDecodeTest,
    ::testing::Values(DecodeCase{"Rgb24", MEDIASUBTYPE_RGB24, 24, 640, 480},
                      DecodeCase{"Rgb32", MEDIASUBTYPE_RGB32, 32, 320, 240},
                      DecodeCase{"Rgb24Small", MEDIASUBTYPE_RGB24, 24, 160, 120}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return info.param.name; });

// The webcam comes up in 1280x720 MJPG; intelligent connect puts the
// decompressor between it and a sink that takes RGB24 only, and the
// numbers of the camera's frames follow each other.
TEST_F(MjpegDecompressorTest, AWebcamsMjpgReachesAnRgbSinkThroughIntelligentConnect)
{
    // Only the registered decompressor: take the test's own out again.
    m_pIn->Release();
    m_pIn = nullptr;
    m_pOut->Release();
    m_pOut = nullptr;
    ASSERT_HR(S_OK, m_pGraph->RemoveFilter(m_pDecoder));

    VirtualCameraConfig config;
    GetWebcamVirtualCameraConfig(&config, VCAM_WEBCAM_MJPG);
    config.hooks.pfnEncodeJpeg = sim::EncodeJpeg;
    IBaseFilter* pCamera = nullptr;
    ASSERT_HR(S_OK, CreateVirtualCamera(&config, IID_IBaseFilter,
                                        reinterpret_cast<void**>(&pCamera)));
    ASSERT_HR(S_OK, m_pGraph->AddFilter(pCamera, kDeviceFilterName));
    IPin* pCapture = nullptr;
    ASSERT_HR(S_OK, pCamera->FindPin(L"Capture", &pCapture));
    m_pSink = AddPayloadSink(MEDIASUBTYPE_RGB24);
    EXPECT_HR(S_OK, m_pGraph->Connect(pCapture, m_pSink));
    pCapture->Release();
    EXPECT_EQ(2, SimLiveObjects("MjpegDecompressor"));
    EXPECT_EQ(1280, VideoWidth(m_pSink->ConnectionType()));

    if (!HasFailure()) {
        EXPECT_TRUE(SUCCEEDED(m_pControl->Run()));
        EXPECT_TRUE(m_pSink->WaitForSamples(4));
        EXPECT_TRUE(SUCCEEDED(m_pControl->Stop()));
    }
    const std::vector<ReceivedSample> samples = m_pSink->Samples();
    CTestPattern reader;
    ASSERT_HR(S_OK, reader.Prepare(MEDIASUBTYPE_RGB24, 1280, 720, 1280 * 720 * 3));
    // In order from the first; a camera held up by a slow machine loses
    // frames on its own pace, numbers and all.
    LONG nLast = -1;
    for (size_t i = 0; i < samples.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(size_t(1280 * 720 * 3), samples[i].payload.size());
        ULONG number = 0;
        ASSERT_TRUE(reader.ReadNumber(samples[i].payload.data(), &number));
        EXPECT_GT(LONG(number), nLast);
        nLast = LONG(number);
    }
    ReleaseGraph();
    EXPECT_EQ(0u, pCamera->Release());
}

} // namespace
