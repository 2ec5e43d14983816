// A CaptureChannel built directly on simulated devices: its assembly, where
// the format scan reads the device's types, run control, teardown, and
// what every failed step leaves behind.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "DeviceMoniker.h"
#include "FrameRecorder.h"
#include "HResultCheck.h"
#include "PlatformFixture.h"
#include "channel/CaptureChannel.h"
#include "simctl.h"

namespace {

using std::chrono::milliseconds;
// At the default 33.3 ms a frame this is about twelve frame times, long enough for a stream that
// still runs to show itself.
const milliseconds kQuietWindow(400);

class ChannelTest : public PlatformFixture {
protected:
    void SetUp() override
    {
        PlatformFixture::SetUp();
        SimAddDevice(L"Test Camera");
    }

    void TearDown() override
    {
        if (m_pChannel) {
            m_pChannel->TearDown();
            EXPECT_EQ(0u, m_pChannel->Release());
            m_pChannel = nullptr;
        }
        PlatformFixture::TearDown();
    }

    // Builds a channel as the capture table does and hands it device 0.
    HRESULT Build()
    {
        HRESULT hr = S_OK;
        // m_pChannel is set even when construction fails, because the failure comes back through
        // hr and the object still has to be released. The count starts at zero, and the AddRef
        // below makes the single reference that the tests give back.
        m_pChannel = new CaptureChannel(&hr);
        m_pChannel->AddRef();
        return hr;
    }

    void Attach(int device = 0)
    {
        IMoniker* pMoniker = DeviceMoniker(device);
        ASSERT_NE(nullptr, pMoniker);
        // Device numbers start at one here, so device 0 is announced as 1. This and the tag 77
        // come back in each FrameCall, where FramesFlowWhileTheGraphRuns checks them.
        m_pChannel->AttachDevice(pMoniker, &FrameRecorder::Callback, m_recorder.Context(),
                                 device + 1, 77);
        pMoniker->Release();
    }

