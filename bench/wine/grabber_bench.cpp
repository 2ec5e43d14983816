// Under Wine, in one run: the DLL against the way most capture libraries do
// the job, the platform's stock Sample Grabber and Null Renderer behind the
// same virtual camera with each frame copied out in the grabber's callback.
// Both capture 640x480 RGB24 at 30 fps; compared: process CPU per frame,
// frames lost (the frame number read from the picture), open to first
// frame, and FreeLibrary with a capture running.
#define INITGUID
#include <windows.h>

#include <dshow.h>
#include <qedit.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "bench/BenchReport.h"
#include "channel/FilterNames.h"
#include "include/dscapture.h"
#include "tests/wine/support/FirstCamera.h"
#include "vcam/TestPattern.h"

namespace {

// The stock filters' class identifiers, as the platform documents them.
const CLSID kSampleGrabber = {0xC1F400A0, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};
const CLSID kNullRenderer = {0xC1F400A4, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};

const LONG kWidth = 640;
const LONG kHeight = 480;
const LONG kFrameBytes = kWidth * kHeight * 3;

double Now()
{
    // The counter's frequency is fixed while the system runs, so it is asked for once, on the
    // first call.
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return double(counter.QuadPart) / double(frequency.QuadPart);
}

// Wine counts each thread's time in whole clock ticks of 10 ms: every
// figure GetProcessTimes gives there is a multiple of 10 ms, too coarse for
// a millisecond per frame. Under Wine this process is a Linux process, and
// Linux's own clock of the process's CPU time counts nanoseconds; a 32-bit
// process reads it through the Linux system call gate.
bool UnderWine()
{
    // Wine's own ntdll exports wine_get_version and the one of Windows does not, so finding the
    // export is the test.
    const HMODULE hNtdll = GetModuleHandleW(L"ntdll.dll");
    return hNtdll && GetProcAddress(hNtdll, "wine_get_version");
}

// Returns false where the call fails or the build is not 32-bit x86; ProcessCpu then falls back to
// GetProcessTimes.
bool LinuxProcessCpu(double* pSeconds)
{
#if defined(__i386__)
    // Two 32-bit longs, the layout in which the 32-bit system call writes its seconds and
    // nanoseconds.
    struct {
        long sec;
        long nsec;
    } now = {0, 0};
    const long kClockGettime = 265;
    const long kProcessCpuClock = 2; // CLOCK_PROCESS_CPUTIME_ID
    long result = 0;
    // The call number goes in eax and the arguments in ebx and ecx; the result comes back in eax,
    // 0 for success. The memory clobber tells the compiler that the kernel writes `now` through
    // the pointer, so its zeros must not be kept in registers.
    __asm__ __volatile__("int $0x80"
                         : "=a"(result)
                         : "a"(kClockGettime), "b"(kProcessCpuClock), "c"(&now)
                         : "memory");
    *pSeconds = double(now.sec) + double(now.nsec) * 1e-9;
    return result == 0;
#else
    (void)pSeconds;
    return false;
#endif
}

// CPU seconds of the whole process, kernel and user time together. Only the difference between two
// calls means anything to Measure.
double ProcessCpu()
{
    static const bool bWine = UnderWine();
    double exact = 0.0;
    if (bWine && LinuxProcessCpu(&exact)) {
        return exact;
    }
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto seconds = [](const FILETIME& t) {
        // A FILETIME counts units of 100 ns in two 32-bit halves, hence the shift by 32 and the
        // factor 1e-7: a count of 10000000 is one second.
        return double((ULONGLONG(t.dwHighDateTime) << 32) | t.dwLowDateTime) * 1e-7;
    };
    return seconds(kernel) + seconds(user);
}

CTestPattern g_pattern;

// What one way of capturing saw: frames, their numbers, the first one's time.
struct FrameCount {
    // The counters are atomic because Measure reads them while the capture's callback is still
    // adding to them.
    std::atomic<long> frames{0};
    std::atomic<long> lost{0};
    std::atomic<long> unreadable{0};
    std::atomic<double> first{0.0};
    // Number of the last readable frame. Not atomic, as only Frame uses it, one call after
    // another.
    ULONG last = 0;

