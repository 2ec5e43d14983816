// The simulated capture graph builder, on test filters whose pins report
// their categories: the graph it needs, the capture pin every capture and
// preview stream needs, a preview pin used directly, a smart tee inserted
// for a source without one (and what flows through it), intermediate
// filters, FindInterface's search order and FindPin. Needs no hardware.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "GraphFixture.h"
#include "TestMarker.h"
#include "channel/FilterNames.h"

namespace {

using std::chrono::seconds;
using std::chrono::milliseconds;

class BuilderTest : public GraphFixture {
protected:
    void SetUp() override
    {
        GraphFixture::SetUp();
        ASSERT_HR(S_OK, CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_ICaptureGraphBuilder2,
                                         reinterpret_cast<void**>(&m_pBuilder)));
        ASSERT_HR(S_OK, m_pBuilder->SetFiltergraph(m_pGraph));
    }

    void TearDown() override
    {
        if (m_pBuilder) {
            EXPECT_EQ(0u, m_pBuilder->Release());
            m_pBuilder = nullptr;
        }
        GraphFixture::TearDown();
    }

    // A capture source: a capture pin, then (unless `bCaptureOnly`) a
    // preview pin, each offering RGB24 320x240 then 640x480.
    TestFilter* NewCamera(const char* pName, bool bCaptureOnly)
    {
        TestFilter* pFilter = NewFilter(pName);
        TestPin* pCapture = pFilter->AddPin(L"Capture", PINDIR_OUTPUT);
        pCapture->SetCategory(PIN_CATEGORY_CAPTURE);
        OfferVideo(pCapture, MEDIASUBTYPE_RGB24, 320, 240);
        OfferVideo(pCapture, MEDIASUBTYPE_RGB24, 640, 480);
        if (!bCaptureOnly) {
            TestPin* pPreview = pFilter->AddPin(L"Preview", PINDIR_OUTPUT);
            pPreview->SetCategory(PIN_CATEGORY_PREVIEW);
            OfferVideo(pPreview, MEDIASUBTYPE_RGB24, 320, 240);
        }
        return pFilter;
    }

    // The name of the pin `pPin` is connected to, or "".
    static std::wstring PeerName(TestPin* pPin)
    {
        if (!pPin->Peer()) {
            return std::wstring();
        }
        PIN_INFO info;
        if (FAILED(pPin->Peer()->QueryPinInfo(&info))) {
            return std::wstring();
        }
        info.pFilter->Release();
        return info.achName;
    }

    ICaptureGraphBuilder2* m_pBuilder = nullptr;
};

// --- the graph -----------------------------------------------------------------

TEST_F(BuilderTest, TheBuilderNeedsOneGraphAndHoldsIt)
{
    ICaptureGraphBuilder2* pBuilder = nullptr;
    ASSERT_HR(S_OK, CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_ICaptureGraphBuilder2,
                                     reinterpret_cast<void**>(&pBuilder)));
    TestFilter* pCamera = NewCamera("camera", false);
    TestFilter* pSink = NewSink("sink");
    Add(pCamera, kDeviceFilterName);
    Add(pSink, kSinkFilterName);

    EXPECT_HR(E_UNEXPECTED, pBuilder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video,
                                                   static_cast<IBaseFilter*>(pCamera), nullptr,
                                                   pSink));
    IGraphBuilder* pGraph = reinterpret_cast<IGraphBuilder*>(1);
    EXPECT_HR(E_UNEXPECTED, pBuilder->GetFiltergraph(&pGraph));
    EXPECT_EQ(nullptr, pGraph);
    EXPECT_HR(E_POINTER, pBuilder->SetFiltergraph(nullptr));

    SimInjectFailure("ICaptureGraphBuilder2::SetFiltergraph", E_OUTOFMEMORY, 0, 1);
    ULONG cGraphRefs = RefCount(m_pGraph);
    EXPECT_HR(E_OUTOFMEMORY, pBuilder->SetFiltergraph(m_pGraph));
    EXPECT_EQ(cGraphRefs, RefCount(m_pGraph));
    EXPECT_HR(S_OK, pBuilder->SetFiltergraph(m_pGraph));
    EXPECT_EQ(cGraphRefs + 1, RefCount(m_pGraph));
    EXPECT_HR(E_UNEXPECTED, pBuilder->SetFiltergraph(m_pGraph));
    ASSERT_HR(S_OK, pBuilder->GetFiltergraph(&pGraph));
    EXPECT_EQ(m_pGraph, pGraph);
    pGraph->Release();

    EXPECT_EQ(0u, pBuilder->Release());
    EXPECT_EQ(cGraphRefs, RefCount(m_pGraph));
}

