// What the sink costs per frame: one sample through the input pin to the
// client's callback, with no clock to wait for, against the callback
// called directly. The difference is the kit's and the sink's work.
#include <benchmark/benchmark.h>

#include <vector>

#include "TestOutputPin.h"
#include "channel/CaptureChannel.h"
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
    HRESULT hr = S_OK;
    CaptureChannel* pChannel = new CaptureChannel(&hr);
    pChannel->AddRef();
    pChannel->AttachDevice(nullptr, &CountFrame, 0, 1, 0);
    IBaseFilter* pFilter = static_cast<IBaseFilter*>(pChannel);
    IPin* pInput = nullptr;
    pFilter->FindPin(L"In", &pInput);

    TestOutputPin* pUpstream = new TestOutputPin();
    std::vector<BYTE> format;
    pUpstream->AddType(MakeVideoType(format, MEDIASUBTYPE_RGB24, 640, 480));
    pUpstream->SetAllocatorProperties(ALLOCATOR_PROPERTIES{2, 640 * 480 * 3, 1, 0});
    if (pUpstream->Connect(pInput, nullptr) != S_OK || pUpstream->Active() != S_OK) {
        state.SkipWithError("the sink did not connect");
    }
    pFilter->SetSyncSource(nullptr);
    pFilter->Pause();
    pFilter->Run(0);

    IMediaSample* pSample = nullptr;
    pUpstream->NewSample(&pSample);
    for (auto _ : state) {
        pUpstream->Deliver(pSample);
    }
    pSample->Release();

    pFilter->Stop();
    pUpstream->Inactive();
    pUpstream->Disconnect();
    pInput->Disconnect();
    pInput->Release();
    pChannel->TearDown();
    pChannel->Release();
    pUpstream->Release();
    CoUninitialize();
}
BENCHMARK(SampleThroughTheSink);

} // namespace

BENCHMARK_MAIN();