    // Both ways of capturing end here, so their pictures are checked and counted by the same code
    // and at the same cost.
    void Frame(const BYTE* pPixels, LONG width, LONG height)
    {
        // Taken on entry, before the picture is read, so that the decoding does not count towards
        // the opening time.
        if (first.load() == 0.0) {
            first = Now();
        }
        ULONG number = 0;
        if (width != kWidth || height != kHeight || !g_pattern.ReadNumber(pPixels, &number)) {
            unreadable++;
        } else {
            // The first frame has no predecessor, so its number sets the start whatever it is.
            // After that a gap counts as the frames missing in between: 7 followed by 10 adds 10 -
            // 7 - 1 = 2.
            if (frames.load() > 0 && number != last + 1) {
                lost += long(number - last - 1);
            }
            last = number;
        }
        // Unreadable frames count here too, since they were delivered and cost CPU time.
        frames++;
    }
};

// The outcome of one run. A run that could not be set up returns it as it stands here, with ok
// false and firstFrame 0.
struct Result {
    double cpuPerFrame = 0.0;
    long lost = 0;
    long unreadable = 0;
    long frames = 0;
    double firstFrame = 0.0;
    bool ok = false;
};

// Waits for the first frame, then counts frames over `seconds` after a
// warm-up second (none for a run of no seconds).
void Measure(FrameCount& count, double opened, double seconds, Result* pResult)
{
    // Gives up after 3 s, so a camera that delivers nothing cannot hang the benchmark; firstFrame
    // then stays 0 unless a frame still comes in during the sleeps below.
    const double deadline = Now() + 3.0;
    while (count.first.load() == 0.0 && Now() < deadline) {
        Sleep(1);
    }
    Sleep(seconds > 0 ? 1000 : 0);
    // Frames and CPU time are both taken as differences over the same window, which leaves opening
    // and warm-up out. Over 12 s at 30 fps that is about 360 frames, so 0.36 s of CPU time would
    // give 1 ms per frame.
    const long frames0 = count.frames;
    const double cpu0 = ProcessCpu();
    Sleep(DWORD(seconds * 1000));
    const double cpu1 = ProcessCpu();
    const long frames = count.frames - frames0;
    pResult->frames = frames;
    pResult->cpuPerFrame = frames > 0 ? (cpu1 - cpu0) / double(frames) : 0.0;
    // Unlike the frame count, these two run from the first frame on, warm-up included.
    pResult->lost = count.lost;
    pResult->unreadable = count.unreadable;
    pResult->firstFrame = count.first.load() > 0 ? count.first.load() - opened : 0.0;
    // A run of no seconds has next to no window, so it serves for firstFrame and not for ok.
    pResult->ok = frames > 0;
}

// --- the DLL ----------------------------------------------------------------

FrameCount* g_pDllFrames = nullptr;

void DSCAPTURE_CALL DllFrame(unsigned char* pixels, int32_t, int32_t width, int32_t height,
                             int32_t, int32_t, int32_t)
{
    g_pDllFrames->Frame(pixels, width, height);
}

template <class T>
T Export(HMODULE hLibrary, const char* pName)
{
    // The step through void* lets the generic function pointer become any other function type
    // without a compiler warning about mismatched signatures. A missing export comes out as null,
    // which RunDll checks.
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(hLibrary, pName)));
}

// The library, loaded, and the exports the runs call.
struct Dll {
    HMODULE hLibrary = nullptr; // null when it or an export is missing
    PFN_CreateCapture create = nullptr;
    PFN_SetVideoResolution resolution = nullptr;
    PFN_StartCapture start = nullptr;
    PFN_StopCapture stop = nullptr;
};