TEST_F(BuilderTest, RenderStreamHonoursAnInjectedFailure)
{
    TestFilter* pCamera = NewCamera("camera", false);
    TestFilter* pSink = NewSink("sink");
    Add(pCamera, kDeviceFilterName);
    Add(pSink, kSinkFilterName);
    SimInjectFailure("ICaptureGraphBuilder2::RenderStream", E_FAIL, 0, 1);
    EXPECT_HR(E_FAIL, m_pBuilder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video,
                                               static_cast<IBaseFilter*>(pCamera), nullptr, pSink));
    EXPECT_FALSE(pSink->Pin(0)->Connected());
    EXPECT_HR(S_OK, m_pBuilder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video,
                                             static_cast<IBaseFilter*>(pCamera), nullptr, pSink));
}

// --- choosing the source pin ----------------------------------------------------------

struct NoCapturePinCase {
    const char* name;
    bool bPreviewPin;   // the source's one pin is a preview pin, else it has no category
    const GUID* pCategory;
};

class BuilderNoCapturePinTest : public BuilderTest,
                                public ::testing::WithParamInterface<NoCapturePinCase> {};

// Without a capture pin neither stream can be rendered, a preview included.
TEST_P(BuilderNoCapturePinTest, RenderStreamAnswersInvalidArg)
{
    TestFilter* pSource = NewSource("source");
    if (GetParam().bPreviewPin) {
        pSource->Pin(0)->SetCategory(PIN_CATEGORY_PREVIEW);
    }
    TestFilter* pSink = NewSink("sink");
    Add(pSource, kDeviceFilterName);
    Add(pSink, kSinkFilterName);
    EXPECT_HR(E_INVALIDARG, m_pBuilder->RenderStream(GetParam().pCategory, &MEDIATYPE_Video,
                                                     static_cast<IBaseFilter*>(pSource), nullptr,
                                                     pSink));
    EXPECT_FALSE(pSource->Pin(0)->Connected());
    EXPECT_EQ(0, SimLiveObjects("SmartTee"));
}

INSTANTIATE_TEST_SUITE_P(
    Sources, BuilderNoCapturePinTest,
    ::testing::Values(NoCapturePinCase{"PreviewPinForPreview", true, &PIN_CATEGORY_PREVIEW},
                      NoCapturePinCase{"PreviewPinForCapture", true, &PIN_CATEGORY_CAPTURE},
                      NoCapturePinCase{"NoCategoryForPreview", false, &PIN_CATEGORY_PREVIEW},
                      NoCapturePinCase{"NoCategoryForCapture", false, &PIN_CATEGORY_CAPTURE}),
    [](const ::testing::TestParamInfo<NoCapturePinCase>& info) {
        return std::string(info.param.name);
    });

TEST_F(BuilderTest, APreviewPinIsUsedDirectly)
{
    TestFilter* pCamera = NewCamera("camera", false);
    TestFilter* pSink = NewSink("sink");
    TestFilter* pRecorder = NewSink("recorder");
    Add(pCamera, kDeviceFilterName);
    Add(pSink, kSinkFilterName);
    Add(pRecorder, L"Recorder");

    EXPECT_HR(S_OK, m_pBuilder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video,
                                             static_cast<IBaseFilter*>(pCamera), nullptr, pSink));
    EXPECT_EQ(std::wstring(L"Preview"), PeerName(pSink->Pin(0)));
    EXPECT_FALSE(pCamera->Pin(0)->Connected());
    EXPECT_EQ(0, SimLiveObjects("SmartTee"));

    EXPECT_HR(S_OK, m_pBuilder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video,
                                             static_cast<IBaseFilter*>(pCamera), nullptr,
                                             pRecorder));
    EXPECT_EQ(std::wstring(L"Capture"), PeerName(pRecorder->Pin(0)));

    // Both streams are taken now.
    TestFilter* pThird = NewSink("third");
    Add(pThird, L"Third");
    EXPECT_HR(E_INVALIDARG, m_pBuilder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video,
                                                     static_cast<IBaseFilter*>(pCamera), nullptr,
                                                     pThird));
}

TEST_F(BuilderTest, TheMajorTypeMustMatch)
{
    TestFilter* pCamera = NewCamera("camera", false);
    TestFilter* pSink = NewSink("sink");
    Add(pCamera, kDeviceFilterName);
    Add(pSink, kSinkFilterName);
    EXPECT_HR(E_INVALIDARG, m_pBuilder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Audio,
                                                     static_cast<IBaseFilter*>(pCamera), nullptr,
                                                     pSink));
    EXPECT_FALSE(pSink->Pin(0)->Connected());
}

