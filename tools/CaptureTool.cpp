// capture_tool: lists the machine's cameras and captures from one of them
// through the library's nine exports, loaded at run time as any client
// loads them; shows the frame rate as it goes and saves the last frame.
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BitmapFile.h"
#include "include/dscapture.h"
#include "simcom.h"

namespace {

struct Options {
    bool listOnly = false;
    int32_t device = 0;
    int32_t frames = 0;          // stop after this many frames, when set
    double seconds = 3.0;        // else after this long
    int32_t width = 0;           // 0: the device's own format
    int32_t height = 0;
    double fps = 0.0;            // 0: the device's own rate
    std::string output = "frame.bmp";
};

struct Exports {
    PFN_GetCaptureCount GetCaptureCount;
    PFN_GetCaptureName GetCaptureName;
    PFN_CreateCapture CreateCapture;
    PFN_StartCapture StartCapture;
    PFN_StopCapture StopCapture;
    PFN_ClearCapture ClearCapture;
    PFN_SetVideoResolution SetVideoResolution;
    PFN_SetFrameRate SetFrameRate;
};

// What the callback hands over to the main thread: a copy of the last
// frame, since the buffer is only valid during the call.
struct FrameStore {
    std::mutex lock;
    std::vector<uint8_t> pixels;
    int32_t width = 0;
    int32_t height = 0;
    std::atomic<int32_t> frames{0};
};

FrameStore g_store;

void DSCAPTURE_CALL OnFrame(unsigned char* pixels, int32_t size, int32_t width, int32_t height,
                            int32_t, int32_t, int32_t)
{
    {
        std::lock_guard<std::mutex> guard(g_store.lock);
        g_store.pixels.assign(pixels, pixels + size);
        g_store.width = width;
        g_store.height = height;
    }
    g_store.frames++;
}

void Usage()
{
    std::printf(
        "usage: capture_tool [--list] [--device N] [--frames N | --seconds S]\n"
        "                    [--size 320x240|640x480] [--fps F] [--output FILE.bmp]\n"
        "Without arguments: lists the cameras, captures 3 seconds from the first one\n"
        "and writes its last frame to frame.bmp.\n");
}

bool ParseOptions(int argc, char** argv, Options* pOptions)
{
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--list") {
            pOptions->listOnly = true;
        } else if (arg == "--device" && hasValue) {
            pOptions->device = std::atoi(argv[++i]);
        } else if (arg == "--frames" && hasValue) {
            pOptions->frames = std::atoi(argv[++i]);
        } else if (arg == "--seconds" && hasValue) {
            pOptions->seconds = std::atof(argv[++i]);
        } else if (arg == "--size" && hasValue) {
            if (std::sscanf(argv[++i], "%dx%d", &pOptions->width, &pOptions->height) != 2) {
                return false;
            }
        } else if (arg == "--fps" && hasValue) {
            pOptions->fps = std::atof(argv[++i]);
        } else if (arg == "--output" && hasValue) {
            pOptions->output = argv[++i];
        } else {
            return false;
        }
    }
    return true;
}

template <class T>
bool Resolve(void* pLibrary, const char* pName, T* pFunction)
{
    *pFunction = reinterpret_cast<T>(dlsym(pLibrary, pName));
    if (!*pFunction) {
        std::fprintf(stderr, "capture_tool: the library has no export %s\n", pName);
    }
    return *pFunction != nullptr;
}

bool ResolveExports(void* pLibrary, Exports* pExports)
{
    return Resolve(pLibrary, "_GetCaptureCount", &pExports->GetCaptureCount) &&
           Resolve(pLibrary, "_GetCaptureName", &pExports->GetCaptureName) &&
           Resolve(pLibrary, "_CreateCapture", &pExports->CreateCapture) &&
           Resolve(pLibrary, "_StartCapture", &pExports->StartCapture) &&
           Resolve(pLibrary, "_StopCapture", &pExports->StopCapture) &&
           Resolve(pLibrary, "_ClearCapture", &pExports->ClearCapture) &&
           Resolve(pLibrary, "_SetVideoResolution", &pExports->SetVideoResolution) &&
           Resolve(pLibrary, "_SetFrameRate", &pExports->SetFrameRate);
}

std::string Narrow(const wchar_t* pText)
{
    std::string text;
    for (; *pText; pText++) {
        text.push_back(*pText < 128 ? char(*pText) : '?');
    }
    return text;
}

