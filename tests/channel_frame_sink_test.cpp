// The frame sink of a CaptureChannel, driven through its input pin exactly
// as an upstream filter drives it: which types it takes, the geometry it
// records, and what reaches the client's callback for each sample.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "FrameRecorder.h"
#include "HResultCheck.h"
#include "PlatformFixture.h"
#include "SampleSender.h"
#include "TestEventGraph.h"
#include "TestFilter.h"
#include "TestMediaTypes.h"
#include "channel/CaptureChannel.h"
#include "channel/FilterNames.h"
#include "simctl.h"

namespace {

using std::chrono::milliseconds;
const milliseconds kBlockWindow(200);

// A type described the way the case needs it.
struct TypeCase {
    const char* name;
    GUID formattype;
    GUID majortype;
    GUID subtype;
    LONG formatSize; // -1 for a whole VIDEOINFOHEADER
    HRESULT check;   // CheckMediaType's answer
};

AM_MEDIA_TYPE BuildType(std::vector<BYTE>& format, const TypeCase& type)
{
    AM_MEDIA_TYPE mt = MakeVideoType(format, type.subtype, 320, 240, type.formattype);
    mt.majortype = type.majortype;
    if (type.formatSize >= 0) {
        format.resize(size_t(type.formatSize));
        mt.cbFormat = ULONG(type.formatSize);
        mt.pbFormat = format.empty() ? nullptr : format.data();
    }
    return mt;
}

class SinkTest : public PlatformFixture {
protected:
    void SetUp() override
    {
        PlatformFixture::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        HRESULT hr = S_OK;
        m_pChannel = new CaptureChannel(&hr);
        m_pChannel->AddRef();
        ASSERT_HR(S_OK, hr);
        m_pFilter = static_cast<IBaseFilter*>(m_pChannel);
        ASSERT_HR(S_OK, m_pFilter->FindPin(L"In", &m_pInput));
        // The client's values, as assembly hands them over; assembly also
        // puts the sink into the channel's own graph, which the test graph
        // then takes over to watch its events.
        m_pChannel->AttachDevice(nullptr, m_bWithCallback ? &FrameRecorder::Callback : nullptr,
                                 m_recorder.Context(), 4, 99);
        m_pGraph = new TestEventGraph();
        ASSERT_HR(S_OK, m_pGraph->AddFilter(m_pFilter, kSinkFilterName));
        m_pSource = new TestFilter("upstream", nullptr);
        m_pUpstream = m_pSource->AddPin(L"Out", PINDIR_OUTPUT);
    }

    void TearDown() override
    {
        m_pFilter->Stop();
        m_pUpstream->Deactivate();
        m_pUpstream->Disconnect();
        m_pInput->Disconnect();
        m_pInput->Release();
        m_pGraph->RemoveFilter(m_pFilter);
        EXPECT_EQ(0u, m_pGraph->Release());
        m_pChannel->TearDown();
        EXPECT_EQ(0u, m_pChannel->Release());
        EXPECT_EQ(0u, m_pSource->Release());
        if (m_pClock) {
            EXPECT_EQ(0u, m_pClock->Release());
        }
        PlatformFixture::TearDown();
    }

    // Connects the upstream with one RGB24 type.
    void Connect(LONG width = 320, LONG height = -240)
    {
        std::vector<BYTE> format;
        m_pUpstream->Offer(MakeVideoType(format, MEDIASUBTYPE_RGB24, width, height));
        ALLOCATOR_PROPERTIES props{2, LONG(((width * 3 + 3) & ~3) * (height < 0 ? -height : height)),
                                   1, 0};
        m_pUpstream->SetAllocatorProperties(props);
        ASSERT_HR(S_OK, m_pUpstream->Connect(m_pInput, nullptr));
        ASSERT_HR(S_OK, m_pUpstream->Activate());
    }

    void Run(IReferenceClock* pClock = nullptr, REFERENCE_TIME tStart = 0)
    {
        ASSERT_HR(S_OK, m_pFilter->SetSyncSource(pClock));
        m_pFilter->Pause();
        ASSERT_HR(S_OK, m_pFilter->Run(tStart));
    }