TEST_F(BuilderTest, TheRendererIsConnectedByIntelligentConnect)
{
    TestFilter* pCamera = NewCamera("camera", false);
    TestFilter* pYuvSink = NewFilter("yuv sink");
    pYuvSink->AddPin(L"In", PINDIR_INPUT)->Accept(MEDIATYPE_Video, MEDIASUBTYPE_YUY2);
    Add(pCamera, kDeviceFilterName);
    Add(pYuvSink, kSinkFilterName);
    EXPECT_HR(VFW_E_CANNOT_CONNECT,
              m_pBuilder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video,
                                       static_cast<IBaseFilter*>(pCamera), nullptr, pYuvSink));
    EXPECT_FALSE(pCamera->Pin(1)->Connected());

    // A renderer outside the graph cannot be connected at all.
    TestFilter* pOutside = NewSink("outside");
    EXPECT_HR(VFW_E_NOT_IN_GRAPH,
              m_pBuilder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video,
                                       static_cast<IBaseFilter*>(pCamera), nullptr, pOutside));
}

TEST_F(BuilderTest, ASourcePinAndAnIntermediateFilter)
{
    TestFilter* pSource = NewSource("source");
    TestFilter* pMiddle = NewFilter("middle");
    pMiddle->AddPin(L"In", PINDIR_INPUT)->Accept(MEDIATYPE_Video, GUID_NULL);
    OfferVideo(pMiddle->AddPin(L"Out", PINDIR_OUTPUT), MEDIASUBTYPE_RGB24, 640, 480);
    TestFilter* pSink = NewSink("sink");
    Add(pSource, L"Source");
    Add(pMiddle, L"Middle");
    Add(pSink, L"Sink");

    EXPECT_HR(S_OK, m_pBuilder->RenderStream(nullptr, nullptr, static_cast<IPin*>(pSource->Pin(0)),
                                             pMiddle, pSink));
    EXPECT_EQ(std::wstring(L"In"), PeerName(pSource->Pin(0)));
    EXPECT_EQ(std::wstring(L"Out"), PeerName(pSink->Pin(0)));
    EXPECT_EQ(640, VideoWidth(pSink->Pin(0)->ConnectionType()));

    // Without a renderer the platform has nothing to render with.
    TestFilter* pOther = NewSource("other");
    Add(pOther, L"Other");
    EXPECT_HR(VFW_E_CANNOT_RENDER,
              m_pBuilder->RenderStream(nullptr, nullptr, static_cast<IBaseFilter*>(pOther),
                                       nullptr, nullptr));
    EXPECT_HR(E_POINTER, m_pBuilder->RenderStream(nullptr, nullptr, nullptr, nullptr, pSink));
}

// --- the smart tee -----------------------------------------------------------------------

class SmartTeeTest : public BuilderTest {
protected:
    void SetUp() override
    {
        BuilderTest::SetUp();
        ChooseTee();
        m_pCamera = NewCamera("camera", true);
        m_pSink = NewSink("sink");
        Add(m_pCamera, kDeviceFilterName);
        Add(m_pSink, kSinkFilterName);
        ASSERT_HR(VFW_S_NOPREVIEWPIN,
                  m_pBuilder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video,
                                           static_cast<IBaseFilter*>(m_pCamera), nullptr, m_pSink));
    }

    // Sends `nCount` samples on a thread of their own, as a capture
    // filter's streaming thread would, and joins it within a bound.
    void Send(int nCount, const AM_MEDIA_TYPE* pFirstAttach)
    {
        auto sender = std::async(std::launch::async, [&] {
            for (int n = 0; n < nCount; ++n) {
                REFERENCE_TIME tStart = n * 333333;
                REFERENCE_TIME tStop = tStart + 333333;
                HRESULT hr = m_pCamera->Pin(0)->Deliver(&tStart, &tStop,
                                                        n == 0 ? pFirstAttach : nullptr,
                                                        static_cast<BYTE>(n + 1));
                if (FAILED(hr)) {
                    return hr;
                }
            }
            return S_OK;
        });
        // Each delivery returns once the tee has passed the sample on.
        ASSERT_EQ(std::future_status::ready, sender.wait_for(seconds(5)));
        EXPECT_HR(S_OK, sender.get());
    }

    // Sets up the platform for the tee that the builder creates.
    virtual void ChooseTee() {}

    TestFilter* m_pCamera = nullptr;
    TestFilter* m_pSink = nullptr;
};

