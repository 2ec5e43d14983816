// The capture graph builder on simulated cameras bound through the system
// device enumerator, as the library binds them: which pin feeds the
// renderer for each pin layout, the tee's untimed preview of a streaming
// camera, the stream configuration FindInterface finds, and format changes
// reaching the renderer through the tee, stopped and running.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DeviceMoniker.h"
#include "GraphFixture.h"
#include "channel/FilterNames.h"

namespace {

const LONG kSmallFrame = 320 * 240 * 3;
const LONG kLargeFrame = 640 * 480 * 3;

class DeviceBuilderTest : public GraphFixture {
protected:
    // The graph and the camera's device come first; a test picks the
    // device's pin layout before it binds.
    void SetUp() override
    {
        GraphFixture::SetUp();
        m_nDevice = SimAddDevice(L"Test Camera");
        ASSERT_HR(S_OK, CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_ICaptureGraphBuilder2,
                                         reinterpret_cast<void**>(&m_pBuilder)));
        ASSERT_HR(S_OK, m_pBuilder->SetFiltergraph(m_pGraph));
        m_pSink = NewSink("sink");
        Add(m_pSink, kSinkFilterName);
    }

    void TearDown() override
    {
        if (m_pConfig) {
            m_pConfig->Release();
            m_pConfig = nullptr;
        }
        if (m_pCamera) {
            m_pCamera->Release();
            m_pCamera = nullptr;
        }
        if (m_pBuilder) {
            EXPECT_EQ(0u, m_pBuilder->Release());
            m_pBuilder = nullptr;
        }
        GraphFixture::TearDown();
        SimDeviceStats stats{};
        SimDeviceGetStats(m_nDevice, &stats);
        EXPECT_EQ(0, stats.filtersAlive);
    }

    void BindCamera(int nLayout)
    {
        SimDeviceSetPinLayout(m_nDevice, nLayout);
        IMoniker* pMoniker = DeviceMoniker(m_nDevice);
        ASSERT_NE(nullptr, pMoniker);
        HRESULT hr = pMoniker->BindToObject(nullptr, nullptr, IID_IBaseFilter,
                                            reinterpret_cast<void**>(&m_pCamera));
        pMoniker->Release();
        ASSERT_HR(S_OK, hr);
        ASSERT_HR(S_OK, m_pGraph->AddFilter(m_pCamera, kDeviceFilterName));
    }

    HRESULT RenderPreview()
    {
        return m_pBuilder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, m_pCamera, nullptr,
                                        m_pSink);
    }

    void FindStreamConfig()
    {
        ASSERT_HR(S_OK, m_pBuilder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video,
                                                  m_pCamera, IID_IAMStreamConfig,
                                                  reinterpret_cast<void**>(&m_pConfig)));
    }

    // The camera's offered type at `nIndex`, set as its format.
    HRESULT SetCapability(int nIndex)
    {
        AM_MEDIA_TYPE* pmt = nullptr;
        VIDEO_STREAM_CONFIG_CAPS caps;
        HRESULT hr = m_pConfig->GetStreamCaps(nIndex, &pmt, reinterpret_cast<BYTE*>(&caps));
        if (FAILED(hr)) {
            return hr;
        }
        hr = m_pConfig->SetFormat(pmt);
        DeleteTestMediaType(pmt);
        return hr;
    }

    // The name and category of the pin feeding the sink.
    std::wstring FeedingPinName()
    {
        IPin* pPeer = m_pSink->Pin(0)->Peer();
        if (!pPeer) {
            return std::wstring();
        }
        PIN_INFO info;
        if (FAILED(pPeer->QueryPinInfo(&info))) {
            return std::wstring();
        }
        info.pFilter->Release();
        return info.achName;
    }

    int m_nDevice = 0;
    ICaptureGraphBuilder2* m_pBuilder = nullptr;
    IBaseFilter* m_pCamera = nullptr;
    IAMStreamConfig* m_pConfig = nullptr;
    TestFilter* m_pSink = nullptr;
};

TEST_F(DeviceBuilderTest, ACameraWithAPreviewPinFeedsTheRendererDirectly)
{
    BindCamera(SIM_PINS_CAPTURE_PREVIEW);
    EXPECT_HR(S_OK, RenderPreview());
    EXPECT_EQ(std::wstring(L"Preview"), FeedingPinName());
    EXPECT_EQ(0, SimLiveObjects("SmartTee"));
    EXPECT_EQ(kSmallFrame, LONG(m_pSink->Pin(0)->ConnectionType().lSampleSize));

    ASSERT_HR(S_OK, m_pControl->Run());
    EXPECT_TRUE(m_pSink->Pin(0)->WaitForSamples(2));
    ASSERT_HR(S_OK, m_pControl->Stop());
}

