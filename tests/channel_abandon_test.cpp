// CaptureChannel::Abandon, the unload inside a loader lock: the graph is
// stopped and emptied of the sink and the device filter, everything else
// is released, and the graph manager alone is left with one reference that
// nobody releases. Each case holds a reference of its own on the graph to
// look inside it afterwards, and finally drops the abandoned one too, as
// the end of the process would, so that the counters can show the rest.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "DeviceMoniker.h"
#include "FrameRecorder.h"
#include "HResultCheck.h"
#include "PlatformFixture.h"
#include "channel/CaptureChannel.h"
#include "simctl.h"

namespace {

const std::chrono::milliseconds kQuietWindow(400);

// Filters in `pGraph` other than the ones the platform's builder put there
// (a Smart Tee behind a device without a preview pin).
LONG FiltersIn(IFilterGraph* pGraph)
{
    IEnumFilters* pFilters = nullptr;
    EXPECT_HR(S_OK, pGraph->EnumFilters(&pFilters));
    if (!pFilters) {
        return -1;
    }
    LONG count = 0;
    IBaseFilter* pFilter = nullptr;
    while (pFilters->Next(1, &pFilter, nullptr) == S_OK) {
        CLSID clsid = GUID_NULL;
        if (FAILED(pFilter->GetClassID(&clsid)) || clsid != CLSID_SmartTee) {
            count++;
        }
        pFilter->Release();
    }
    pFilters->Release();
    return count;
}

enum class ChannelState { Running, NeverRun, Stopped, NotRendered, NoDevice };

struct AbandonCase {
    const char* name;
    ChannelState state;
};

class AbandonTest : public PlatformFixture, public ::testing::WithParamInterface<AbandonCase> {
protected:
    void SetUp() override
    {
        PlatformFixture::SetUp();
        SimAddDevice(L"Test Camera");
    }

    // A channel in the case's state, as the capture table holds it.
    CaptureChannel* Build(ChannelState state)
    {
        HRESULT hr = S_OK;
        CaptureChannel* pChannel = new CaptureChannel(&hr);
        pChannel->AddRef();
        EXPECT_HR(S_OK, hr);
        if (state == ChannelState::NotRendered) {
            SimInjectFailure("ICaptureGraphBuilder2::RenderStream", E_FAIL, 0, 1);
        }
        IMoniker* pMoniker = state == ChannelState::NoDevice ? nullptr : DeviceMoniker(0);
        pChannel->AttachDevice(pMoniker, &FrameRecorder::Callback, m_recorder.Context(), 1, 5);
        if (pMoniker) {
            pMoniker->Release();
        }
        if (state == ChannelState::Running || state == ChannelState::Stopped) {
            pChannel->RunGraph();
            EXPECT_TRUE(m_recorder.WaitForCalls(2));
        }
        if (state == ChannelState::Stopped) {
            pChannel->StopGraph();
        }
        return pChannel;
    }

    FrameRecorder m_recorder;
};

TEST_P(AbandonTest, LeavesOnlyAnEmptyGraphManagerBehind)
{
    CaptureChannel* pChannel = Build(GetParam().state);
    FILTER_INFO info{};
    ASSERT_HR(S_OK, pChannel->QueryFilterInfo(&info));
    IFilterGraph* pGraph = info.pGraph;
    ASSERT_NE(nullptr, pGraph) << "the sink is in its graph";

    pChannel->Abandon();
    const int callsAfter = m_recorder.Calls();
    EXPECT_EQ(0, FiltersIn(pGraph)) << "the graph still holds the sink or the device";
    EXPECT_EQ(0, DeviceStats(0).filtersAlive) << "the device was not let go";
    EXPECT_EQ(0, DeviceStats(0).running);
    EXPECT_EQ(0, SimLiveObjects("CaptureGraphBuilder"));
    std::this_thread::sleep_for(kQuietWindow);
    EXPECT_EQ(callsAfter, m_recorder.Calls()) << "a frame after Abandon returned";

    // Nothing is left to take down, and nothing in the graph holds the
    // channel: the table's reference is the last one.
    pChannel->TearDown();
    EXPECT_EQ(0u, pChannel->Release());
    EXPECT_EQ(1, SimLiveObjects("FilterGraph"));

    // The abandoned reference is still there; the process's end drops it.
    EXPECT_EQ(1u, pGraph->Release());
    EXPECT_EQ(0u, pGraph->Release());
}

INSTANTIATE_TEST_SUITE_P(
    States, AbandonTest,
    ::testing::Values(AbandonCase{"Running", ChannelState::Running},
                      AbandonCase{"NeverRun", ChannelState::NeverRun},
                      AbandonCase{"Stopped", ChannelState::Stopped},
                      // The device filter is in the graph, not in the channel.
                      AbandonCase{"NotRendered", ChannelState::NotRendered},
                      AbandonCase{"NoDevice", ChannelState::NoDevice}),
    [](const ::testing::TestParamInfo<AbandonCase>& info) { return info.param.name; });

} // namespace