TEST_F(SmartTeeTest, APreviewWithoutAPreviewPinGoesThroughATee)
{
    EXPECT_EQ(1, SimLiveObjects("SmartTee"));
    IBaseFilter* pTee = nullptr;
    ASSERT_HR(S_OK, m_pGraph->FindFilterByName(L"Smart Tee", &pTee));
    CLSID clsid = GUID_NULL;
    EXPECT_HR(S_OK, pTee->GetClassID(&clsid));
    EXPECT_TRUE(clsid == CLSID_SmartTee);
    pTee->Release();

    // The capture pin meets the tee with its own first type; the tee's
    // preview output feeds the renderer with the same.
    EXPECT_EQ(std::wstring(L"Input"), PeerName(m_pCamera->Pin(0)));
    EXPECT_EQ(320, VideoWidth(m_pCamera->Pin(0)->ConnectionType()));
    EXPECT_EQ(std::wstring(L"Preview"), PeerName(m_pSink->Pin(0)));
    EXPECT_EQ(320, VideoWidth(m_pSink->Pin(0)->ConnectionType()));

    // The capture stream goes on from the tee's capture output.
    TestFilter* pRecorder = NewSink("recorder");
    Add(pRecorder, L"Recorder");
    EXPECT_HR(S_OK, m_pBuilder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video,
                                             static_cast<IBaseFilter*>(m_pCamera), nullptr,
                                             pRecorder));
    EXPECT_EQ(std::wstring(L"Capture"), PeerName(pRecorder->Pin(0)));
    EXPECT_EQ(1, SimLiveObjects("SmartTee"));
}

TEST_F(SmartTeeTest, PreviewSamplesCarryNoTimeStampsButCaptureSamplesDo)
{
    TestFilter* pRecorder = NewSink("recorder");
    Add(pRecorder, L"Recorder");
    ASSERT_HR(S_OK, m_pBuilder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video,
                                             static_cast<IBaseFilter*>(m_pCamera), nullptr,
                                             pRecorder));
    ASSERT_HR(S_OK, m_pControl->Run());
    AM_MEDIA_TYPE changed = MakeVideoType(MEDIASUBTYPE_RGB24, 320, 240, 24);
    Send(3, &changed);
    FreeTestMediaType(&changed);
    ASSERT_TRUE(m_pSink->Pin(0)->WaitForSamples(3));
    ASSERT_TRUE(pRecorder->Pin(0)->WaitForSamples(3));
    ASSERT_HR(S_OK, m_pControl->Stop());

    std::vector<ReceivedSample> preview = m_pSink->Pin(0)->Samples();
    std::vector<ReceivedSample> capture = pRecorder->Pin(0)->Samples();
    ASSERT_EQ(3u, preview.size());
    ASSERT_EQ(3u, capture.size());
    for (size_t n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        EXPECT_HR(VFW_E_SAMPLE_TIME_NOT_SET, preview[n].hrTime);
        EXPECT_HR(S_OK, capture[n].hrTime);
        EXPECT_EQ(REFERENCE_TIME(n * 333333), capture[n].tStart);
        EXPECT_EQ(static_cast<BYTE>(n + 1), preview[n].bFirst);
        EXPECT_EQ(static_cast<BYTE>(n + 1), capture[n].bFirst);
        EXPECT_EQ(230400, preview[n].lLength);
        EXPECT_EQ(n == 0, preview[n].bTypeAttached);
        EXPECT_EQ(n == 0, capture[n].bTypeAttached);
    }
    EXPECT_EQ(320, preview[0].lTypeWidth);
}

TEST_F(SmartTeeTest, StreamCallsReachBothOutputs)
{
    TestFilter* pRecorder = NewSink("recorder");
    Add(pRecorder, L"Recorder");
    ASSERT_HR(S_OK, m_pBuilder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video,
                                             static_cast<IBaseFilter*>(m_pCamera), nullptr,
                                             pRecorder));
    IPin* pInput = m_pCamera->Pin(0)->Peer();
    EXPECT_HR(VFW_E_WRONG_STATE, pInput->EndOfStream());
    ASSERT_HR(S_OK, m_pControl->Run());
    EXPECT_HR(S_OK, pInput->EndOfStream());
    EXPECT_EQ(1, m_pSink->Pin(0)->EndOfStreams());
    EXPECT_EQ(1, pRecorder->Pin(0)->EndOfStreams());
    ASSERT_HR(S_OK, m_pControl->Stop());
}

