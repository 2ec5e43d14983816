// Opening and starting a capture to its first frame, against the graph's
// own delay before the stream starts (the camera's first frame is due at
// the start time the graph gave it); stop and clear times beside it.
#include "Benchmarks.h"

#include <atomic>
#include <thread>
#include <vector>

#include "CaptureLibrary.h"
#include "Measure.h"
#include "simctl.h"

namespace {

IReferenceClock* g_pClock = nullptr;
// Clock time of the attempt's first callback; 0 means none yet. Atomic because the callback stores
// it while the measuring loop polls it.
std::atomic<REFERENCE_TIME> g_firstFrame{0};

void DSCAPTURE_CALL NoteFirstFrame(unsigned char*, int32_t, int32_t, int32_t, int32_t, int32_t,
                                   int32_t)
{
    // Later frames of the same attempt leave the first time alone.
    if (g_firstFrame.load() == 0) {
        REFERENCE_TIME now = 0;
        g_pClock->GetTime(&now);
        g_firstFrame = now;
    }
}

REFERENCE_TIME ClockNow()
{
    REFERENCE_TIME now = 0;
    g_pClock->GetTime(&now);
    return now;
}

// REFERENCE_TIME counts units of 100 ns, so 10000 make a millisecond: 333333 gives 33.3333.
double Milliseconds(REFERENCE_TIME duration) { return double(duration) / 10000.0; }

} // namespace

void MeasureFirstFrame(BenchReport& report)
{
    SimResetPlatform(1);
    CoCreateInstance(CLSID_SystemClock, nullptr, CLSCTX_INPROC_SERVER, IID_IReferenceClock,
                     reinterpret_cast<void**>(&g_pClock));
    CaptureLibrary library;
    if (!library.Load()) {
        report.Figure("first frame", "the library did not load", "", false);
        return;
    }
    std::vector<double> first, delay, stop, clear;
    for (int attempt = 0; attempt < 50; attempt++) {
        // Reset before the capture exists, or the callback would keep the previous attempt's time.
        g_firstFrame = 0;
        const REFERENCE_TIME opened = ClockNow();
        library.CreateCapture(&NoteFirstFrame, 0, 0, 0);
        const REFERENCE_TIME starting = ClockNow();
        library.StartCapture(0);
        const double deadline = SecondsNow() + 2.0;
        while (g_firstFrame.load() == 0 && SecondsNow() < deadline) {
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        if (g_firstFrame.load() == 0) {
            // An attempt with no frame within 2 s enters as 2000 ms, so it raises the maximum
            // instead of vanishing; it adds no delay.
            first.push_back(2000.0);
        } else {
            first.push_back(Milliseconds(g_firstFrame.load() - opened));
            SimDeviceStats stats{};
            SimDeviceGetStats(0, &stats);
            // Measured from just before StartCapture, whereas the first-frame time above also
            // includes CreateCapture.
            delay.push_back(Milliseconds(stats.scheduleStart - starting));
        }
        REFERENCE_TIME began = ClockNow();
        library.StopCapture(0);
        stop.push_back(Milliseconds(ClockNow() - began));
        began = ClockNow();
        library.ClearCapture(0);
        clear.push_back(Milliseconds(ClockNow() - began));
    }
    library.Unload();
    // Released only after Unload, because the callback reads this clock.
    g_pClock->Release();
    g_pClock = nullptr;

    const double firstMedian = Median(first);
    const double delayMedian = Median(delay);
    report.Note("stream-start delay of the graph (median)", Format("%.3f ms", delayMedian));
    // The target moves with the graph's own delay: a median delay of 10 ms allows 12 ms from open
    // to first frame. Without a single measured delay that median would be 0, so the figure fails
    // outright.
    report.Figure("first frame after create + start (median of 50)",
                  Format("%.3f ms (max %.3f ms)", firstMedian, Maximum(first)),
                  Format("<= %.3f ms (delay + 2 ms)", delayMedian + 2.0),
                  !delay.empty() && firstMedian <= delayMedian + 2.0);
    report.Note("stop", Format("median %.3f ms, max %.3f ms", Median(stop), Maximum(stop)));
    report.Note("clear", Format("median %.3f ms, max %.3f ms", Median(clear), Maximum(clear)));
}
