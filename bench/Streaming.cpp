// Many captures streaming at once through the loaded library, 640x480 at
// 30 fps on virtual cameras: how late each callback starts against the
// camera's own clock schedule (the frame number read from the picture),
// whether every frame arrives in order, and the process CPU per frame,
// beside the platform's floor: threads that only wait for clock advises.
#include "Benchmarks.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CaptureLibrary.h"
#include "Measure.h"
#include "simctl.h"
#include "vcam/TestPattern.h"

namespace {

const REFERENCE_TIME kFrameTime = 333333; // 30 fps
const double kWarmUpSeconds = 1.0;

struct Arrival {
    ULONG frame;
    REFERENCE_TIME at;
};

// What one capture's callback saw; filled on its streaming thread only.
struct CaptureLog {
    IReferenceClock* pClock = nullptr; // a system clock of its own
    std::vector<Arrival> arrivals;
    std::atomic<size_t> count{0};
    std::atomic<int> unreadable{0};
};

std::vector<std::unique_ptr<CaptureLog>> g_logs;
CTestPattern g_pattern;
const LONG kWidth = 640;
const LONG kHeight = 480;

void DSCAPTURE_CALL LogFrame(unsigned char* pixels, int32_t, int32_t width, int32_t height,
                             int32_t, int32_t, int32_t context)
{
    CaptureLog& log = *g_logs[size_t(context)];
    REFERENCE_TIME now = 0;
    log.pClock->GetTime(&now);
    ULONG frame = 0;
    if (width != kWidth || height != kHeight || !g_pattern.ReadNumber(pixels, &frame)) {
        log.unreadable++;
        return;
    }
    const size_t n = log.count.load(std::memory_order_relaxed);
    if (n < log.arrivals.size()) {
        log.arrivals[n] = Arrival{frame, now};
        log.count.store(n + 1, std::memory_order_release);
    }
}

struct StreamResult {
    std::vector<double> latenessMs;
    double cpuPerFrame = 0.0; // seconds
    long frames = 0;          // in the measured window
    long lost = 0;            // produced by the cameras and never delivered
    long outOfOrder = 0;
    long unreadable = 0;
    bool ok = false;
};

// `captures` cameras of pin layout `layout` at 640x480, each through a
// capture of its own.
StreamResult Stream(int captures, double seconds, int layout)
{
    StreamResult result;
    g_pattern.Prepare(MEDIASUBTYPE_RGB24, kWidth, kHeight, kWidth * kHeight * 3);
    SimResetPlatform(0);
    for (int i = 0; i < captures; i++) {
        const int device = SimAddDevice((L"Bench Camera " + std::to_wstring(i + 1)).c_str());
        SimDeviceSetPinLayout(device, layout);
    }
    g_logs.clear();
    const size_t capacity = size_t((seconds + kWarmUpSeconds + 2) * 40);
    for (int i = 0; i < captures; i++) {
        auto log = std::make_unique<CaptureLog>();
        CoCreateInstance(CLSID_SystemClock, nullptr, CLSCTX_INPROC_SERVER, IID_IReferenceClock,
                         reinterpret_cast<void**>(&log->pClock));
        log->arrivals.resize(capacity);
        g_logs.push_back(std::move(log));
    }

    CaptureLibrary library;
    if (!library.Load()) {
        return result;
    }
    for (int i = 0; i < captures; i++) {
        library.CreateCapture(&LogFrame, i, i, 0);
        library.SetVideoResolution(i, 24, kWidth, kHeight, 30);
    }
    for (int i = 0; i < captures; i++) {
        library.StartCapture(i);
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(kWarmUpSeconds));

    std::vector<SimDeviceStats> before(static_cast<size_t>(captures));
    std::vector<size_t> from(static_cast<size_t>(captures));
    for (int i = 0; i < captures; i++) {
        SimDeviceGetStats(i, &before[size_t(i)]);
        from[size_t(i)] = g_logs[size_t(i)]->count.load(std::memory_order_acquire);
    }
    const double cpuBefore = ProcessCpuSeconds();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double cpuAfter = ProcessCpuSeconds();
    std::vector<size_t> to(static_cast<size_t>(captures));
    std::vector<SimDeviceStats> after(static_cast<size_t>(captures));
    for (int i = 0; i < captures; i++) {
        to[size_t(i)] = g_logs[size_t(i)]->count.load(std::memory_order_acquire);
        SimDeviceGetStats(i, &after[size_t(i)]);
    }
    for (int i = 0; i < captures; i++) {
        library.StopCapture(i);
    }
    for (int i = 0; i < captures; i++) {
        const CaptureLog& log = *g_logs[size_t(i)];
        const size_t count = log.count.load(std::memory_order_acquire);
        result.unreadable += log.unreadable;
        // Every frame the camera had handed on while the capture ran reached
        // the callback, numbered one after the other from the first. The
        // camera counts a frame once its delivery has returned, callback
        // included; a frame on its way while the capture stops is not one.
        const long handedOn = long(after[size_t(i)].framesDelivered);
        result.lost += handedOn > long(count) ? handedOn - long(count) : 0;
        for (size_t k = 1; k < count; k++) {
            if (log.arrivals[k].frame != log.arrivals[k - 1].frame + 1) {
                result.outOfOrder++;
            }
        }
        for (size_t k = from[size_t(i)]; k < to[size_t(i)]; k++) {
            const Arrival& arrival = log.arrivals[k];
            // The schedule in force for this frame: the later one once the
            // camera had set it again (after skipping frames it missed).
            const SimDeviceStats& schedule =
                LONG(arrival.frame) >= after[size_t(i)].scheduleFrame ? after[size_t(i)]
                                                                       : before[size_t(i)];
            const REFERENCE_TIME due =
                schedule.scheduleStart + (LONG(arrival.frame) - schedule.scheduleFrame) * kFrameTime;
            result.latenessMs.push_back(double(arrival.at - due) / 10000.0);
        }
        result.frames += long(to[size_t(i)] - from[size_t(i)]);
    }
    for (int i = 0; i < captures; i++) {
        library.ClearCapture(i);
    }
    library.Unload();
    for (auto& log : g_logs) {
        log->pClock->Release();
    }
    g_logs.clear();
    result.cpuPerFrame = result.frames ? (cpuAfter - cpuBefore) / double(result.frames) : 0.0;
    result.ok = result.frames > 0;
    return result;
}

// Threads that each wait for a clock advise a frame time after the last,
// as a camera's streaming thread does, and note how late they wake.
std::vector<double> Floor(int threads, double seconds)
{
    std::vector<std::vector<double>> lateness(static_cast<size_t>(threads));
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; t++) {
        workers.emplace_back([t, threads, seconds, &lateness] {
            CoInitialize(nullptr);
            IReferenceClock* pClock = nullptr;
            CoCreateInstance(CLSID_SystemClock, nullptr, CLSCTX_INPROC_SERVER, IID_IReferenceClock,
                             reinterpret_cast<void**>(&pClock));
            HANDLE hEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
            REFERENCE_TIME due = 0;
            pClock->GetTime(&due);
            due += 100000 + kFrameTime * t / threads;
            const long frames = long(seconds * 30);
            for (long frame = 0; frame < frames; frame++) {
                DWORD_PTR cookie = 0;
                if (FAILED(pClock->AdviseTime(due, 0, reinterpret_cast<HEVENT>(hEvent), &cookie))) {
                    break;
                }
                WaitForSingleObject(hEvent, INFINITE);
                REFERENCE_TIME now = 0;
                pClock->GetTime(&now);
                lateness[size_t(t)].push_back(double(now - due) / 10000.0);
                due += kFrameTime;
            }
            CloseHandle(hEvent);
            pClock->Release();
            CoUninitialize();
        });
    }
    std::vector<double> all;
    for (int t = 0; t < threads; t++) {
        workers[size_t(t)].join();
        all.insert(all.end(), lateness[size_t(t)].begin(), lateness[size_t(t)].end());
    }
    return all;
}