// A format change while running arrives with a sample; a frame larger than
// the buffers of the preview's connection cannot be copied and is lost.
TEST_F(SmartTeeTest, AFrameLargerThanThePreviewsBuffersIsLost)
{
    ASSERT_HR(S_OK, m_pControl->Run());
    // The camera's buffers are the tee input's allocator's; make room as a
    // camera does for its new format.
    IMemAllocator* pAllocator = nullptr;
    IMemInputPin* pInput = nullptr;
    ASSERT_HR(S_OK, m_pCamera->Pin(0)->Peer()->QueryInterface(IID_IMemInputPin,
                                                                 reinterpret_cast<void**>(&pInput)));
    ASSERT_HR(S_OK, pInput->GetAllocator(&pAllocator));
    pInput->Release();
    ASSERT_HR(S_OK, m_pControl->Stop());
    ALLOCATOR_PROPERTIES request = {2, 640 * 480 * 3, 1, 0};
    ALLOCATOR_PROPERTIES actual;
    ASSERT_HR(S_OK, pAllocator->SetProperties(&request, &actual));
    pAllocator->Release();
    ASSERT_HR(S_OK, m_pControl->Run());

    AM_MEDIA_TYPE larger = MakeVideoType(MEDIASUBTYPE_RGB24, 640, 480, 24);
    Send(2, &larger);
    FreeTestMediaType(&larger);
    ASSERT_HR(S_OK, m_pControl->Stop());
    EXPECT_EQ(0u, m_pSink->Pin(0)->Samples().size()); // every delivery has returned
}

// A camera that changed its format while stopped reconnects its pin; the
// tee's outputs stay on the old type, and the preview's allocator is no
// longer committed, so nothing reaches the renderer until the renderer's
// own connection is made again (measured under Wine 8.0).
TEST_F(SmartTeeTest, AReconnectedInputLeavesThePreviewOnItsOldConnection)
{
    // Reconnections made before the call returns, as Wine makes them
    // (measured under Wine 8.0); the platform's documentation leaves them
    // to a thread of the graph's.
    SimSetReconnectMode(SIM_RECONNECT_ON_CALLER);
    m_pCamera->Pin(0)->ClearOffers();
    OfferVideo(m_pCamera->Pin(0), MEDIASUBTYPE_RGB24, 640, 480);
    EXPECT_HR(S_OK, m_pGraph->Reconnect(m_pCamera->Pin(0)));
    EXPECT_EQ(640, VideoWidth(m_pCamera->Pin(0)->ConnectionType()));
    EXPECT_EQ(std::wstring(L"Preview"), PeerName(m_pSink->Pin(0)));
    EXPECT_EQ(320, VideoWidth(m_pSink->Pin(0)->ConnectionType()));

    ASSERT_HR(S_OK, m_pControl->Run());
    Send(2, nullptr);
    ASSERT_HR(S_OK, m_pControl->Stop());
    EXPECT_EQ(0u, m_pSink->Pin(0)->Samples().size());

    EXPECT_HR(S_OK, m_pGraph->Reconnect(m_pSink->Pin(0)));
    EXPECT_EQ(640, VideoWidth(m_pSink->Pin(0)->ConnectionType()));
    ASSERT_HR(S_OK, m_pControl->Run());
    Send(2, nullptr);
    ASSERT_TRUE(m_pSink->Pin(0)->WaitForSamples(2));
    ASSERT_HR(S_OK, m_pControl->Stop());
}

TEST_F(SmartTeeTest, TheInputTakesAnyType)
{
    IPin* pInput = m_pCamera->Pin(0)->Peer();
    ASSERT_NE(nullptr, pInput);
    AM_MEDIA_TYPE larger = MakeVideoType(MEDIASUBTYPE_RGB24, 640, 480, 24);
    AM_MEDIA_TYPE yuy2 = MakeVideoType(MEDIASUBTYPE_YUY2, 320, 240, 16);
    AM_MEDIA_TYPE audio = MakeBareType(MEDIATYPE_Audio, GUID_NULL);
    for (const AM_MEDIA_TYPE* pmt : {&larger, &yuy2, &audio}) {
        EXPECT_HR(S_OK, pInput->QueryAccept(pmt));
    }
    FreeTestMediaType(&larger);
    FreeTestMediaType(&yuy2);
    FreeTestMediaType(&audio);
}

// A preview renderer that keeps its buffers: the tee loses the frames it
// cannot copy, or, as Wine's tee does, holds the stream up until a buffer
// comes back.
class SmartTeePreviewTest : public SmartTeeTest, public ::testing::WithParamInterface<int> {
protected:
    void ChooseTee() override { SimSetSmartTeePreview(GetParam()); }
};