Dll LoadDll()
{
    Dll dll;
    HMODULE hLibrary = LoadLibraryW(L"dscapture.dll");
    if (!hLibrary) {
        return dll;
    }
    dll.create = Export<PFN_CreateCapture>(hLibrary, "_CreateCapture");
    dll.resolution = Export<PFN_SetVideoResolution>(hLibrary, "_SetVideoResolution");
    dll.start = Export<PFN_StartCapture>(hLibrary, "_StartCapture");
    dll.stop = Export<PFN_StopCapture>(hLibrary, "_StopCapture");
    if (!dll.create || !dll.resolution || !dll.start || !dll.stop) {
        FreeLibrary(hLibrary);
        return Dll();
    }
    dll.hLibrary = hLibrary;
    return dll;
}

Result RunDll(double seconds, double* pFreeLibrary)
{
    Result result;
    const Dll dll = LoadDll();
    if (!dll.hLibrary) {
        return result;
    }
    FrameCount frames;
    g_pDllFrames = &frames;
    const double opened = Now();
    dll.create(&DllFrame, 0, 0, 0);
    dll.resolution(0, 24, kWidth, kHeight, 30);
    dll.start(0);
    Measure(frames, opened, seconds, &result);
    // Unloaded with the capture running: the library takes it down.
    const double unloading = Now();
    FreeLibrary(dll.hLibrary);
    *pFreeLibrary = Now() - unloading;
    return result;
}

// --- a size change on a running capture --------------------------------------

// Each frame's width and arrival; filled on the streaming thread only.
struct GapLog {
    std::vector<std::pair<LONG, double>> arrivals = std::vector<std::pair<LONG, double>>(4000);
    std::atomic<size_t> count{0};
};

GapLog* g_pGapLog = nullptr;

void DSCAPTURE_CALL GapFrame(unsigned char*, int32_t, int32_t width, int32_t, int32_t, int32_t,
                             int32_t)
{
    const size_t n = g_pGapLog->count.load(std::memory_order_relaxed);
    if (n < g_pGapLog->arrivals.size()) {
        g_pGapLog->arrivals[n] = {width, Now()};
        g_pGapLog->count.store(n + 1, std::memory_order_release);
    }
}

// Waits (at most three seconds) for `nFrames` frames of `width` in a row
// after the first `nSince` frames.
bool WaitForRun(const GapLog& log, LONG width, int nFrames, size_t nSince)
{
    const double deadline = Now() + 3.0;
    while (Now() < deadline) {
        int nRun = 0;
        for (size_t i = log.count.load(std::memory_order_acquire);
             i > nSince && log.arrivals[i - 1].first == width; --i) {
            nRun++;
        }
        if (nRun >= nFrames) {
            return true;
        }
        Sleep(1);
    }
    return false;
}

struct GapResult {
    std::vector<double> starts; // _StartCapture to the first frame, seconds
    std::vector<double> gaps;   // last frame of the old size to the first of the new
    int mixed = 0;              // frames of the old size after one of the new
    bool ok = false;
};

// On the first camera (a capture pin only, refusing changes while running,
// as the platform's own capture filter): the platform's own start, from
// _StartCapture to the first frame, then sizes switched back and forth
// while the capture runs.
GapResult RunDllGaps(int nChanges)
{
    GapResult result;
    const Dll dll = LoadDll();
    if (!dll.hLibrary) {
        return result;
    }
    GapLog log;
    g_pGapLog = &log;
    dll.create(&GapFrame, 0, 0, 0);
    result.ok = true;
    for (int n = 0; n < 5 && result.ok; n++) {
        const size_t nBefore = log.count.load(std::memory_order_acquire);
        const double starting = Now();
        dll.start(0);
        result.ok = WaitForRun(log, 320, 1, nBefore);
        if (result.ok) {
            result.starts.push_back(log.arrivals[nBefore].second - starting);
        }
        dll.stop(0);
    }
    dll.start(0);
    LONG width = 320;
    result.ok = result.ok && WaitForRun(log, width, 5, log.count.load());
    for (int n = 0; n < nChanges && result.ok; n++) {
        const LONG next = width == 320 ? 640 : 320;
        const size_t nBefore = log.count.load(std::memory_order_acquire);
        dll.resolution(0, 24, next, next == 320 ? 240 : 480, 30);
        result.ok = WaitForRun(log, next, 3, nBefore);
        const size_t nAfter = log.count.load(std::memory_order_acquire);
        size_t nFirstNew = nAfter;
        for (size_t i = nBefore; i < nAfter; i++) {
            if (log.arrivals[i].first == next && nFirstNew == nAfter) {
                nFirstNew = i;
            } else if (log.arrivals[i].first != next && nFirstNew != nAfter) {
                result.mixed++;
            }
        }
        if (!result.ok || nFirstNew == 0 || nFirstNew == nAfter) {
            result.ok = false;
            break;
        }
        result.gaps.push_back(log.arrivals[nFirstNew].second - log.arrivals[nFirstNew - 1].second);
        width = next;
    }
    FreeLibrary(dll.hLibrary);
    return result;
}