    CaptureChannel* m_pChannel = nullptr;
    FrameRecorder m_recorder;
};

TEST_F(ChannelTest, FramesFlowWhileTheGraphRuns)
{
    ASSERT_HR(S_OK, Build());
    Attach();
    m_pChannel->RunGraph();
    ASSERT_TRUE(m_recorder.WaitForCalls(3));
    const FrameCall call = m_recorder.Last();
    EXPECT_EQ(320, call.width);
    EXPECT_EQ(240, call.height);
    EXPECT_EQ(230400, call.size);
    EXPECT_EQ(1, call.deviceNumber);
    EXPECT_EQ(77, call.tag);
    EXPECT_EQ(m_recorder.Context(), call.context);

    m_pChannel->StopGraph();
    const int stoppedAt = m_recorder.Calls();
    std::this_thread::sleep_for(kQuietWindow);
    EXPECT_EQ(stoppedAt, m_recorder.Calls());
    EXPECT_EQ(0, DeviceStats(0).running);
}

// Each request reaches the graph, as the platform's record shows.
TEST_F(ChannelTest, RunTwiceAndStopBeforeRun)
{
    ASSERT_HR(S_OK, Build());
    Attach();
    SimClearRecord();
    m_pChannel->StopGraph();
    m_pChannel->RunGraph();
    m_pChannel->RunGraph();
    EXPECT_TRUE(m_recorder.WaitForCalls(2));
    m_pChannel->StopGraph();
    m_pChannel->StopGraph();
    EXPECT_EQ(2, RecordEntries("FilterGraph Run ")) << PlatformRecord();
    EXPECT_EQ(3, RecordEntries("FilterGraph Stop ")) << PlatformRecord();
}

TEST_F(ChannelTest, TearDownTwiceAndTheGraphLetsGoOfEverything)
{
    ASSERT_HR(S_OK, Build());
    Attach();
    m_pChannel->RunGraph();
    ASSERT_TRUE(m_recorder.WaitForCalls(1));
    EXPECT_EQ(1, SimLiveObjects("FilterGraph"));
    EXPECT_EQ(1, DeviceStats(0).filtersAlive);
    m_pChannel->TearDown();
    const int tornDownAt = m_recorder.Calls();
    EXPECT_EQ(0, SimLiveObjects("FilterGraph"));
    EXPECT_EQ(0, SimLiveObjects("CaptureGraphBuilder"));
    EXPECT_EQ(0, DeviceStats(0).filtersAlive);
    m_pChannel->TearDown();
    m_pChannel->RunGraph();
    m_pChannel->StopGraph();
    std::this_thread::sleep_for(kQuietWindow);
    EXPECT_EQ(tornDownAt, m_recorder.Calls());
}

// One call of the platform that fails while the constructor runs. The operation has to be spelled
// as the simulator names it.
struct ConstructionFailure {
    const char* name;
    const char* operation;
    HRESULT hr;
};

class ConstructionFailureTest : public ChannelTest,
                                public ::testing::WithParamInterface<ConstructionFailure> {};

TEST_P(ConstructionFailureTest, TheFailureIsReportedAndTheChannelGoesCleanly)
{
    // The last two arguments let no call pass first and make one call fail.
    SimInjectFailure(GetParam().operation, GetParam().hr, 0, 1);
    EXPECT_EQ(GetParam().hr, Build());
    // Released without TearDown: the destructor alone has to give back what the constructor got,
    // which the baseline comparison confirms.
    EXPECT_EQ(0u, m_pChannel->Release());
    m_pChannel = nullptr;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConstructionFailureTest,
    ::testing::Values(ConstructionFailure{"NoGraph", "CoCreateInstance(FilterGraph)", E_OUTOFMEMORY},
                      ConstructionFailure{"NoMediaControl",
                                          "IGraphBuilder::QueryInterface(IMediaControl)",
                                          E_NOINTERFACE}),
    [](const ::testing::TestParamInfo<ConstructionFailure>& info) { return info.param.name; });

// One step of AttachDevice that fails, and what is alive afterwards. skip is the number of calls
// to the operation that succeed before the failing one.
struct AssemblyFailure {
    const char* name;
    const char* operation;
    int skip;
    bool builderLeft;       // the capture graph builder is still alive
    LONG filtersLeft;       // capture filters of the device alive while the channel is
};

class AssemblyFailureTest : public ChannelTest,
                            public ::testing::WithParamInterface<AssemblyFailure> {};

TEST_P(AssemblyFailureTest, TheChannelStaysAsFarAsItGot)
{
    ASSERT_HR(S_OK, Build());
    SimInjectFailure(GetParam().operation, E_FAIL, GetParam().skip, 1);
    Attach();
    EXPECT_EQ(GetParam().builderLeft ? 1 : 0, SimLiveObjects("CaptureGraphBuilder"));
    EXPECT_EQ(GetParam().filtersLeft, DeviceStats(0).filtersAlive);

    // No device to configure: format requests reach nothing.
    const SimDeviceStats before = DeviceStats(0);
    m_pChannel->SetResolution(24, 640, 480, 0);
    LONG width = 0;
    LONG height = 0;
    m_pChannel->GetRequestedSize(&width, &height);
    EXPECT_EQ(640, width);
    EXPECT_EQ(480, height);
    EXPECT_FALSE(m_pChannel->SetFrameRate(15.0));
    EXPECT_EQ(before.setFormatCalls, DeviceStats(0).setFormatCalls);

    // The graph still runs, with no frames to deliver.
    m_pChannel->RunGraph();
    std::this_thread::sleep_for(kQuietWindow);
    EXPECT_EQ(0, m_recorder.Calls());
    m_pChannel->TearDown();
    EXPECT_EQ(0, DeviceStats(0).filtersAlive);
}

// The rows follow the order of assembly. AddFilter appears twice because the sink is added first
// and the device filter later: skip 0 hits the sink, skip 1 the device. From the third row on the
// builder already exists and stays.
INSTANTIATE_TEST_SUITE_P(
    Table, AssemblyFailureTest,
    ::testing::Values(
        AssemblyFailure{"SinkNotAdded", "IFilterGraph::AddFilter", 0, false, 0},
        AssemblyFailure{"NoBuilder", "CoCreateInstance(CaptureGraphBuilder2)", 0, false, 0},
        AssemblyFailure{"BuilderWithoutGraph", "ICaptureGraphBuilder2::SetFiltergraph", 0, true, 0},
        AssemblyFailure{"NotBound", "IMoniker::BindToObject", 0, true, 0},
        AssemblyFailure{"DeviceNotAdded", "IFilterGraph::AddFilter", 1, true, 0},
        // The device filter stays in the graph, which holds it.
        AssemblyFailure{"NotRendered", "ICaptureGraphBuilder2::RenderStream", 0, true, 1}),
    [](const ::testing::TestParamInfo<AssemblyFailure>& info) { return info.param.name; });

TEST_F(ChannelTest, ANullMonikerAddsTheSinkAndTheBuilderOnly)
{
    ASSERT_HR(S_OK, Build());
    m_pChannel->AttachDevice(nullptr, &FrameRecorder::Callback, m_recorder.Context(), 1, 0);
    EXPECT_EQ(1, SimLiveObjects("CaptureGraphBuilder"));
    EXPECT_EQ(0, DeviceStats(0).filtersAlive);
    EXPECT_FALSE(m_pChannel->SetFrameRate(15.0));
}

struct ScanFailure {
    const char* name;
    const char* operation;
};

class ScanFailureTest : public ChannelTest, public ::testing::WithParamInterface<ScanFailure> {};

// On a device whose capture pin tells no stream capabilities the scan reads
// the first pin's enumerator.
TEST_P(ScanFailureTest, AFailedScanKeepsTheConnectionAndNoFormat)
{
    SimInjectFailure("IAMStreamConfig::GetNumberOfCapabilities", E_NOTIMPL, 0, -1);
    // The builder also asks for pins and types while it connects; the scan's
    // call is the last one an assembly makes. Count them on a first channel.
    ASSERT_HR(S_OK, Build());
    const LONG callsBefore = SimOperationCalls(GetParam().operation);
    Attach();
    const LONG assemblyCalls = SimOperationCalls(GetParam().operation) - callsBefore;
    ASSERT_GE(assemblyCalls, 1);
    m_pChannel->TearDown();
    EXPECT_EQ(0u, m_pChannel->Release());

    ASSERT_HR(S_OK, Build());
    SimInjectFailure(GetParam().operation, E_FAIL, assemblyCalls - 1, 1);
    Attach();
    const SimDeviceStats before = DeviceStats(0);
    m_pChannel->SetResolution(24, 640, 480, 0);
    m_pChannel->SetResolution(24, 320, 240, 0);
    EXPECT_EQ(before.setFormatCalls, DeviceStats(0).setFormatCalls);
    // Still connected: frames flow.
    m_pChannel->RunGraph();
    EXPECT_TRUE(m_recorder.WaitForCalls(1));
}

// Without stream capabilities, or with none that can be read, the first
// pin's enumerator gives the types; capabilities are never asked past
// their count.
struct CapabilitiesCase {
    const char* name;
    const char* operation; // made to fail for good, or null
};

class CapabilitiesTest : public ChannelTest,
                         public ::testing::WithParamInterface<CapabilitiesCase> {};

TEST_P(CapabilitiesTest, BothSizesAreKeptFromWhatTheDeviceTells)
{
    if (GetParam().operation) {
        SimInjectFailure(GetParam().operation, E_NOTIMPL, 0, -1);
    }
    const LONG lPast = SimOperationCalls("IAMStreamConfig::GetStreamCaps past the count");
    ASSERT_HR(S_OK, Build());
    Attach();
    for (LONG width : {640, 320}) {
        SCOPED_TRACE(width);
        EXPECT_TRUE(m_pChannel->SetResolution(24, width, width * 3 / 4, 0));
        EXPECT_EQ(width, DeviceStats(0).currentWidth);
    }
    EXPECT_EQ(lPast, SimOperationCalls("IAMStreamConfig::GetStreamCaps past the count"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, CapabilitiesTest,
    ::testing::Values(CapabilitiesCase{"FromTheCapabilities", nullptr},
                      CapabilitiesCase{"NoCapabilities", "IAMStreamConfig::GetNumberOfCapabilities"},
                      CapabilitiesCase{"NoCapabilityReadable", "IAMStreamConfig::GetStreamCaps"}),
    [](const ::testing::TestParamInfo<CapabilitiesCase>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    Table, ScanFailureTest,
    ::testing::Values(ScanFailure{"NoPinEnumerator", "IBaseFilter::EnumPins"},
                      ScanFailure{"NoTypeEnumerator", "IPin::EnumMediaTypes"}),
    [](const ::testing::TestParamInfo<ScanFailure>& info) { return info.param.name; });

} // namespace
