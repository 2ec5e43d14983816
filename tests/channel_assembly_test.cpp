// A CaptureChannel built directly on simulated devices: its assembly, the
// format scan's choices as the device sees them, run control, teardown, and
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
const milliseconds kQuietWindow(400);

SimFormat Rgb24(LONG width, LONG height, REFERENCE_TIME avgTimePerFrame = 333333)
{
    return SimFormat{MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, width, height, 24, avgTimePerFrame, -1};
}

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
        m_pChannel = new CaptureChannel(&hr);
        m_pChannel->AddRef();
        return hr;
    }

    void Attach(int device = 0)
    {
        IMoniker* pMoniker = DeviceMoniker(device);
        ASSERT_NE(nullptr, pMoniker);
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

struct ConstructionFailure {
    const char* name;
    const char* operation;
    HRESULT hr;
};

class ConstructionFailureTest : public ChannelTest,
                                public ::testing::WithParamInterface<ConstructionFailure> {};

TEST_P(ConstructionFailureTest, TheFailureIsReportedAndTheChannelGoesCleanly)
{
    SimInjectFailure(GetParam().operation, GetParam().hr, 0, 1);
    EXPECT_EQ(GetParam().hr, Build());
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

// What the scan kept, as the device sees it when asked for each size.
struct ScanCase {
    const char* name;
    std::vector<SimFormat> formats;
    int pinLayout;
    bool keeps320;
    bool keeps640;
    REFERENCE_TIME kept320Rate; // the rate of the 320x240 type kept, when kept
};

class FormatScanTest : public ChannelTest, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(FormatScanTest, TheScanKeepsTheLastMatchOfEachSize)
{
    const ScanCase& scan = GetParam();
    SimDeviceSetFormats(0, scan.formats.data(), int(scan.formats.size()));
    SimDeviceSetPinLayout(0, scan.pinLayout);
    ASSERT_HR(S_OK, Build());
    // Every type the scan does not keep is freed: the platform's counters
    // show it when the channel is gone.
    Attach();

    // A kept size is reached (a device already in it is asked nothing); a
    // size not kept asks the device nothing.
    SimDeviceStats before = DeviceStats(0);
    EXPECT_EQ(scan.keeps640, m_pChannel->SetResolution(24, 640, 480, 0));
    SimDeviceStats after = DeviceStats(0);
    if (scan.keeps640) {
        EXPECT_EQ(640, after.currentWidth);
    } else {
        EXPECT_EQ(before.setFormatCalls, after.setFormatCalls);
    }

    before = after;
    EXPECT_EQ(scan.keeps320, m_pChannel->SetResolution(24, 320, 240, 0));
    after = DeviceStats(0);
    if (scan.keeps320) {
        EXPECT_EQ(320, after.currentWidth);
        EXPECT_EQ(scan.kept320Rate, after.currentAvgTimePerFrame);
    } else {
        EXPECT_EQ(before.setFormatCalls, after.setFormatCalls);
    }
}

SimFormat Yuy2(LONG width, LONG height, REFERENCE_TIME avgTimePerFrame = 333333)
{
    return SimFormat{MEDIASUBTYPE_YUY2, FORMAT_VideoInfo, width, height, 16, avgTimePerFrame, -1};
}

SimFormat Nv12(LONG width, LONG height, REFERENCE_TIME avgTimePerFrame)
{
    return SimFormat{MEDIASUBTYPE_NV12, FORMAT_VideoInfo, width, height, 12, avgTimePerFrame, -1};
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

// Motion JPEG headers announce 24 bits, as the image they decode to.
SimFormat Mjpg(LONG width, LONG height, REFERENCE_TIME avgTimePerFrame)
{
    return SimFormat{MEDIASUBTYPE_MJPG, FORMAT_VideoInfo, width, height, 24, avgTimePerFrame, -1};
}

// Rates that tell the kept type apart from its neighbours.
const REFERENCE_TIME kRateA = 400000;
const REFERENCE_TIME kRateB = 500000;
const REFERENCE_TIME kRateC = 666666;

INSTANTIATE_TEST_SUITE_P(
    Cases, FormatScanTest,
    ::testing::Values(
        ScanCase{"BothSizes", {Rgb24(320, 240), Yuy2(320, 240), Rgb24(640, 480)},
                 SIM_PINS_CAPTURE_PREVIEW, true, true, 333333},
        ScanCase{"LastMatchWins", {Rgb24(320, 240, 333333), Rgb24(320, 240, 666666)},
                 SIM_PINS_CAPTURE_PREVIEW, true, false, 666666},
        ScanCase{"TopDownIsNotKept", {Rgb24(320, -240), Rgb24(640, 480)},
                 SIM_PINS_CAPTURE_PREVIEW, false, true, 0},
        // Among 24-bit types only bit count and size decide, not the
        // subtype. (The preview pin keeps its own format, so that the sink
        // stays connected whatever the capture pin takes.)
        ScanCase{"SubtypeIsNotExamined",
                 {Rgb24(640, 480),
                  SimFormat{MEDIASUBTYPE_RGB32, FORMAT_VideoInfo, 320, 240, 24, 400000, -1}},
                 SIM_PINS_CAPTURE_PREVIEW_INDEPENDENT, true, true, 400000},
        // A size offered in no 24-bit type: its first YUY2 or NV12 type,
        // even after a motion JPEG one; otherwise the first motion JPEG.
        ScanCase{"UncompressedWhereNoTwentyFourBitType",
                 {Rgb24(160, 120), Mjpg(320, 240, kRateA), Yuy2(320, 240, kRateB),
                  Nv12(320, 240, kRateC), Yuy2(640, 480)},
                 SIM_PINS_CAPTURE_PREVIEW_INDEPENDENT, true, true, kRateB},
        ScanCase{"Nv12ListedFirst",
                 {Rgb24(160, 120), Nv12(320, 240, kRateC), Yuy2(320, 240, kRateB)},
                 SIM_PINS_CAPTURE_PREVIEW_INDEPENDENT, true, false, kRateC},
        ScanCase{"MotionJpegWhereNothingElse",
                 {Rgb24(160, 120), Mjpg(320, 240, kRateA), Mjpg(320, 240, kRateB),
                  Mjpg(640, 480, kRateA)},
                 SIM_PINS_CAPTURE_PREVIEW_INDEPENDENT, true, true, kRateA},
        // A 24-bit type of the size wins wherever it is listed; a motion
        // JPEG type after it is no 24-bit image, whatever its header says.
        ScanCase{"TwentyFourBitBeforeEveryOther",
                 {Rgb24(160, 120), Yuy2(320, 240, kRateB), Rgb24(320, 240, kRateC),
                  Nv12(320, 240, kRateA), Mjpg(320, 240, kRateA)},
                 SIM_PINS_CAPTURE_PREVIEW_INDEPENDENT, true, false, kRateC},
        // Other uncompressed formats have no converter a webcam relies on.
        ScanCase{"OtherYuvFormatsAreNotKept",
                 {Rgb24(160, 120),
                  SimFormat{FourccSubtype("UYVY"), FORMAT_VideoInfo, 320, 240, 16, kRateA, -1},
                  SimFormat{MEDIASUBTYPE_RGB32, FORMAT_VideoInfo, 640, 480, 32, kRateA, -1}},
                 SIM_PINS_CAPTURE_PREVIEW_INDEPENDENT, false, false, 0},
        ScanCase{"OtherFormatBlocksAreFreedUnread",
                 {Rgb24(640, 480),
                  SimFormat{MEDIASUBTYPE_RGB24, FORMAT_VideoInfo2, 320, 240, 24, 333333, -1},
                  SimFormat{MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, 320, 240, 24, 333333, 40},
                  SimFormat{MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, 320, 240, 24, 333333, 0}},
                 SIM_PINS_CAPTURE_PREVIEW, false, true, 0},
        // The first pin here is a still pin with one YUY2 type of its own:
        // the types come from the capture pin's capabilities wherever the
        // pin is.
        ScanCase{"TheCapturePinsCapabilitiesWhereverItIs", {Rgb24(320, 240), Rgb24(640, 480)},
                 SIM_PINS_FORMATS_ON_SECOND, true, true, 333333}),
    [](const ::testing::TestParamInfo<ScanCase>& info) { return info.param.name; });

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