TEST_P(SmartTeePreviewTest, ABusyPreviewDropsOrWaits)
{
    m_pSink->Pin(0)->HoldSamples();
    ASSERT_HR(S_OK, m_pControl->Run());
    const int nSent = 8; // more than the preview's buffers
    auto sender = std::async(std::launch::async, [&] {
        for (int n = 0; n < nSent; ++n) {
            REFERENCE_TIME tStart = n * 333333;
            REFERENCE_TIME tStop = tStart + 333333;
            m_pCamera->Pin(0)->Deliver(&tStart, &tStop, nullptr, static_cast<BYTE>(n + 1));
        }
    });
    if (GetParam() == SIM_TEE_PREVIEW_WAITS) {
        EXPECT_EQ(std::future_status::timeout, sender.wait_for(milliseconds(200)))
            << "the tee did not wait for the busy preview";
        // Buffers come back one at a time as the renderer lets go of them.
        while (sender.wait_for(milliseconds(1)) != std::future_status::ready) {
            m_pSink->Pin(0)->ReleaseHeld();
            m_pSink->Pin(0)->HoldSamples();
        }
        EXPECT_EQ(size_t(nSent), m_pSink->Pin(0)->Samples().size());
    } else {
        ASSERT_EQ(std::future_status::ready, sender.wait_for(seconds(5)));
        EXPECT_LT(m_pSink->Pin(0)->Samples().size(), size_t(nSent));
        EXPECT_GT(m_pSink->Pin(0)->Samples().size(), 0u);
    }
    m_pSink->Pin(0)->ReleaseHeld();
    ASSERT_HR(S_OK, m_pControl->Stop());
}

INSTANTIATE_TEST_SUITE_P(Behaviours, SmartTeePreviewTest,
                         ::testing::Values(SIM_TEE_PREVIEW_DROPS, SIM_TEE_PREVIEW_WAITS),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIM_TEE_PREVIEW_WAITS ? "Waits"
                                                                                    : "Drops");
                         });

// The tee takes any type, the capture pin's first; a renderer that takes
// nothing the tee's preview then offers ends the build with
// VFW_E_CANNOT_CONNECT (measured under Wine 8.0 with a YUY2 camera), and
// the tee stays as far as the build got.
TEST_F(BuilderTest, ARendererThatRefusesWhatTheTeeCarriesCannotConnect)
{
    TestFilter* pCamera = NewFilter("audio camera");
    TestPin* pCapture = pCamera->AddPin(L"Capture", PINDIR_OUTPUT);
    pCapture->SetCategory(PIN_CATEGORY_CAPTURE);
    AM_MEDIA_TYPE audio = MakeBareType(MEDIATYPE_Audio, GUID_NULL);
    pCapture->Offer(audio);
    FreeTestMediaType(&audio);
    TestFilter* pSink = NewFilter("video sink");
    pSink->AddPin(L"In", PINDIR_INPUT)->Accept(MEDIATYPE_Video, GUID_NULL);
    Add(pCamera, L"Audio Capture");
    Add(pSink, L"Sink");
    EXPECT_HR(VFW_E_CANNOT_CONNECT,
              m_pBuilder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Audio,
                                       static_cast<IBaseFilter*>(pCamera), nullptr, pSink));
    EXPECT_EQ(std::wstring(L"Input"), PeerName(pCapture));
    EXPECT_FALSE(pSink->Pin(0)->Connected());
}