// --- the stock filters --------------------------------------------------------

FrameCount* g_pGrabberFrames = nullptr;
// One buffer of 640 * 480 * 3 = 921600 bytes, allocated once and reused by each run, so that the
// callback pays for the copy but not for an allocation.
std::vector<BYTE> g_copy(kFrameBytes);

// Receives the grabber's frames. The one instance is a global that outlives the graphs, so AddRef
// and Release return constants, nothing is ever deleted, and QueryInterface can hand out the
// pointer without counting.
class GrabberCallback : public ISampleGrabberCB {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_ISampleGrabberCB) {
            *ppv = static_cast<ISampleGrabberCB*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    // Not called in this setup: RunGrabber registers the callback with method 1, which selects
    // BufferCB.
    STDMETHODIMP SampleCB(double, IMediaSample*) override { return S_OK; }
    STDMETHODIMP BufferCB(double, BYTE* pBuffer, LONG length) override
    {
        // Copied out, as such libraries hand the client a frame of its own.
        std::memcpy(g_copy.data(), pBuffer, size_t(length < kFrameBytes ? length : kFrameBytes));
        // A buffer of another length is passed on with width 0. Frame then counts it as unreadable
        // without looking at the copy, which may hold remains of an earlier frame.
        g_pGrabberFrames->Frame(g_copy.data(), length == kFrameBytes ? kWidth : 0, kHeight);
        return S_OK;
    }
};

GrabberCallback g_callback;

// The camera's 640x480 RGB24 format, set on its capture pin.
void ChooseFormat(ICaptureGraphBuilder2* pBuilder, IBaseFilter* pCamera)
{
    IAMStreamConfig* pConfig = nullptr;
    // Without the interface the camera simply keeps the format it has; a frame of another size
    // shows up later as unreadable.
    if (FAILED(pBuilder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, pCamera,
                                       IID_IAMStreamConfig, reinterpret_cast<void**>(&pConfig)))) {
        return;
    }
    int count = 0, size = 0;
    pConfig->GetNumberOfCapabilities(&count, &size);
    // GetStreamCaps fills a block of the size reported above; at least one byte keeps data() a
    // real address.
    std::vector<BYTE> caps(size_t(size > 0 ? size : 1));
    for (int i = 0; i < count; i++) {
        AM_MEDIA_TYPE* pmt = nullptr;
        if (pConfig->GetStreamCaps(i, &pmt, caps.data()) != S_OK) {
            continue;
        }
        // The order matters: the format type and the block's length are checked before pbFormat is
        // read as a VIDEOINFOHEADER.
        const bool bWanted = pmt->subtype == MEDIASUBTYPE_RGB24 && pmt->formattype == FORMAT_VideoInfo &&
                             pmt->cbFormat >= sizeof(VIDEOINFOHEADER) &&
                             reinterpret_cast<VIDEOINFOHEADER*>(pmt->pbFormat)->bmiHeader.biWidth == kWidth;
        if (bWanted) {
            // Frame time in units of 100 ns: 333333 is 33.3 ms, or 30 fps, the rate RunDll asks
            // for.
            reinterpret_cast<VIDEOINFOHEADER*>(pmt->pbFormat)->AvgTimePerFrame = 333333;
            pConfig->SetFormat(pmt);
        }
        // GetStreamCaps allocates the media type and its format block, and the caller frees both.
        // That goes for the chosen one too, so the loop is left only after this.
        CoTaskMemFree(pmt->pbFormat);
        CoTaskMemFree(pmt);
        if (bWanted) {
            break;
        }
    }
    pConfig->Release();
}