struct TeeLayoutCase {
    const char* name;
    int nLayout;
};

class DeviceTeeTest : public DeviceBuilderTest,
                      public ::testing::WithParamInterface<TeeLayoutCase> {};

// A camera whose only video pin is its capture pin previews through a tee,
// whose preview samples carry no time stamps.
TEST_P(DeviceTeeTest, TheCapturePinPreviewsThroughATee)
{
    BindCamera(GetParam().nLayout);
    EXPECT_HR(VFW_S_NOPREVIEWPIN, RenderPreview());
    EXPECT_EQ(std::wstring(L"Preview"), FeedingPinName());
    EXPECT_EQ(1, SimLiveObjects("SmartTee"));

    ASSERT_HR(S_OK, m_pControl->Run());
    ASSERT_TRUE(m_pSink->Pin(0)->WaitForSamples(3));
    ASSERT_HR(S_OK, m_pControl->Stop());
    for (const ReceivedSample& sample : m_pSink->Pin(0)->Samples()) {
        EXPECT_HR(VFW_E_SAMPLE_TIME_NOT_SET, sample.hrTime);
        EXPECT_EQ(kSmallFrame, sample.lLength);
    }
    SimDeviceStats stats{};
    SimDeviceGetStats(m_nDevice, &stats);
    EXPECT_GE(stats.framesDelivered, 3);
    EXPECT_EQ(0, stats.running);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, DeviceTeeTest,
    ::testing::Values(TeeLayoutCase{"CaptureOnly", SIM_PINS_CAPTURE_ONLY},
                      TeeLayoutCase{"StillPinFirst", SIM_PINS_FORMATS_ON_SECOND}),
    [](const ::testing::TestParamInfo<TeeLayoutCase>& info) {
        return std::string(info.param.name);
    });

TEST_F(DeviceBuilderTest, ACameraWithoutPinsCannotBeRendered)
{
    BindCamera(SIM_PINS_NONE);
    EXPECT_HR(E_INVALIDARG, RenderPreview());
    EXPECT_FALSE(m_pSink->Pin(0)->Connected());
    void* pv = reinterpret_cast<void*>(1);
    EXPECT_HR(E_NOINTERFACE, m_pBuilder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video,
                                                       m_pCamera, IID_IAMStreamConfig, &pv));
    EXPECT_EQ(nullptr, pv);
}

// A camera held by another program, or refused by the privacy setting:
// its graph cannot start it, or cannot connect it, with the device's code
// where the device gives it; a run after the device is free again starts.
TEST_F(DeviceBuilderTest, ACameraInUseFailsItsStartOrItsConnection)
{
    BindCamera(SIM_PINS_CAPTURE_PREVIEW);
    SimDeviceFail(m_nDevice, "Start", E_ACCESSDENIED);
    ASSERT_HR(S_OK, RenderPreview());
    EXPECT_HR(E_ACCESSDENIED, m_pControl->Run());
    EXPECT_HR(S_OK, m_pControl->Stop());
    SimDeviceFail(m_nDevice, "Start", S_OK);
    ASSERT_HR(S_OK, m_pControl->Run());
    EXPECT_TRUE(m_pSink->Pin(0)->WaitForSamples(1));
    ASSERT_HR(S_OK, m_pControl->Stop());

    IPin* pPreview = m_pSink->Pin(0)->Peer();
    ASSERT_NE(nullptr, pPreview);
    ASSERT_HR(S_OK, m_pGraph->Disconnect(pPreview));
    ASSERT_HR(S_OK, m_pGraph->Disconnect(m_pSink->Pin(0)));
    SimDeviceFail(m_nDevice, "Connect", E_ACCESSDENIED);
    EXPECT_TRUE(FAILED(RenderPreview()));
    EXPECT_FALSE(m_pSink->Pin(0)->Connected());
    SimDeviceFail(m_nDevice, "Connect", S_OK);
    EXPECT_HR(S_OK, RenderPreview());
}

// The stream configuration is the capture pin's, found for video and not
// for an interleaved stream.
TEST_F(DeviceBuilderTest, FindInterfaceFindsTheCapturePinsStreamConfig)
{
    BindCamera(SIM_PINS_CAPTURE_PREVIEW);
    ASSERT_HR(S_OK, RenderPreview());
    void* pv = reinterpret_cast<void*>(1);
    EXPECT_HR(E_NOINTERFACE, m_pBuilder->FindInterface(&PIN_CATEGORY_CAPTURE,
                                                       &MEDIATYPE_Interleaved, m_pCamera,
                                                       IID_IAMStreamConfig, &pv));
    EXPECT_EQ(nullptr, pv);
    FindStreamConfig();
    IPin* pConfigPin = nullptr;
    ASSERT_HR(S_OK, m_pConfig->QueryInterface(IID_IPin, reinterpret_cast<void**>(&pConfigPin)));
    IPin* pCapturePin = nullptr;
    ASSERT_HR(S_OK, m_pBuilder->FindPin(m_pCamera, PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE,
                                        &MEDIATYPE_Video, FALSE, 0, &pCapturePin));
    EXPECT_EQ(pCapturePin, pConfigPin);
    pCapturePin->Release();
    pConfigPin->Release();
}