    IMediaSample* NewSample(const REFERENCE_TIME* pStart = nullptr,
                            const REFERENCE_TIME* pStop = nullptr)
    {
        IMediaSample* pSample = nullptr;
        EXPECT_HR(S_OK, m_pUpstream->NewSample(&pSample, pStart, pStop));
        return pSample;
    }

    // Delivers an untimed sample and answers Receive's result.
    HRESULT DeliverOne()
    {
        IMediaSample* pSample = NewSample();
        if (!pSample) {
            return E_FAIL;
        }
        HRESULT hr = m_pUpstream->Deliver(pSample);
        pSample->Release();
        return hr;
    }

    bool m_bWithCallback = true;
    CaptureChannel* m_pChannel = nullptr;
    IBaseFilter* m_pFilter = nullptr;
    IPin* m_pInput = nullptr;
    TestEventGraph* m_pGraph = nullptr;
    TestFilter* m_pSource = nullptr; // one reference; owns the upstream pin
    TestPin* m_pUpstream = nullptr;
    IReferenceClock* m_pClock = nullptr;
    FrameRecorder m_recorder;
};

class TypeTableTest : public SinkTest, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(TypeTableTest, EachTypeIsAnsweredWithItsCode)
{
    std::vector<BYTE> format;
    const AM_MEDIA_TYPE mt = BuildType(format, GetParam());
    const CMediaType* pType = static_cast<const CMediaType*>(&mt);
    EXPECT_EQ(GetParam().check, m_pChannel->CheckMediaType(pType));
    EXPECT_EQ(GetParam().check == S_OK ? S_OK : S_FALSE, m_pInput->QueryAccept(&mt));