// The builder connects the tee's preview to the renderer through the
// graph's intelligent connect: with the Windows profile's converter a YUY2
// camera reaches an RGB24 renderer; without (Wine 8.0, measured) the build
// ends in VFW_E_CANNOT_CONNECT.
TEST_F(BuilderTest, APreviewReachesAnRgbRendererThroughThePlatformsConverter)
{
    for (int profile : {SIM_CONVERTERS_WINDOWS, SIM_CONVERTERS_NONE}) {
        SCOPED_TRACE(profile);
        SimSetConverterProfile(profile);
        TestFilter* pCamera = NewFilter("yuv camera");
        TestPin* pCapture = pCamera->AddPin(L"Capture", PINDIR_OUTPUT);
        pCapture->SetCategory(PIN_CATEGORY_CAPTURE);
        AM_MEDIA_TYPE yuy2 = MakeYuvType(MEDIASUBTYPE_YUY2, 640, 480);
        pCapture->Offer(yuy2);
        FreeTestMediaType(&yuy2);
        TestFilter* pSink = NewSink("sink");
        Add(pCamera, kDeviceFilterName);
        Add(pSink, kSinkFilterName);
        const HRESULT hr =
            m_pBuilder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video,
                                     static_cast<IBaseFilter*>(pCamera), nullptr, pSink);
        EXPECT_EQ(std::wstring(L"Input"), PeerName(pCapture));
        if (profile == SIM_CONVERTERS_WINDOWS) {
            EXPECT_HR(VFW_S_NOPREVIEWPIN, hr);
            EXPECT_EQ(1, SimLiveObjects("YuvToRgbConverter"));
            EXPECT_EQ(640, VideoWidth(pSink->Pin(0)->ConnectionType()));
            EXPECT_TRUE(pSink->Pin(0)->ConnectionType().subtype == MEDIASUBTYPE_RGB24);
            IBaseFilter* pConverter = nullptr;
            ASSERT_HR(S_OK, m_pGraph->FindFilterByName(L"YUV to RGB Converter", &pConverter));
            pConverter->Release();
        } else {
            EXPECT_HR(VFW_E_CANNOT_CONNECT, hr);
            EXPECT_EQ(0, SimLiveObjects("YuvToRgbConverter"));
            EXPECT_FALSE(pSink->Pin(0)->Connected());
        }
        // Taken apart for the next profile: the camera, the sink and what
        // the builder added.
        ASSERT_HR(S_OK, m_pGraph->RemoveFilter(pCamera));
        ASSERT_HR(S_OK, m_pGraph->RemoveFilter(pSink));
        for (const wchar_t* pName : {L"Smart Tee", L"YUV to RGB Converter"}) {
            IBaseFilter* pFilter = nullptr;
            if (SUCCEEDED(m_pGraph->FindFilterByName(pName, &pFilter))) {
                EXPECT_HR(S_OK, m_pGraph->RemoveFilter(pFilter));
                pFilter->Release();
            }
        }
        EXPECT_EQ(0, SimLiveObjects("YuvToRgbConverter"));
    }
}

// --- FindInterface and FindPin ---------------------------------------------------------------

struct FindCase {
    const char* name;
    LONG lFilterMarker;
    LONG lCapturePinMarker;
    LONG lPreviewPinMarker;
    LONG lDownstreamPinMarker;
    LONG lDownstreamFilterMarker;
    LONG lExpected; // 0: E_NOINTERFACE
};

class FindInterfaceTest : public BuilderTest, public ::testing::WithParamInterface<FindCase> {};

// The filter itself, then its output pins of the category, then along the
// stream from them.
TEST_P(FindInterfaceTest, SearchesTheFilterThenItsPinsThenDownstream)
{
    const FindCase& c = GetParam();
    TestFilter* pCamera = NewCamera("camera", false);
    TestFilter* pRecorder = NewSink("recorder");
    Add(pCamera, kDeviceFilterName);
    Add(pRecorder, L"Recorder");
    ASSERT_HR(S_OK, m_pBuilder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video,
                                             static_cast<IBaseFilter*>(pCamera), nullptr,
                                             pRecorder));
    pCamera->SetMarker(c.lFilterMarker);
    pCamera->Pin(0)->SetMarker(c.lCapturePinMarker);
    pCamera->Pin(1)->SetMarker(c.lPreviewPinMarker);
    pRecorder->Pin(0)->SetMarker(c.lDownstreamPinMarker);
    pRecorder->SetMarker(c.lDownstreamFilterMarker);

    void* pv = reinterpret_cast<void*>(1);
    HRESULT hr = m_pBuilder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, pCamera,
                                           IID_ITestMarker, &pv);
    if (c.lExpected) {
        EXPECT_HR(S_OK, hr);
        EXPECT_EQ(c.lExpected, TakeMarkerTag(pv));
    } else {
        EXPECT_HR(E_NOINTERFACE, hr);
        EXPECT_EQ(nullptr, pv);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Holders, FindInterfaceTest,
    ::testing::Values(FindCase{"FilterFirst", 1, 2, 3, 4, 5, 1},
                      FindCase{"CapturePinNext", 0, 2, 3, 4, 5, 2},
                      FindCase{"DownstreamPinThen", 0, 0, 3, 4, 5, 4},
                      FindCase{"DownstreamFilterLast", 0, 0, 3, 0, 5, 5},
                      FindCase{"NotOnAPinOfAnotherCategory", 0, 0, 3, 0, 0, 0}),
    [](const ::testing::TestParamInfo<FindCase>& info) { return std::string(info.param.name); });