std::string Distribution(const std::vector<double>& values)
{
    return Format("p50 %.3f ms, p99 %.3f ms, max %.3f ms", Percentile(values, 0.5),
                  Percentile(values, 0.99), Maximum(values));
}

// Every frame of the 64 captures delivered in order, and what each cost
// against a single capture of the same shape.
void ReportMany(BenchReport& report, const char* pShape, const StreamResult& many,
                const StreamResult& single)
{
    report.Figure(Format("64 captures, 640x480, 10 s, %s: frames lost", pShape),
                  Format("%ld lost, %ld out of order, %ld unreadable of %ld", many.lost,
                         many.outOfOrder, many.unreadable, many.frames),
                  "none", many.ok && many.lost == 0 && many.outOfOrder == 0 && many.unreadable == 0);
    const double ratio = single.cpuPerFrame > 0 ? many.cpuPerFrame / single.cpuPerFrame : 0.0;
    report.Figure(Format("64 captures, %s: CPU per frame against 1 capture", pShape),
                  Format("%.2fx (%.1f us against %.1f us)", ratio, many.cpuPerFrame * 1e6,
                         single.cpuPerFrame * 1e6),
                  "<= 1.2x", many.ok && single.ok && ratio <= 1.2);
}

} // namespace

// The lateness figures are taken on cameras with a preview pin of their
// own, which feeds the sink straight: what lies between a frame's due time
// and its callback is the platform's wake-up and the library's delivery.
// A camera with a capture pin only streams through the platform's Smart
// Tee, which copies every frame on the camera's thread before the library
// sees it; the same measurements on such cameras are printed beside.
void MeasureStreaming(BenchReport& report)
{
    const char* const pPreview = "preview pin";
    const char* const pTee = "behind the Smart Tee";
    const std::vector<double> floor1 = Floor(1, 3.0);
    const StreamResult single = Stream(1, 10.0, SIM_PINS_CAPTURE_PREVIEW);
    const StreamResult singleTee = Stream(1, 10.0, SIM_PINS_CAPTURE_ONLY);
    report.Note("platform floor, 1 thread on clock advises", Distribution(floor1));
    for (const StreamResult* pResult : {&single, &singleTee}) {
        report.Note(Format("1 capture, 10 s, %s", pResult == &single ? pPreview : pTee),
                    Format("%ld frames, lateness %s, CPU %.1f us per frame", pResult->frames,
                           Distribution(pResult->latenessMs).c_str(),
                           pResult->cpuPerFrame * 1e6));
    }

    const std::vector<double> floor16 = Floor(16, 5.0);
    const StreamResult sixteen = Stream(16, 5.0, SIM_PINS_CAPTURE_PREVIEW);
    report.Note("platform floor, 16 threads on clock advises", Distribution(floor16));
    report.Figure("lateness p50, 16 captures at 30 fps",
                  Format("%.3f ms", Percentile(sixteen.latenessMs, 0.5)), "<= 0.3 ms",
                  sixteen.ok && Percentile(sixteen.latenessMs, 0.5) <= 0.3);
    report.Figure("lateness p99, 16 captures at 30 fps",
                  Format("%.3f ms", Percentile(sixteen.latenessMs, 0.99)), "<= 1 ms",
                  sixteen.ok && Percentile(sixteen.latenessMs, 0.99) <= 1.0);
    const StreamResult sixteenTee = Stream(16, 5.0, SIM_PINS_CAPTURE_ONLY);
    report.Note(Format("16 captures, %s, lateness", pTee), Distribution(sixteenTee.latenessMs));

    const std::vector<double> floor64 = Floor(64, 5.0);
    const StreamResult many = Stream(64, 10.0, SIM_PINS_CAPTURE_PREVIEW);
    report.Note("platform floor, 64 threads on clock advises", Distribution(floor64));
    report.Note("64 captures, lateness", Distribution(many.latenessMs));
    report.Figure("lateness p99, 64 captures at 30 fps",
                  Format("%.3f ms", Percentile(many.latenessMs, 0.99)), "<= 1.5 ms",
                  many.ok && Percentile(many.latenessMs, 0.99) <= 1.5);
    ReportMany(report, pPreview, many, single);
    const StreamResult manyTee = Stream(64, 10.0, SIM_PINS_CAPTURE_ONLY);
    report.Note(Format("64 captures, %s, lateness", pTee), Distribution(manyTee.latenessMs));
    ReportMany(report, pTee, manyTee, singleTee);
}
