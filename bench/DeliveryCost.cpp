// Delivery cost per frame: a sample entering the sink's input pin to the
// client's callback returning, on the real path (the system clock set, the
// sample stamped and already due), against one copy of a 640x480 RGB24
// frame measured in the same process; and at 1920x1080 beside 640x480,
// where the one callback with the sample's own buffer costs the same.
#include "Benchmarks.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "ConnectedSink.h"
#include "Measure.h"
#include "simctl.h"

namespace {

volatile int32_t g_lastSize = 0;

void DSCAPTURE_CALL TakeFrame(unsigned char*, int32_t size, int32_t, int32_t, int32_t, int32_t,
                              int32_t)
{
    g_lastSize = size;
}

const int kBatches = 21;

// Nanoseconds per delivery, the median of the batches; 0 when the sink
// could not be set up.
double DeliveryNanoseconds(LONG width, LONG height, bool bWithClock)
{
    ConnectedSink sink(&TakeFrame, width, height);
    IBaseFilter* pFilter = sink.Filter();
    IReferenceClock* pClock = nullptr;
    double result = 0.0;
    if (sink.IsConnected()) {
        REFERENCE_TIME now = 0;
        if (bWithClock) {
            CoCreateInstance(CLSID_SystemClock, nullptr, CLSCTX_INPROC_SERVER, IID_IReferenceClock,
                             reinterpret_cast<void**>(&pClock));
            pClock->GetTime(&now);
        }
        pFilter->SetSyncSource(pClock);
        pFilter->Pause();
        // The stream started a second ago: every sample stamped 0 is due.
        pFilter->Run(now - 10000000);
        const REFERENCE_TIME start = 0;
        const REFERENCE_TIME stop = 333333;
        IMediaSample* pSample = nullptr;
        sink.Upstream()->NewSample(&pSample, &start, &stop);
        const int perBatch = 20000;
        std::vector<double> batches;
        for (int batch = 0; batch < kBatches + 1; batch++) {
            const double began = SecondsNow();
            for (int i = 0; i < perBatch; i++) {
                sink.Upstream()->Deliver(pSample);
            }
            // The first batch warms the caches up.
            if (batch > 0) {
                batches.push_back((SecondsNow() - began) * 1e9 / perBatch);
            }
        }
        pSample->Release();
        result = g_lastSize == width * height * 3 ? Median(batches) : 0.0;
        pFilter->Stop();
    }
    if (pClock) {
        pClock->Release();
    }
    return result;
}

double FrameCopyNanoseconds()
{
    const size_t size = 640 * 480 * 3;
    std::vector<unsigned char> from(size, 1);
    std::vector<unsigned char> to(size);
    const int perBatch = 200;
    std::vector<double> batches;
    for (int batch = 0; batch < kBatches + 1; batch++) {
        const double began = SecondsNow();
        for (int i = 0; i < perBatch; i++) {
            from[size_t(i)] = (unsigned char)i;
            std::memcpy(to.data(), from.data(), size);
        }
        if (batch > 0) {
            batches.push_back((SecondsNow() - began) * 1e9 / perBatch);
        }
        g_lastSize = to[size_t(batch)];
    }
    return Median(batches);
}

} // namespace

void MeasureDeliveryCost(BenchReport& report)
{
    const double copy = FrameCopyNanoseconds();
    const double small = DeliveryNanoseconds(320, 240, true);
    const double large = DeliveryNanoseconds(640, 480, true);
    const double bare = DeliveryNanoseconds(640, 480, false);
    const double hd = DeliveryNanoseconds(1920, 1080, true);
    report.Note("one copy of a 640x480x3 frame", Format("%.0f ns", copy));
    report.Note("delivery without a clock, 640x480", Format("%.0f ns, %.3f %% of a copy", bare,
                                                             100.0 * bare / copy));
    const double largeShare = 100.0 * large / copy;
    const double smallShare = 100.0 * small / copy;
    report.Figure("delivery cost per frame, 640x480, clock set",
                  Format("%.3f %% of a copy (%.0f ns)", largeShare, large), "<= 0.5 %",
                  large > 0 && largeShare <= 0.5);
    report.Figure("delivery cost per frame, 320x240, clock set",
                  Format("%.3f %% of a copy (%.0f ns)", smallShare, small), "<= 0.5 %",
                  small > 0 && smallShare <= 0.5);
    const double spread = 100.0 * std::fabs(large - small) / std::min(large, small);
    report.Figure("delivery cost, 320x240 against 640x480", Format("%.1f %% apart", spread),
                  "within 10 %", large > 0 && small > 0 && spread <= 10.0);
    // Nine times the pixels: a copy anywhere on the path would show here.
    const double hdSpread = 100.0 * std::fabs(hd - large) / std::min(hd, large);
    report.Figure("delivery cost per frame, 1920x1080 against 640x480",
                  Format("%.1f %% apart (%.0f ns)", hdSpread, hd), "within 10 %",
                  hd > 0 && large > 0 && hdSpread <= 10.0);
}
