// What the sink costs per frame: one sample through the input pin to the
// client's callback, with no clock to wait for, against the callback
// called directly. The difference is the kit's and the sink's work.
#include <benchmark/benchmark.h>

#include <vector>

#include "ConnectedSink.h"
#include "simctl.h"

namespace {

volatile int32_t g_lastSize = 0;

void DSCAPTURE_CALL CountFrame(unsigned char*, int32_t size, int32_t, int32_t, int32_t, int32_t,
                               int32_t)
{
    g_lastSize = size;
}

void CallbackAlone(benchmark::State& state)
{
    std::vector<unsigned char> frame(640 * 480 * 3);
    FrameCallback callback = &CountFrame;
    for (auto _ : state) {
        callback(frame.data(), 640 * 480 * 3, 640, 480, 1, 0, 0);
    }
}
BENCHMARK(CallbackAlone);

void SampleThroughTheSink(benchmark::State& state)
{
    CoInitialize(nullptr);
    {
        ConnectedSink sink(&CountFrame, 640, 480);
        if (!sink.IsConnected()) {
            state.SkipWithError("the sink did not connect");
        }
        IBaseFilter* pFilter = sink.Filter();
        pFilter->SetSyncSource(nullptr);
        pFilter->Pause();
        pFilter->Run(0);

        IMediaSample* pSample = nullptr;
        sink.Upstream()->NewSample(&pSample);
        for (auto _ : state) {
            sink.Upstream()->Deliver(pSample);
        }
        pSample->Release();
    }
    CoUninitialize();
}
BENCHMARK(SampleThroughTheSink);

} // namespace

BENCHMARK_MAIN();