Result RunGrabber(double seconds)
{
    Result result;
    IGraphBuilder* pGraph = nullptr;
    ICaptureGraphBuilder2* pBuilder = nullptr;
    IBaseFilter* pCamera = nullptr;
    IBaseFilter* pGrabberFilter = nullptr;
    ISampleGrabber* pGrabber = nullptr;
    IBaseFilter* pNull = nullptr;
    IMediaControl* pControl = nullptr;
    FrameCount frames;
    g_pGrabberFrames = &frames;
    const double opened = Now();
    bool bBuilt =
        SUCCEEDED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   reinterpret_cast<void**>(&pGraph))) &&
        SUCCEEDED(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_ICaptureGraphBuilder2, reinterpret_cast<void**>(&pBuilder))) &&
        SUCCEEDED(pBuilder->SetFiltergraph(pGraph)) && (pCamera = FirstCamera()) != nullptr &&
        SUCCEEDED(pGraph->AddFilter(pCamera, kDeviceFilterName)) &&
        SUCCEEDED(CoCreateInstance(kSampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&pGrabberFilter))) &&
        SUCCEEDED(pGrabberFilter->QueryInterface(IID_ISampleGrabber, reinterpret_cast<void**>(&pGrabber))) &&
        SUCCEEDED(CoCreateInstance(kNullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&pNull))) &&
        SUCCEEDED(pGraph->AddFilter(pGrabberFilter, L"Sample Grabber")) &&
        SUCCEEDED(pGraph->AddFilter(pNull, L"Null Renderer"));
    if (bBuilt) {
        ChooseFormat(pBuilder, pCamera);
        AM_MEDIA_TYPE mt = {};
        mt.majortype = MEDIATYPE_Video;
        mt.subtype = MEDIASUBTYPE_RGB24;
        mt.formattype = FORMAT_VideoInfo;
        pGrabber->SetMediaType(&mt);
        pGrabber->SetBufferSamples(FALSE);
        pGrabber->SetOneShot(FALSE);
        pGrabber->SetCallback(&g_callback, 1);
        bBuilt = SUCCEEDED(pBuilder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, pCamera,
                                                  pGrabberFilter, pNull)) &&
                 SUCCEEDED(pGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&pControl)));
    }
    if (bBuilt) {
        pControl->Run();
        Measure(frames, opened, seconds, &result);
        pControl->Stop();
    } else {
        std::printf("the stock graph could not be built\n");
    }
    if (pGrabber) {
        pGrabber->SetCallback(nullptr, 1);
    }
    SafeRelease(pControl);
    SafeRelease(pNull);
    SafeRelease(pGrabber);
    SafeRelease(pGrabberFilter);
    SafeRelease(pCamera);
    SafeRelease(pBuilder);
    SafeRelease(pGraph);
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
    CoInitialize(nullptr);
    g_pattern.Prepare(MEDIASUBTYPE_RGB24, kWidth, kHeight, kFrameBytes);
    // A first round of each loads every module both use, so that neither
    // pays for the first loads in the figures; then each is opened in turn
    // to its first frame, and at last each streams for the whole time.
    double freeLibrary = 0.0;
    RunGrabber(0.0);
    RunDll(0.0, &freeLibrary);
    std::vector<double> grabberFirst, dllFirst, freeLibraryTimes;
    for (int attempt = 0; attempt < 7; attempt++) {
        grabberFirst.push_back(RunGrabber(0.0).firstFrame);
        dllFirst.push_back(RunDll(0.0, &freeLibrary).firstFrame);
        freeLibraryTimes.push_back(freeLibrary);
    }
    // Rounds in turn, so that both see the same load on the machine; the
    // CPU per frame is each way's median round.
    const int kRounds = 5;
    std::vector<Result> grabberRounds, dllRounds;
    for (int round = 0; round < kRounds; round++) {
        grabberRounds.push_back(RunGrabber(seconds / kRounds));
        dllRounds.push_back(RunDll(seconds / kRounds, &freeLibrary));
        freeLibraryTimes.push_back(freeLibrary);
    }
    const GapResult gaps = RunDllGaps(10);
    CoUninitialize();
    auto medianRound = [](std::vector<Result> rounds) {
        std::sort(rounds.begin(), rounds.end(),
                  [](const Result& a, const Result& b) { return a.cpuPerFrame < b.cpuPerFrame; });
        Result result = rounds[rounds.size() / 2];
        for (const Result& round : rounds) {
            result.ok = result.ok && round.ok;
            result.lost = std::max(result.lost, round.lost);
            result.unreadable = std::max(result.unreadable, round.unreadable);
        }
        return result;
    };
    const Result grabber = medianRound(grabberRounds);
    const Result dll = medianRound(dllRounds);
    auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };

    BenchReport report;
    report.Note("Sample Grabber + Null Renderer (median round)", Format("%ld frames, %.1f us CPU per frame",
                                                         grabber.frames, grabber.cpuPerFrame * 1e6));
    report.Note("dscapture.dll (median round)", Format("%ld frames, %.1f us CPU per frame", dll.frames,
                                        dll.cpuPerFrame * 1e6));
    const double ratio = grabber.cpuPerFrame > 0 ? dll.cpuPerFrame / grabber.cpuPerFrame : 0.0;
    report.Figure("Wine, 640x480: CPU per frame, DLL against grabber", Format("%.2fx", ratio),
                  "<= 0.8x", dll.ok && grabber.ok && ratio <= 0.8);
    report.Figure("Wine: frames lost by the DLL",
                  Format("%ld lost, %ld unreadable (grabber: %ld lost)", dll.lost, dll.unreadable,
                         grabber.lost),
                  "none", dll.ok && dll.lost == 0 && dll.unreadable == 0);
    const double dllOpen = median(dllFirst);
    const double grabberOpen = median(grabberFirst);
    report.Figure("Wine: open to first frame (median of 7), DLL against grabber",
                  Format("%.1f ms against %.1f ms", dllOpen * 1e3, grabberOpen * 1e3), "no later",
                  dllOpen > 0 && grabberOpen > 0 && dllOpen <= grabberOpen);
    std::sort(freeLibraryTimes.begin(), freeLibraryTimes.end());
    report.Note("FreeLibrary with a capture running",
                Format("median %.1f ms, max %.1f ms", median(freeLibraryTimes) * 1e3,
                       freeLibraryTimes.back() * 1e3));
    if (gaps.ok) {
        const double startMedian = median(gaps.starts);
        const double gapMedian = median(gaps.gaps);
        const double frame = 1.0 / 30.0;
        report.Note("Wine: _StartCapture to the first frame (median of 5)",
                    Format("%.1f ms, the platform's own start", startMedian * 1e3));
        report.Figure("Wine: gap of a running size change (median of 10)",
                      Format("%.1f ms, %.1f frames (max %.1f ms)", gapMedian * 1e3, gapMedian / frame,
                             *std::max_element(gaps.gaps.begin(), gaps.gaps.end()) * 1e3),
                      Format("<= %.1f ms (start + 2 frames)", (startMedian + 2 * frame) * 1e3),
                      gaps.mixed == 0 && gapMedian <= startMedian + 2 * frame);
        report.Note("Wine: frames of the old size after the new", Format("%d", gaps.mixed));
    } else {
        report.Figure("Wine: gap of a running size change", "the changes did not all arrive", "", false);
    }
    return report.Summarize() ? 0 : 1;
}