    m_pUpstream->Offer(mt);
    const HRESULT connected = m_pUpstream->Connect(m_pInput, nullptr);
    const std::vector<HRESULT> answers = m_pUpstream->ConnectAnswers();
    ASSERT_EQ(1u, answers.size());
    EXPECT_EQ(GetParam().check == S_OK ? S_OK : VFW_E_TYPE_NOT_ACCEPTED, answers[0]);
    EXPECT_EQ(GetParam().check == S_OK, SUCCEEDED(connected));
}

INSTANTIATE_TEST_SUITE_P(
    Sink, TypeTableTest,
    ::testing::Values(
        TypeCase{"Rgb24", FORMAT_VideoInfo, MEDIATYPE_Video, MEDIASUBTYPE_RGB24, -1, S_OK},
        TypeCase{"VideoInfo2", FORMAT_VideoInfo2, MEDIATYPE_Video, MEDIASUBTYPE_RGB24, -1,
                 E_INVALIDARG},
        // The format type is tested before the major type.
        TypeCase{"FormatAndMajorWrong", FORMAT_None, MEDIATYPE_Audio, MEDIASUBTYPE_RGB24, -1,
                 E_INVALIDARG},
        TypeCase{"Interleaved", FORMAT_VideoInfo, MEDIATYPE_Interleaved, MEDIASUBTYPE_RGB24, -1,
                 E_FAIL},
        TypeCase{"Rgb32", FORMAT_VideoInfo, MEDIATYPE_Video, MEDIASUBTYPE_RGB32, -1, E_FAIL},
        TypeCase{"Yuy2", FORMAT_VideoInfo, MEDIATYPE_Video, MEDIASUBTYPE_YUY2, -1, E_FAIL},
        TypeCase{"NoFormatBlock", FORMAT_VideoInfo, MEDIATYPE_Video, MEDIASUBTYPE_RGB24, 0,
                 E_INVALIDARG},
        TypeCase{"ShortFormatBlock", FORMAT_VideoInfo, MEDIATYPE_Video, MEDIASUBTYPE_RGB24,
                 LONG(sizeof(VIDEOINFOHEADER) - 1), E_INVALIDARG}),
    [](const ::testing::TestParamInfo<TypeCase>& info) { return info.param.name; });

TEST_F(SinkTest, NoTypeIsAnswerE_POINTER)
{
    EXPECT_HR(E_POINTER, m_pChannel->CheckMediaType(nullptr));
}

TEST_F(SinkTest, AnyBitCountAndSizeOfAnRgb24TypeIsAccepted)
{
    std::vector<BYTE> format;
    AM_MEDIA_TYPE mt = MakeVideoType(format, MEDIASUBTYPE_RGB24, 7, 3);
    reinterpret_cast<VIDEOINFOHEADER*>(format.data())->bmiHeader.biBitCount = 16;
    EXPECT_HR(S_OK, m_pChannel->CheckMediaType(static_cast<const CMediaType*>(&mt)));
}

TEST_F(SinkTest, TheSinkProposesNoTypesOfItsOwn)
{
    IEnumMediaTypes* pEnum = nullptr;
    ASSERT_HR(S_OK, m_pInput->EnumMediaTypes(&pEnum));
    AM_MEDIA_TYPE* pmt = nullptr;
    ULONG fetched = 7;
    EXPECT_HR(S_FALSE, pEnum->Next(1, &pmt, &fetched));
    EXPECT_EQ(0u, fetched);
    EXPECT_EQ(0u, pEnum->Release());
}

struct GeometryCase {
    LONG width;
    LONG height;
    int32_t reportedHeight;
    int32_t size;
};

class GeometryTest : public SinkTest, public ::testing::WithParamInterface<GeometryCase> {};

TEST_P(GeometryTest, FramesCarryTheAgreedGeometry)
{
    Connect(GetParam().width, GetParam().height);
    Run();
    EXPECT_HR(S_OK, DeliverOne());
    ASSERT_EQ(1, m_recorder.Calls());
    const FrameCall call = m_recorder.Last();
    EXPECT_EQ(GetParam().width, call.width);
    EXPECT_EQ(GetParam().reportedHeight, call.height);
    EXPECT_EQ(GetParam().size, call.size);
}

INSTANTIATE_TEST_SUITE_P(Sink, GeometryTest,
                         ::testing::Values(GeometryCase{320, -240, 240, 230400},
                                           GeometryCase{320, 240, 240, 230400},
                                           GeometryCase{640, 480, 480, 921600},
                                           // Rows padded to 1052 bytes; the size is not.
                                           GeometryCase{350, 240, 240, 1050 * 240}));

TEST_F(SinkTest, TheCallbackGetsTheSamplesOwnBufferAndTheClientsValues)
{
    Connect();
    Run();
    IMediaSample* pSample = NewSample();
    ASSERT_NE(nullptr, pSample);
    BYTE* pBuffer = nullptr;
    ASSERT_HR(S_OK, pSample->GetPointer(&pBuffer));
    pBuffer[0] = 0x12;
    pBuffer[1] = 0x34;
    pBuffer[2] = 0x56;
    EXPECT_HR(S_OK, m_pUpstream->Deliver(pSample));
    pSample->Release();
    ASSERT_EQ(1, m_recorder.Calls());
    const FrameCall call = m_recorder.Last();
    EXPECT_EQ(pBuffer, call.pixels);
    EXPECT_EQ(0x12, call.firstBytes[0]);
    EXPECT_EQ(0x56, call.firstBytes[2]);
    EXPECT_EQ(4, call.deviceNumber);
    EXPECT_EQ(99, call.tag);
    EXPECT_EQ(m_recorder.Context(), call.context);
}

class SinkWithoutCallbackTest : public SinkTest {
protected:
    SinkWithoutCallbackTest() { m_bWithCallback = false; }
};

TEST_F(SinkWithoutCallbackTest, EverySampleIsConsumed)
{
    Connect();
    Run();
    for (int i = 0; i < 5; i++) {
        EXPECT_HR(S_OK, DeliverOne());
    }
    EXPECT_EQ(0, m_recorder.Calls());
}

TEST_F(SinkTest, NoSampleIsAnsweredE_POINTERAndLeavesTheFrameLockFree)
{
    Connect();
    EXPECT_HR(E_POINTER, m_pChannel->DoRenderSample(nullptr));
    // Another thread can still deliver, so the lock was left.
    Run();
    std::thread([&] { EXPECT_HR(S_OK, DeliverOne()); }).join();
    EXPECT_EQ(1, m_recorder.Calls());
}

TEST_F(SinkTest, ABufferSmallerThanTheFrameIsNotHandedOut)
{
    std::vector<BYTE> format;
    m_pUpstream->Offer(MakeVideoType(format, MEDIASUBTYPE_RGB24, 320, 240));
    m_pUpstream->SetAllocatorProperties(ALLOCATOR_PROPERTIES{1, 1000, 1, 0});
    ASSERT_HR(S_OK, m_pUpstream->Connect(m_pInput, nullptr));
    ASSERT_HR(S_OK, m_pUpstream->Activate());
    Run();
    EXPECT_HR(S_OK, DeliverOne());
    EXPECT_EQ(0, m_recorder.Calls());
}

// A sample whose buffer cannot be had: the callback must never see an
// undefined address.
class PointerlessSample final : public IMediaSample {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_IMediaSample) {
            *ppv = static_cast<IMediaSample*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetPointer(BYTE** ppBuffer) override
    {
        *ppBuffer = nullptr;
        return E_FAIL;
    }
    STDMETHODIMP_(LONG) GetSize() override { return 640 * 480 * 3; }
    STDMETHODIMP GetTime(REFERENCE_TIME*, REFERENCE_TIME*) override
    {
        return VFW_E_SAMPLE_TIME_NOT_SET;
    }
    STDMETHODIMP SetTime(REFERENCE_TIME*, REFERENCE_TIME*) override { return S_OK; }
    STDMETHODIMP IsSyncPoint() override { return S_OK; }
    STDMETHODIMP SetSyncPoint(BOOL) override { return S_OK; }
    STDMETHODIMP IsPreroll() override { return S_FALSE; }
    STDMETHODIMP SetPreroll(BOOL) override { return S_OK; }
    STDMETHODIMP_(LONG) GetActualDataLength() override { return 0; }
    STDMETHODIMP SetActualDataLength(LONG) override { return S_OK; }
    STDMETHODIMP GetMediaType(AM_MEDIA_TYPE** ppmt) override
    {
        *ppmt = nullptr;
        return S_FALSE;
    }
    STDMETHODIMP SetMediaType(AM_MEDIA_TYPE*) override { return S_OK; }
    STDMETHODIMP IsDiscontinuity() override { return S_FALSE; }
    STDMETHODIMP SetDiscontinuity(BOOL) override { return S_OK; }
    STDMETHODIMP GetMediaTime(LONGLONG*, LONGLONG*) override { return VFW_E_MEDIA_TIME_NOT_SET; }
    STDMETHODIMP SetMediaTime(LONGLONG*, LONGLONG*) override { return S_OK; }
};

TEST_F(SinkTest, ASampleWithoutABufferIsSkipped)
{
    Connect();
    PointerlessSample sample;
    EXPECT_HR(S_OK, m_pChannel->DoRenderSample(&sample));
    EXPECT_EQ(0, m_recorder.Calls());
}

TEST_F(SinkTest, AFrameTooLargeForA32BitSizeIsSkipped)
{
    Connect();
    Run();
    // 40000 x 40000 x 3 bytes does not fit a 32-bit size.
    std::vector<BYTE> format;
    AM_MEDIA_TYPE huge = MakeVideoType(format, MEDIASUBTYPE_RGB24, 320, 240);
    BITMAPINFOHEADER& header = reinterpret_cast<VIDEOINFOHEADER*>(format.data())->bmiHeader;
    header.biWidth = 40000;
    header.biHeight = 40000;
    EXPECT_HR(S_OK, m_pChannel->SetMediaType(static_cast<const CMediaType*>(&huge)));
    IMediaSample* pSample = NewSample();
    ASSERT_NE(nullptr, pSample);
    EXPECT_HR(S_OK, m_pChannel->DoRenderSample(pSample));
    pSample->Release();
    EXPECT_EQ(0, m_recorder.Calls());
}

// Buffers with room for either size; each sample holds as much data as its
// source filled in.
TEST_F(SinkTest, ASampleCarryingANewTypeIsDeliveredWithItsGeometry)
{
    std::vector<BYTE> format;
    m_pUpstream->Offer(MakeVideoType(format, MEDIASUBTYPE_RGB24, 320, 240));
    m_pUpstream->SetAllocatorProperties(ALLOCATOR_PROPERTIES{2, 640 * 480 * 3, 1, 0});
    ASSERT_HR(S_OK, m_pUpstream->Connect(m_pInput, nullptr));
    ASSERT_HR(S_OK, m_pUpstream->Activate());
    Run();
    std::vector<BYTE> bigFormat;
    AM_MEDIA_TYPE big = MakeVideoType(bigFormat, MEDIASUBTYPE_RGB24, 640, 480);
    auto deliver = [&](LONG lLength, AM_MEDIA_TYPE* pAttach) {
        IMediaSample* pSample = NewSample();
        ASSERT_NE(nullptr, pSample);
        ASSERT_HR(S_OK, pSample->SetActualDataLength(lLength));
        if (pAttach) {
            ASSERT_HR(S_OK, pSample->SetMediaType(pAttach));
        }
        EXPECT_HR(S_OK, m_pUpstream->Deliver(pSample));
        pSample->Release();
    };
    deliver(230400, nullptr);
    deliver(921600, &big);
    deliver(921600, nullptr);
    // Data short of a 640x480 image is not handed over as one.
    deliver(230400, nullptr);
    deliver(921599, nullptr);

    const std::vector<FrameCall> calls = m_recorder.All();
    ASSERT_EQ(3u, calls.size());
    EXPECT_EQ(320, calls[0].width);
    EXPECT_EQ(640, calls[1].width);
    EXPECT_EQ(921600, calls[1].size);
    EXPECT_EQ(480, calls[2].height);
}

// How much data a sample holds against the image of its geometry: rows of
// width x 3 bytes padded to 4, times the height.
struct DataLengthCase {
    const char* name;
    LONG width;
    LONG extra;     // bytes more (or fewer) than the image
    bool delivered; // always with the size width x height x 3
};

class DataLengthTest : public SinkTest, public ::testing::WithParamInterface<DataLengthCase> {};

TEST_P(DataLengthTest, APaddedSampleIsDeliveredAndAShortOneIsNot)
{
    const DataLengthCase& c = GetParam();
    const LONG height = 240;
    const LONG image = ((c.width * 3 + 3) & ~3) * height;
    std::vector<BYTE> format;
    m_pUpstream->Offer(MakeVideoType(format, MEDIASUBTYPE_RGB24, c.width, height));
    // Buffers with room for a whole page after the image.
    m_pUpstream->SetAllocatorProperties(ALLOCATOR_PROPERTIES{1, image + 4096, 1, 0});
    ASSERT_HR(S_OK, m_pUpstream->Connect(m_pInput, nullptr));
    ASSERT_HR(S_OK, m_pUpstream->Activate());
    Run();
    IMediaSample* pSample = NewSample();
    ASSERT_NE(nullptr, pSample);
    ASSERT_HR(S_OK, pSample->SetActualDataLength(image + c.extra));
    BYTE* pBuffer = nullptr;
    ASSERT_HR(S_OK, pSample->GetPointer(&pBuffer));
    EXPECT_HR(S_OK, m_pUpstream->Deliver(pSample));
    pSample->Release();
    if (!c.delivered) {
        EXPECT_EQ(0, m_recorder.Calls());
        return;
    }
    ASSERT_EQ(1, m_recorder.Calls());
    const FrameCall call = m_recorder.Last();
    EXPECT_EQ(pBuffer, call.pixels);
    EXPECT_EQ(c.width, call.width);
    EXPECT_EQ(height, call.height);
    EXPECT_EQ(c.width * height * 3, call.size);
}

INSTANTIATE_TEST_SUITE_P(
    Sink, DataLengthTest,
    ::testing::Values(DataLengthCase{"WholeImage", 320, 0, true},
                      DataLengthCase{"OneByteMore", 320, 1, true},
                      DataLengthCase{"WholeBuffer", 320, 4096, true},
                      DataLengthCase{"OneByteShort", 320, -1, false},
                      DataLengthCase{"PaddedRowsWholeImage", 350, 0, true},
                      DataLengthCase{"PaddedRowsWholeBuffer", 350, 4096, true},
                      // 350 x 240 x 3 bytes: the pixels without the rows' padding.
                      DataLengthCase{"PaddedRowsWithoutThePadding", 350, -2 * 240, false},
                      DataLengthCase{"PaddedRowsOneByteShort", 350, -1, false}),
    [](const ::testing::TestParamInfo<DataLengthCase>& info) { return info.param.name; });

TEST_F(SinkTest, ARefusedTypeInTheStreamStopsDeliveryUntilStop)
{
    Connect();
    Run();
    std::vector<BYTE> format;
    AM_MEDIA_TYPE yuy2 = MakeVideoType(format, MEDIASUBTYPE_YUY2, 320, 240);
    IMediaSample* pSample = NewSample();
    ASSERT_NE(nullptr, pSample);
    ASSERT_HR(S_OK, pSample->SetMediaType(&yuy2));
    EXPECT_HR(E_FAIL, m_pUpstream->Deliver(pSample));
    pSample->Release();
    EXPECT_TRUE(m_pGraph->WaitFor(EC_ERRORABORT));
    EXPECT_NE(S_OK, DeliverOne());
    EXPECT_EQ(0, m_recorder.Calls());

    // Stopping decommits the allocator, as the input pin does; the
    // upstream commits it again when streaming resumes.
    ASSERT_HR(S_OK, m_pFilter->Stop());
    ASSERT_HR(S_OK, m_pUpstream->Activate());
    Run();
    EXPECT_HR(S_OK, DeliverOne());
    EXPECT_EQ(1, m_recorder.Calls());
}

TEST_F(SinkTest, ATimeStampedSampleWaitsForTheClock)
{
    Connect();
    m_pClock = SimCreateManualClock(0);
    Run(m_pClock, 1000);
    const REFERENCE_TIME start = 5000, stop = 6000;
    IMediaSample* pSample = NewSample(&start, &stop);
    ASSERT_NE(nullptr, pSample);
    SampleSender sender(m_pUpstream->PeerInput(), pSample);
    pSample->Release();
    EXPECT_FALSE(sender.WaitDone(kBlockWindow)) << "Receive returned before the sample's time";
    SimManualClockSet(m_pClock, 5999);
    EXPECT_FALSE(sender.WaitDone(kBlockWindow));
    EXPECT_EQ(0, m_recorder.Calls());
    SimManualClockSet(m_pClock, 6000);
    ASSERT_TRUE(sender.WaitDone());
    EXPECT_HR(S_OK, sender.Result());
    EXPECT_EQ(1, m_recorder.Calls());
}

TEST_F(SinkTest, StopWaitsForARunningCallbackAndNoneComesAfter)
{
    Connect();
    std::atomic<bool> entered{false};
    std::atomic<bool> left{false};
    m_recorder.onCall = [&](const FrameCall&) {
        entered = true;
        std::this_thread::sleep_for(milliseconds(200));
        left = true;
    };
    Run();
    IMediaSample* pSample = NewSample();
    IMediaSample* pLate = NewSample();
    ASSERT_NE(nullptr, pSample);
    ASSERT_NE(nullptr, pLate);
    SampleSender sender(m_pUpstream->PeerInput(), pSample);
    pSample->Release();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!entered && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    ASSERT_TRUE(entered);
    ASSERT_HR(S_OK, m_pFilter->Stop());
    EXPECT_TRUE(left) << "Stop returned while the callback still ran";
    EXPECT_TRUE(sender.WaitDone());
    EXPECT_EQ(1, m_recorder.Calls());
    EXPECT_NE(S_OK, m_pUpstream->Deliver(pLate));
    pLate->Release();
    EXPECT_EQ(1, m_recorder.Calls());
}

TEST_F(SinkTest, WhilePausedTheFirstSampleIsHeldUntilRun)
{
    Connect();
    ASSERT_HR(S_OK, m_pFilter->SetSyncSource(nullptr));
    m_pFilter->Pause();
    IMediaSample* pSample = NewSample();
    ASSERT_NE(nullptr, pSample);
    SampleSender sender(m_pUpstream->PeerInput(), pSample);
    pSample->Release();
    EXPECT_FALSE(sender.WaitDone(kBlockWindow));
    EXPECT_EQ(0, m_recorder.Calls());
    ASSERT_HR(S_OK, m_pFilter->Run(0));
    ASSERT_TRUE(sender.WaitDone());
    EXPECT_EQ(1, m_recorder.Calls());
}

} // namespace
