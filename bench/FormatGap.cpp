// What a change asked of a running capture costs in frames: the time from
// the last frame before it to the first frame after it, against the
// graph's own delay before a stream starts plus two frame intervals. On the
// platform's most common shape (a capture pin only, behind the Smart Tee,
// refusing changes until stopped) the library stops the capture, renders it
// again in the new format and runs it; a camera with a preview pin that
// takes changes while streaming carries them on its next frame, printed
// beside; and the same changes on a YUY2 webcam, whose frames the
// platform's converter turns into RGB, and between a webcam's HD modes,
// which come in MJPG through the platform's decoder.
#include "Benchmarks.h"

#include <atomic>
#include <thread>
#include <vector>

#include "CaptureLibrary.h"
#include "Measure.h"
#include "simctl.h"

namespace {

const double kFrameMs = 1000.0 / 30.0;
const int kChanges = 20;

struct Arrival {
    int32_t width;
    REFERENCE_TIME at;
};

// Every frame's size and arrival on the system clock; filled on the
// streaming thread only, read once the count says it is there.
struct GapLog {
    IReferenceClock* pClock = nullptr;
    std::vector<Arrival> arrivals = std::vector<Arrival>(20000);
    std::atomic<size_t> count{0};
};

GapLog g_log;

void DSCAPTURE_CALL LogArrival(unsigned char*, int32_t, int32_t width, int32_t, int32_t, int32_t,
                               int32_t)
{
    REFERENCE_TIME now = 0;
    g_log.pClock->GetTime(&now);
    const size_t n = g_log.count.load(std::memory_order_relaxed);
    if (n < g_log.arrivals.size()) {
        g_log.arrivals[n] = Arrival{width, now};
        g_log.count.store(n + 1, std::memory_order_release);
    }
}

REFERENCE_TIME ClockNow()
{
    REFERENCE_TIME now = 0;
    g_log.pClock->GetTime(&now);
    return now;
}

double Milliseconds(REFERENCE_TIME duration) { return double(duration) / 10000.0; }

// Waits (bounded) until `nFrames` frames of `width` have come in a row.
bool WaitForFramesOf(int32_t width, int nFrames)
{
    const double deadline = SecondsNow() + 3.0;
    while (SecondsNow() < deadline) {
        const size_t n = g_log.count.load(std::memory_order_acquire);
        int nRun = 0;
        for (size_t i = n; i > 0 && g_log.arrivals[i - 1].width == width; --i) {
            nRun++;
        }
        if (nRun >= nFrames) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

struct GapResult {
    std::vector<double> gaps;  // ms from the last old frame to the first new one
    std::vector<double> calls; // ms the change call took
    int nMixed = 0;            // frames of the old size after one of the new
    bool bComplete = true;
};

// The two sizes a capture goes back and forth between, the first one
// first, through _SetVideoResolution or as modes through _SetCaptureMode.
struct GapSizes {
    int32_t nFirstWidth;
    int32_t nFirstHeight;
    int32_t nSecondWidth;
    int32_t nSecondHeight;
    bool bAnyMode;
};

const GapSizes kLibrarySizes = {320, 240, 640, 480, false};
const GapSizes kHdModes = {1280, 720, 1920, 1080, true};

void AskFor(CaptureLibrary& library, const GapSizes& sizes, int32_t width)
{
    const int32_t height = width == sizes.nFirstWidth ? sizes.nFirstHeight : sizes.nSecondHeight;
    if (sizes.bAnyMode) {
        library.SetCaptureMode(0, width, height, 30.0, DSCAPTURE_SUBTYPE_OTHER);
    } else {
        library.SetVideoResolution(0, 24, width, height, 30);
    }
}

// Changes the size of a running capture back and forth on device 0.
GapResult MeasureGaps(CaptureLibrary& library, const GapSizes& sizes = kLibrarySizes)
{
    GapResult result;
    g_log.count = 0;
    library.CreateCapture(&LogArrival, 0, 0, 0);
    // A webcam comes up in a size of its own.
    AskFor(library, sizes, sizes.nFirstWidth);
    library.StartCapture(0);
    int32_t width = sizes.nFirstWidth;
    if (!WaitForFramesOf(width, 10)) {
        result.bComplete = false;
    }
    for (int n = 0; n < kChanges && result.bComplete; n++) {
        const size_t nBefore = g_log.count.load(std::memory_order_acquire);
        const int32_t next = width == sizes.nFirstWidth ? sizes.nSecondWidth : sizes.nFirstWidth;
        const REFERENCE_TIME began = ClockNow();
        AskFor(library, sizes, next);
        result.calls.push_back(Milliseconds(ClockNow() - began));
        if (!WaitForFramesOf(next, 5)) {
            result.bComplete = false;
            break;
        }
        const size_t nAfter = g_log.count.load(std::memory_order_acquire);
        size_t nFirstNew = nAfter;
        for (size_t i = nBefore; i < nAfter; i++) {
            if (g_log.arrivals[i].width == next && nFirstNew == nAfter) {
                nFirstNew = i;
            } else if (g_log.arrivals[i].width != next && nFirstNew != nAfter) {
                result.nMixed++;
            }
        }
        if (nFirstNew == 0) {
            result.bComplete = false;
            break;
        }
        result.gaps.push_back(
            Milliseconds(g_log.arrivals[nFirstNew].at - g_log.arrivals[nFirstNew - 1].at));
        width = next;
    }
    library.ClearCapture(0);
    return result;
}

// The graph's delay from Run to the start of the stream, as the camera's
// schedule shows it: stops and starts of a capture on device 0.
double MeasureStartDelay(CaptureLibrary& library)
{
    std::vector<double> delays;
    library.CreateCapture(&LogArrival, 0, 0, 0);
    for (int n = 0; n < 10; n++) {
        g_log.count = 0;
        const REFERENCE_TIME starting = ClockNow();
        library.StartCapture(0);
        if (WaitForFramesOf(320, 1)) {
            SimDeviceStats stats{};
            SimDeviceGetStats(0, &stats);
            delays.push_back(Milliseconds(stats.scheduleStart - starting));
        }
        library.StopCapture(0);
    }
    library.ClearCapture(0);
    return Median(delays);
}

// A further shape's gap, against the same target.
void ReportGap(BenchReport& report, const char* pName, const GapResult& result, double target)
{
    const double gap = Median(result.gaps);
    report.Figure(pName,
                  Format("%.2f frames, %.1f ms (max %.1f ms)", gap / kFrameMs, gap,
                         Maximum(result.gaps)),
                  Format("<= %.2f frames", target / kFrameMs),
                  result.bComplete && result.nMixed == 0 && gap <= target);
}

} // namespace

void MeasureFormatGap(BenchReport& report)
{
    SimResetPlatform(1);
    CoCreateInstance(CLSID_SystemClock, nullptr, CLSCTX_INPROC_SERVER, IID_IReferenceClock,
                     reinterpret_cast<void**>(&g_log.pClock));
    CaptureLibrary library;
    if (!library.Load()) {
        report.Figure("gap of a running size change", "the library did not load", "", false);
        g_log.pClock->Release();
        return;
    }
    const double delay = MeasureStartDelay(library);
    const double target = delay + 2.0 * kFrameMs;

    SimDeviceSetPinLayout(0, SIM_PINS_CAPTURE_ONLY);
    SimDeviceSetFormatChangeMode(0, SIM_FORMAT_NOT_STOPPED);
    const GapResult restarted = MeasureGaps(library);
    SimDeviceSetPinLayout(0, SIM_PINS_CAPTURE_PREVIEW);
    SimDeviceSetFormatChangeMode(0, SIM_FORMAT_DYNAMIC);
    const GapResult carried = MeasureGaps(library);
    SimSetConverterProfile(SIM_CONVERTERS_WINDOWS);
    SimDeviceApplyPreset(0, SIM_PRESET_WEBCAM_UNCOMPRESSED);
    const GapResult webcam = MeasureGaps(library);
    // HD at 30 fps comes from a USB 2.0 webcam in MJPG alone.
    SimDeviceApplyPreset(0, SIM_PRESET_WEBCAM);
    SimDeviceSetFrameRates(0, SIM_RATES_UP_TO_FORMAT);
    const GapResult hd = MeasureGaps(library, kHdModes);
    library.Unload();
    g_log.pClock->Release();
    g_log.pClock = nullptr;

    const double gap = Median(restarted.gaps);
    report.Note("stream-start delay of the graph (median)", Format("%.3f ms", delay));
    report.Figure(Format("gap of a running size change (median of %d)", kChanges),
                  Format("%.2f frames, %.1f ms (max %.1f ms)", gap / kFrameMs, gap,
                         Maximum(restarted.gaps)),
                  Format("<= %.2f frames (delay + 2 frames)", target / kFrameMs),
                  restarted.bComplete && restarted.nMixed == 0 && gap <= target);
    report.Note("  the change call on the running capture",
                Format("median %.2f ms, max %.2f ms", Median(restarted.calls),
                       Maximum(restarted.calls)));
    report.Note("  frames of the old size after the new",
                Format("%d%s", restarted.nMixed, restarted.bComplete ? "" : " (run incomplete)"));
    ReportGap(report, "  the same on a YUY2 webcam behind the converter", webcam, target);
    ReportGap(report, "  the same between 1280x720 and 1920x1080 MJPG modes", hd, target);
    report.Note("gap where the camera changes while streaming",
                Format("%.2f frames (max %.1f ms)%s", Median(carried.gaps) / kFrameMs,
                       Maximum(carried.gaps), carried.bComplete ? "" : " (run incomplete)"));
}