// Until the device has handed `nMore` frames more than now to its pin's
// receiver, each delivery returned.
bool WaitForDeviceFrames(int nDevice, LONG nMore)
{
    const LONG nTarget = DeviceStats(nDevice).framesDelivered + nMore;
    for (int nWaited = 0; nWaited < 5000; ++nWaited) {
        if (DeviceStats(nDevice).framesDelivered >= nTarget) {
            return true;
        }
        Sleep(1);
    }
    return false;
}

// The camera reconnects its pin to the tee; the tee's preview stays on the
// old type with an allocator nobody commits, so no frame reaches the
// renderer until the renderer's connection is made again (measured under
// Wine 8.0).
TEST_F(DeviceBuilderTest, AFormatSetWhileStoppedLeavesTheRendererBehindTheTeeOnTheOldType)
{
    // Reconnections made before the call returns, as Wine makes them
    // (measured under Wine 8.0); the platform's documentation leaves them
    // to a thread of the graph's.
    SimSetReconnectMode(SIM_RECONNECT_ON_CALLER);
    BindCamera(SIM_PINS_CAPTURE_ONLY);
    ASSERT_HR(VFW_S_NOPREVIEWPIN, RenderPreview());
    FindStreamConfig();
    ASSERT_HR(S_OK, SetCapability(1)); // RGB24 640x480
    EXPECT_EQ(std::wstring(L"Preview"), FeedingPinName());
    EXPECT_EQ(320, VideoWidth(m_pSink->Pin(0)->ConnectionType()));

    ASSERT_HR(S_OK, m_pControl->Run());
    ASSERT_TRUE(WaitForDeviceFrames(m_nDevice, 3));
    ASSERT_HR(S_OK, m_pControl->Stop());
    EXPECT_EQ(0u, m_pSink->Pin(0)->Samples().size());

    ASSERT_HR(S_OK, m_pGraph->Reconnect(m_pSink->Pin(0)));
    EXPECT_EQ(640, VideoWidth(m_pSink->Pin(0)->ConnectionType()));
    ASSERT_HR(S_OK, m_pControl->Run());
    ASSERT_TRUE(m_pSink->Pin(0)->WaitForSamples(2));
    ASSERT_HR(S_OK, m_pControl->Stop());
    EXPECT_EQ(kLargeFrame, m_pSink->Pin(0)->Samples().back().lLength);

    // The tee takes any type: the renderer's view is not asked for.
    EXPECT_HR(S_OK, SetCapability(2)); // YUY2
    EXPECT_EQ(640, VideoWidth(m_pSink->Pin(0)->ConnectionType()));
}

// A device that takes the change while running attaches it to a sample; the
// tee's preview buffers are those of its connection, too small for the
// larger frames, which are lost.
TEST_F(DeviceBuilderTest, ALargerFormatSetWhileRunningIsLostBehindTheTee)
{
    SimDeviceSetFormatChangeMode(m_nDevice, SIM_FORMAT_DYNAMIC);
    BindCamera(SIM_PINS_CAPTURE_ONLY);
    ASSERT_HR(VFW_S_NOPREVIEWPIN, RenderPreview());
    FindStreamConfig();
    ASSERT_HR(S_OK, m_pControl->Run());
    ASSERT_TRUE(m_pSink->Pin(0)->WaitForSamples(2));
    ASSERT_HR(S_OK, SetCapability(1));
    const size_t nBefore = m_pSink->Pin(0)->Samples().size();
    ASSERT_TRUE(WaitForDeviceFrames(m_nDevice, 3));
    ASSERT_HR(S_OK, m_pControl->Stop());

    std::vector<ReceivedSample> samples = m_pSink->Pin(0)->Samples();
    EXPECT_LE(samples.size(), nBefore + 1); // one may have been on its way
    for (size_t n = 0; n < samples.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(kSmallFrame, samples[n].lLength);
        EXPECT_FALSE(samples[n].bTypeAttached);
        EXPECT_HR(VFW_E_SAMPLE_TIME_NOT_SET, samples[n].hrTime);
    }
}

} // namespace