TEST_F(BuilderTest, FindInterfaceChecksItsArgumentsAndTheType)
{
    TestFilter* pCamera = NewCamera("camera", false);
    Add(pCamera, kDeviceFilterName);
    pCamera->Pin(0)->SetMarker(7);
    void* pv = nullptr;
    EXPECT_HR(E_POINTER, m_pBuilder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video,
                                                   pCamera, IID_ITestMarker, nullptr));
    EXPECT_HR(E_POINTER, m_pBuilder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video,
                                                   nullptr, IID_ITestMarker, &pv));
    // The capture pin carries video, not an interleaved stream.
    EXPECT_HR(E_NOINTERFACE, m_pBuilder->FindInterface(&PIN_CATEGORY_CAPTURE,
                                                       &MEDIATYPE_Interleaved, pCamera,
                                                       IID_ITestMarker, &pv));
    EXPECT_EQ(nullptr, pv);
    ASSERT_HR(S_OK, m_pBuilder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, pCamera,
                                              IID_ITestMarker, &pv));
    EXPECT_EQ(7, TakeMarkerTag(pv));

    SimInjectFailure("ICaptureGraphBuilder2::FindInterface", E_FAIL, 0, 1);
    pv = reinterpret_cast<void*>(1);
    EXPECT_HR(E_FAIL, m_pBuilder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, pCamera,
                                                IID_ITestMarker, &pv));
    EXPECT_EQ(nullptr, pv);
}

TEST_F(BuilderTest, FindPinByDirectionCategoryTypeAndConnection)
{
    TestFilter* pCamera = NewCamera("camera", false);
    TestFilter* pSink = NewSink("sink");
    Add(pCamera, kDeviceFilterName);
    Add(pSink, L"Sink");
    IUnknown* pSource = static_cast<IBaseFilter*>(pCamera);
    IPin* pPin = nullptr;

    ASSERT_HR(S_OK, m_pBuilder->FindPin(pSource, PINDIR_OUTPUT, &PIN_CATEGORY_PREVIEW,
                                        &MEDIATYPE_Video, FALSE, 0, &pPin));
    EXPECT_EQ(static_cast<IPin*>(pCamera->Pin(1)), pPin);
    pPin->Release();
    ASSERT_HR(S_OK, m_pBuilder->FindPin(pSource, PINDIR_OUTPUT, nullptr, nullptr, FALSE, 1, &pPin));
    EXPECT_EQ(static_cast<IPin*>(pCamera->Pin(1)), pPin);
    pPin->Release();
    EXPECT_HR(E_FAIL, m_pBuilder->FindPin(pSource, PINDIR_OUTPUT, nullptr, nullptr, FALSE, 2, &pPin));
    EXPECT_EQ(nullptr, pPin);
    EXPECT_HR(E_FAIL, m_pBuilder->FindPin(pSource, PINDIR_INPUT, nullptr, nullptr, FALSE, 0, &pPin));

    ASSERT_HR(S_OK, m_pGraph->Connect(pCamera->Pin(0), pSink->Pin(0)));
    ASSERT_HR(S_OK, m_pBuilder->FindPin(pSource, PINDIR_OUTPUT, nullptr, nullptr, TRUE, 0, &pPin));
    EXPECT_EQ(static_cast<IPin*>(pCamera->Pin(1)), pPin);
    pPin->Release();

    // A pin as the source is itself the one pin.
    IUnknown* pPinSource = static_cast<IPin*>(pCamera->Pin(1));
    ASSERT_HR(S_OK, m_pBuilder->FindPin(pPinSource, PINDIR_OUTPUT, &PIN_CATEGORY_PREVIEW, nullptr,
                                        TRUE, 0, &pPin));
    EXPECT_EQ(static_cast<IPin*>(pCamera->Pin(1)), pPin);
    pPin->Release();
    EXPECT_HR(E_FAIL, m_pBuilder->FindPin(pPinSource, PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE,
                                          nullptr, FALSE, 0, &pPin));
    EXPECT_HR(E_POINTER, m_pBuilder->FindPin(pSource, PINDIR_OUTPUT, nullptr, nullptr, FALSE, 0,
                                             nullptr));
}

TEST_F(BuilderTest, FileCaptureIsNotOffered)
{
    IBaseFilter* pMux = reinterpret_cast<IBaseFilter*>(1);
    EXPECT_HR(E_NOTIMPL, m_pBuilder->SetOutputFileName(&MEDIATYPE_Video, L"out.avi", &pMux, nullptr));
    EXPECT_EQ(nullptr, pMux);
    EXPECT_HR(E_NOTIMPL, m_pBuilder->ControlStream(&PIN_CATEGORY_CAPTURE, nullptr, nullptr, nullptr,
                                                   nullptr, 0, 0));
    EXPECT_HR(E_NOTIMPL, m_pBuilder->AllocCapFile(L"out.avi", 0));
}

} // namespace