// Lists the devices and answers how many positions they take: a device
// without a readable name still holds a position.
int32_t ListDevices(const Exports& library)
{
    const int32_t count = library.GetCaptureCount();
    if (count == 0) {
        std::printf("No video capture devices found.\n");
        return 0;
    }
    std::printf("%d video capture device%s:\n", count, count == 1 ? "" : "s");
    int32_t named = 0;
    int32_t position = 0;
    for (; named < count && position < 1024; position++) {
        wchar_t* pName = library.GetCaptureName(position);
        if (!pName) {
            std::printf("  %d: (no readable name)\n", position);
            continue;
        }
        std::printf("  %d: %s\n", position, Narrow(pName).c_str());
        SysFreeString(pName);
        named++;
    }
    return position;
}

int Capture(const Exports& library, const Options& options)
{
    if (!library.CreateCapture(&OnFrame, 0, options.device, 0)) {
        std::fprintf(stderr, "capture_tool: no capture could be opened on device %d\n",
                     options.device);
        return 1;
    }
    if (options.width || options.height) {
        library.SetVideoResolution(options.device, 24, options.width, options.height,
                                   options.fps > 0 ? int32_t(options.fps) : 30);
    }
    if (options.fps > 0) {
        library.SetFrameRate(options.device, options.fps);
    }
    std::printf("Capturing from device %d", options.device);
    if (options.frames > 0) {
        std::printf(" for %d frames\n", options.frames);
    } else {
        std::printf(" for %.1f seconds\n", options.seconds);
    }

    library.StartCapture(options.device);
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    Clock::time_point lastReport = start;
    int32_t framesAtLastReport = 0;
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const Clock::time_point now = Clock::now();
        const int32_t frames = g_store.frames;
        const double elapsed = std::chrono::duration<double>(now - start).count();
        const bool done = options.frames > 0 ? frames >= options.frames
                                             : elapsed >= options.seconds;
        const double sinceReport = std::chrono::duration<double>(now - lastReport).count();
        if (sinceReport >= 1.0 || done) {
            std::lock_guard<std::mutex> guard(g_store.lock);
            std::printf("  %6.1f s  %5d frames  %5.1f fps  %dx%d\n", elapsed, frames,
                        sinceReport > 0 ? (frames - framesAtLastReport) / sinceReport : 0.0,
                        g_store.width, g_store.height);
            std::fflush(stdout);
            lastReport = now;
            framesAtLastReport = frames;
        }
        // A capture that delivers nothing still ends, after its time or,
        // when counting frames, after ten seconds without any.
        if (done || (options.frames > 0 && elapsed > 10.0 && frames == 0)) {
            break;
        }
    }
    library.StopCapture(options.device);
    library.ClearCapture(options.device);

    std::lock_guard<std::mutex> guard(g_store.lock);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("%d frames in %.2f s: %.1f fps on average\n", int(g_store.frames), seconds,
                g_store.frames / seconds);
    if (g_store.pixels.empty()) {
        std::fprintf(stderr, "capture_tool: no frame arrived\n");
        return 1;
    }
    if (!WriteBitmapFile(options.output, g_store.pixels, g_store.width, g_store.height)) {
        std::fprintf(stderr, "capture_tool: cannot write %s\n", options.output.c_str());
        return 1;
    }
    std::printf("Last frame (%dx%d) written to %s\n", g_store.width, g_store.height,
                options.output.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        Usage();
        return 0;
    }
    if (!ParseOptions(argc, argv, &options)) {
        Usage();
        return 2;
    }
    const char* pPath = std::getenv("DSCAPTURE_LIBRARY");
    void* pLibrary = dlopen(pPath ? pPath : DSCAPTURE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!pLibrary) {
        std::fprintf(stderr, "capture_tool: %s\n", dlerror());
        return 1;
    }
    Exports library{};
    int result = 1;
    if (ResolveExports(pLibrary, &library)) {
        const int32_t positions = ListDevices(library);
        if (options.listOnly) {
            result = 0;
        } else if (options.device < 0 || options.device >= positions) {
            std::fprintf(stderr, "capture_tool: there is no device at position %d\n",
                         options.device);
        } else {
            result = Capture(library, options);
        }
    }
    dlclose(pLibrary);
    return result;
}
