// capture_tool: lists the machine's cameras and captures from one of them
// through the library's exports, loaded at run time as any client loads
// them; shows the frame rate as it goes (and, asked, each frame's number
// and times) and saves the last frame. It also lists a camera's modes and
// controls, and sets its controls.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "BitmapFile.h"
#include "ClientLibrary.h"
#include "ControlNames.h"
#include "Interrupt.h"
#include "ToolOptions.h"
#include "include/dscapture.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Exports {
#define TOOL_EXPORT_POINTER(ordinal, Name) PFN_##Name Name;
    DSCAPTURE_EXPORTS(TOOL_EXPORT_POINTER)
#undef TOOL_EXPORT_POINTER
};

using Geometry = std::pair<int32_t, int32_t>;

// What the callback hands over to the main thread. The count and the
// times are read while frames arrive, as one snapshot (the sequence is odd
// while the callback writes them); the rest only once the capture has
// stopped, since stopping waits for a running callback to return.
struct FrameStore {
    std::atomic<uint32_t> sequence{0};
    // --frames N keeps exactly N: frames that come before the main thread
    // has stopped the capture are let go, however late it looks.
    std::atomic<int32_t> limit{0}; // 0: every frame
    std::atomic<int32_t> frames{0};
    std::atomic<int64_t> geometry{0};        // width in the low half, height in the high half
    std::atomic<Clock::rep> firstTime{0};
    std::atomic<Clock::rep> lastTime{0};
    std::vector<uint8_t> pixels;             // a copy of the last frame
    std::vector<Geometry> geometries;        // every frame size, in the order they came
    // The camera's own stamps, for the summary: the first and the last
    // stamped frame's number and time, and the frames lost between.
    int64_t firstStampedNumber = 0;
    int64_t firstStampedTime = 0;
    int64_t lastStampedNumber = 0;
    int64_t lastStampedTime = 0;
    int64_t lastNumber = 0;
    int64_t lost = 0;
    bool countsLost = false;
};

FrameStore g_store;

// Each frame's description, when the tool prints them, in a ring: the
// callback writes an entry and then counts it, the main thread prints the
// entries counted since it last looked. A reader that falls half a ring
// behind (it looks every 20 ms) skips to the newest entries. The Windows
// toolchain's thread model has no std::mutex, and the callback need not
// wait for the printing either.
struct FrameTimeLog {
    static const int64_t kEntries = 1024;
    std::atomic<bool> enabled{false};
    std::atomic<int64_t> written{0};
    DSCAPTURE_FRAME entries[kEntries];
};

FrameTimeLog g_times;

struct Progress {
    int32_t frames;
    Clock::rep firstTime;
    Clock::rep lastTime;
    int64_t geometry;
};

// The callback writes a snapshot in well under a microsecond; a read that
// overlapped one takes the next.
Progress ReadProgress()
{
    for (;;) {
        const uint32_t before = g_store.sequence;
        const Progress progress{g_store.frames, g_store.firstTime, g_store.lastTime,
                                g_store.geometry};
        if (!(before & 1) && g_store.sequence == before) {
            return progress;
        }
        std::this_thread::yield();
    }
}

void CountStamps(const DSCAPTURE_FRAME& frame)
{
    if (frame.flags & DSCAPTURE_FRAME_COUNTS_LOST) {
        g_store.countsLost = true;
        if (g_store.lastNumber > 0 && frame.frameNumber > g_store.lastNumber + 1) {
            g_store.lost += frame.frameNumber - g_store.lastNumber - 1;
        }
    }
    g_store.lastNumber = frame.frameNumber;
    if (frame.flags & DSCAPTURE_FRAME_SAMPLE_TIME) {
        if (g_store.firstStampedNumber == 0) {
            g_store.firstStampedNumber = frame.frameNumber;
            g_store.firstStampedTime = frame.sampleTime;
        }
        g_store.lastStampedNumber = frame.frameNumber;
        g_store.lastStampedTime = frame.sampleTime;
    }
}

void DSCAPTURE_CALL OnFrame(const DSCAPTURE_FRAME* pFrame, void*)
{
    const int32_t limit = g_store.limit;
    if (limit > 0 && g_store.frames >= limit) {
        return;
    }
    const Clock::rep now = Clock::now().time_since_epoch().count();
    const int32_t width = pFrame->width;
    const int32_t height = pFrame->height;
    g_store.pixels.assign(pFrame->pixels, pFrame->pixels + pFrame->size);
    CountStamps(*pFrame);
    if (g_times.enabled) {
        const int64_t written = g_times.written.load(std::memory_order_relaxed);
        g_times.entries[written % FrameTimeLog::kEntries] = *pFrame;
        g_times.written.store(written + 1, std::memory_order_release);
    }
    if (g_store.geometries.empty() || g_store.geometries.back() != Geometry(width, height)) {
        g_store.geometries.emplace_back(width, height);
    }
    g_store.sequence++;
    if (g_store.frames == 0) {
        g_store.firstTime = now;
    }
    g_store.lastTime = now;
    g_store.geometry = int64_t(uint32_t(width)) | int64_t(height) << 32;
    g_store.frames++;
    g_store.sequence++;
}

// "1 frame", "2 frames", "0.5 seconds".
std::string Count(double count, const char* pUnit)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g %s%s", count, pUnit, count == 1 ? "" : "s");
    return text;
}

std::string SizeText(int32_t width, int32_t height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

template <class T>
bool Resolve(const ClientLibrary& library, const char* pName, T* pFunction)
{
    *pFunction = reinterpret_cast<T>(library.Find(pName));
    if (!*pFunction) {
        std::fprintf(stderr, "capture_tool: the library has no export %s\n", pName);
    }
    return *pFunction != nullptr;
}

bool ResolveExports(const ClientLibrary& library, Exports* pExports)
{
#define TOOL_EXPORT_RESOLVE(ordinal, Name) Resolve(library, "_" #Name, &pExports->Name) &&
    return DSCAPTURE_EXPORTS(TOOL_EXPORT_RESOLVE) true;
#undef TOOL_EXPORT_RESOLVE
}

std::string Narrow(const wchar_t* pText)
{
    std::string text;
    for (; *pText; pText++) {
        text.push_back(*pText < 128 ? char(*pText) : '?');
    }
    return text;
}

// The name at every position, empty for a device without a readable one:
// such a device still holds its position.
std::vector<std::string> ReadDevices(const Exports& library)
{
    std::vector<std::string> names;
    const int32_t count = library.GetCaptureCount();
    int32_t named = 0;
    for (int32_t position = 0; named < count && position < 1024; position++) {
        wchar_t* pName = library.GetCaptureName(position);
        names.push_back(pName ? Narrow(pName) : std::string());
        if (pName) {
            ClientLibrary::FreeName(pName);
            named++;
        }
    }
    return names;
}

void ListDevices(const std::vector<std::string>& names)
{
    std::printf("%d video capture device%s:\n", int(names.size()), names.size() == 1 ? "" : "s");
    for (size_t position = 0; position < names.size(); position++) {
        std::printf("  %d: %s\n", int(position),
                    names[position].empty() ? "(no readable name)" : names[position].c_str());
    }
}

// A subtype as people name it: the FOURCC's characters, RGB by its depth.
std::string SubtypeText(uint32_t subtype)
{
    if (subtype == DSCAPTURE_SUBTYPE_RGB24) {
        return "RGB24";
    }
    if (subtype == DSCAPTURE_SUBTYPE_RGB32) {
        return "RGB32";
    }
    std::string text;
    for (int shift = 0; shift < 32; shift += 8) {
        const char c = char(subtype >> shift);
        if (c < ' ' || c > '~') {
            return "other";
        }
        text.push_back(c);
    }
    return text;
}

std::string RateRangeText(const DSCAPTURE_MODE& mode)
{
    char text[64];
    if (mode.maxFps <= 0) {
        return "rate not given";
    }
    if (mode.minFps <= 0 || mode.minFps == mode.maxFps) {
        std::snprintf(text, sizeof text, "%g fps", mode.maxFps);
    } else {
        std::snprintf(text, sizeof text, "%g to %g fps", mode.minFps, mode.maxFps);
    }
    return text;
}

// The device's identity, then each of its modes on a line.
int ListModes(const Exports& library, int32_t device, const std::string& name)
{
    std::printf("Device %d: %s\n", device, name.empty() ? "(no readable name)" : name.c_str());
    wchar_t* pPath = nullptr;
    if (library.GetDevicePath(device, &pPath) == DSCAPTURE_OK) {
        std::printf("  path: %s\n", Narrow(pPath).c_str());
        ClientLibrary::FreeName(pPath);
    }
    std::vector<DSCAPTURE_MODE> modes;
    int32_t count = 0;
    int32_t result = library.GetModeCount(device, &count);
    // The list may grow between the count and the listing: ask again.
    while (result == DSCAPTURE_OK || result == DSCAPTURE_BUFFER_TOO_SMALL) {
        modes.resize(size_t(count));
        result = library.GetModes(device, modes.data(), count, &count);
        if (result == DSCAPTURE_OK) {
            break;
        }
    }
    if (result != DSCAPTURE_OK) {
        std::fprintf(stderr, "capture_tool: the modes of device %d cannot be read (result %d)\n",
                     device, int(result));
        return 1;
    }
    modes.resize(size_t(count));
    std::printf("  %d mode%s:\n", int(count), count == 1 ? "" : "s");
    for (const DSCAPTURE_MODE& mode : modes) {
        std::printf("    %-10s %-5s %s\n", SizeText(mode.width, mode.height).c_str(),
                    SubtypeText(mode.subtype).c_str(), RateRangeText(mode).c_str());
    }
    return 0;
}

// --- camera controls

std::string ModesText(int32_t modes)
{
    const bool bAuto = (modes & DSCAPTURE_CONTROL_AUTO) != 0;
    const bool bManual = (modes & DSCAPTURE_CONTROL_MANUAL) != 0;
    return bAuto && bManual ? "auto or manual" : bAuto ? "auto" : bManual ? "manual" : "no mode";
}

// What the option looked like on the command line, for its messages.
std::string SettingText(const ControlSetting& setting)
{
    const std::string name = ControlName(setting.control);
    switch (setting.kind) {
    case ControlSetting::Auto:
        return "--auto " + name;
    case ControlSetting::Default:
        return "--set " + name + "=default";
    case ControlSetting::Value:
        break;
    }
    return "--set " + name + "=" + std::to_string(setting.value);
}

// One line that says why the camera did not take the size: 2 for a size it
// does not list, 1 when it or the platform refused it.
int ModeRefused(const ToolOptions& options, int32_t result)
{
    const std::string size = SizeText(options.width, options.height);
    if (result == DSCAPTURE_NOT_SUPPORTED) {
        std::fprintf(stderr,
                     "capture_tool: --size %s: device %d lists no such size (see --list-modes)\n",
                     size.c_str(), options.device);
        return 2;
    }
    std::fprintf(stderr,
                 "capture_tool: --size %s: device %d refused it, or its frames cannot reach "
                 "the library as RGB (result %d)\n",
                 size.c_str(), options.device, int(result));
    return 1;
}

// The mode the capture is in: the frames' size, and the device's subtype
// and rate behind them.
void PrintMode(const Exports& library, int32_t device)
{
    DSCAPTURE_CAPTURE_MODE mode = {};
    if (library.GetCaptureMode(device, &mode) != DSCAPTURE_OK) {
        return;
    }
    std::printf("Mode: %s from the camera's %s at %g frames a second\n",
                SizeText(mode.width, mode.height).c_str(),
                SubtypeText(mode.subtype).c_str(), mode.fps);
}

// Sets each control in turn on the open capture; the first the camera
// does not take ends it, with one line that says why: 2 for a control or
// value the camera does not have, 1 when the camera fails the call.
int ApplyControls(const Exports& library, int32_t device,
                  const std::vector<ControlSetting>& settings)
{
    for (const ControlSetting& setting : settings) {
        int32_t result = DSCAPTURE_OK;
        switch (setting.kind) {
        case ControlSetting::Value:
            result = library.SetControl(device, setting.control, setting.value);
            break;
        case ControlSetting::Auto:
            result = library.SetControlAuto(device, setting.control);
            break;
        case ControlSetting::Default:
            result = library.SetControlDefault(device, setting.control);
            break;
        }
        if (result == DSCAPTURE_OK) {
            continue;
        }
        DSCAPTURE_CONTROL_RANGE range{};
        const bool bRange =
            library.GetControlRange(device, setting.control, &range) == DSCAPTURE_OK;
        std::string reason = "the camera refused it (result " + std::to_string(result) + ")";
        if (!bRange) {
            reason = std::string("the camera has no ") + ControlName(setting.control) + " control";
        } else if (result == DSCAPTURE_BAD_ARGUMENT) {
            reason = "out of range; the camera takes " + std::to_string(range.minimum) + " to " +
                     std::to_string(range.maximum);
        } else if (result == DSCAPTURE_NOT_SUPPORTED) {
            reason = "the camera offers " + ModesText(range.modes) + " only";
        }
        std::fprintf(stderr, "capture_tool: %s: %s\n", SettingText(setting).c_str(),
                     reason.c_str());
        return result == DSCAPTURE_BAD_ARGUMENT || result == DSCAPTURE_NOT_SUPPORTED ? 2 : 1;
    }
    return 0;
}

// Every control of the list on a line: its range, step, default and
// modes, then its value and mode now; or that the camera has none.
int ListControls(const Exports& library, const ToolOptions& options, const std::string& name)
{
    const int32_t device = options.device;
    std::printf("Device %d: %s\n", device, name.empty() ? "(no readable name)" : name.c_str());
    if (!library.CreateCapture(nullptr, 0, device, 0)) {
        std::fprintf(stderr, "capture_tool: no capture could be opened on device %d\n", device);
        return 1;
    }
    const int status = ApplyControls(library, device, options.controls);
    for (int32_t control = 0; status == 0 && control < DSCAPTURE_CONTROL_COUNT; control++) {
        DSCAPTURE_CONTROL_RANGE range{};
        int32_t value = 0;
        int32_t mode = 0;
        const int32_t result = library.GetControlRange(device, control, &range);
        if (result == DSCAPTURE_NOT_SUPPORTED) {
            std::printf("  %-23s not supported\n", ControlName(control));
            continue;
        }
        if (result != DSCAPTURE_OK ||
            library.GetControl(device, control, &value, &mode) != DSCAPTURE_OK) {
            std::printf("  %-23s cannot be read (result %d)\n", ControlName(control), int(result));
            continue;
        }
        const std::string now = std::to_string(value) + " (" + ModesText(mode) + ")";
        std::printf("  %-23s %-14s range %d to %d, step %d, default %d, %s\n",
                    ControlName(control), now.c_str(), int(range.minimum), int(range.maximum),
                    int(range.step), int(range.defaultValue), ModesText(range.modes).c_str());
    }
    library.ClearCapture(device);
    return status;
}

// The rate the frames came at: the frames after the first over the time
// from the first to the last.
void PrintSummary(const ToolOptions& options)
{
    const int32_t frames = g_store.frames;
    if (frames == 0) {
        std::printf("0 frames\n");
        return;
    }
    std::string sizes;
    for (const Geometry& geometry : g_store.geometries) {
        sizes += (sizes.empty() ? "" : ", then ") + SizeText(geometry.first, geometry.second);
    }
    std::printf("%d frame%s of %s", frames, frames == 1 ? "" : "s", sizes.c_str());
    if (options.width && (g_store.geometries.size() > 1 ||
                          g_store.geometries[0] != Geometry(options.width, options.height))) {
        std::printf(" (asked for %s)", SizeText(options.width, options.height).c_str());
    }
    const Clock::rep first = g_store.firstTime;
    const Clock::rep last = g_store.lastTime;
    if (frames > 1 && last > first) {
        const double span = std::chrono::duration<double>(Clock::duration(last - first)).count();
        std::printf(", first to last in %.2f s: %.1f fps", span, (frames - 1) / span);
        if (options.fps > 0) {
            std::printf(" (asked for %g)", options.fps);
        }
    }
    // The camera's own pace: the frames it numbered over the time it
    // stamped, lost ones included.
    const int64_t numbered = g_store.lastStampedNumber - g_store.firstStampedNumber;
    const int64_t stamped = g_store.lastStampedTime - g_store.firstStampedTime;
    if (numbered > 0 && stamped > 0) {
        std::printf("; by the camera's times %.1f fps", numbered * 1e7 / double(stamped));
    }
    if (g_store.countsLost) {
        std::printf(", %lld lost on the way", (long long)g_store.lost);
    }
    std::printf("\n");
}

// One line for each frame that came since the last call: its number, when
// it arrived and, stamped, when the camera took it, both from the run's
// first frame, and the frames lost before it.
void PrintFrameTimes()
{
    static int64_t s_firstReceived = -1;
    static int64_t s_firstSample = -1;
    static int64_t s_lastNumber = 0;
    static int64_t s_read = 0;
    const int64_t written = g_times.written.load(std::memory_order_acquire);
    if (written - s_read > FrameTimeLog::kEntries / 2) {
        std::printf("    (%lld frames not shown)\n", (long long)(written - s_read));
        s_read = written;
    }
    for (; s_read < written; s_read++) {
        const DSCAPTURE_FRAME frame = g_times.entries[s_read % FrameTimeLog::kEntries];
        if (s_firstReceived < 0) {
            s_firstReceived = frame.receivedTime;
        }
        std::printf("    frame %5lld  arrived %8.3f s", (long long)frame.frameNumber,
                    (frame.receivedTime - s_firstReceived) / 1e7);
        if (frame.flags & DSCAPTURE_FRAME_SAMPLE_TIME) {
            if (s_firstSample < 0) {
                s_firstSample = frame.sampleTime;
            }
            std::printf("  taken %8.3f s", (frame.sampleTime - s_firstSample) / 1e7);
        }
        if ((frame.flags & DSCAPTURE_FRAME_COUNTS_LOST) && s_lastNumber > 0 &&
            frame.frameNumber > s_lastNumber + 1) {
            std::printf("  (%lld lost before it)", (long long)(frame.frameNumber - s_lastNumber - 1));
        }
        std::printf("\n");
        s_lastNumber = frame.frameNumber;
    }
}

// The rate over frames, from the first of them to the last: shown only
// when there are two frames or more to measure between.
std::string RateText(int32_t frameTimes, Clock::rep from, Clock::rep to)
{
    char text[32];
    if (frameTimes < 1 || to <= from) {
        return "    - fps";
    }
    const double span = std::chrono::duration<double>(Clock::duration(to - from)).count();
    std::snprintf(text, sizeof text, "%5.1f fps", frameTimes / span);
    return text;
}

// Frames arrive for the time asked, until the count is reached or until
// Ctrl-C; a capture that stops delivering ends after ten seconds without
// a frame. Each line's rate runs from the last frame of the line before
// (or the first frame) to the newest one.
void WaitForFrames(const ToolOptions& options)
{
    const Clock::time_point start = Clock::now();
    Clock::time_point lastReport = start;
    Progress reported{0, 0, 0, 0};
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const Clock::time_point now = Clock::now();
        const Progress progress = ReadProgress();
        const double elapsed = std::chrono::duration<double>(now - start).count();
        const bool done = Interrupted() || (options.frames > 0 ? progress.frames >= options.frames
                                                               : elapsed >= options.seconds);
        if (options.frameTimes) {
            PrintFrameTimes();
        }
        if (now - lastReport >= std::chrono::seconds(1) || done) {
            const bool anchored = reported.frames > 0;
            const std::string rate =
                RateText(progress.frames - (anchored ? reported.frames : 1),
                         anchored ? reported.lastTime : progress.firstTime, progress.lastTime);
            std::printf("  %6.1f s  %5d frame%s  %s  %dx%d\n", elapsed, progress.frames,
                        progress.frames == 1 ? " " : "s", rate.c_str(), int32_t(progress.geometry),
                        int32_t(progress.geometry >> 32));
            std::fflush(stdout);
            lastReport = now;
            reported = progress;
        }
        const Clock::time_point lastFrame =
            progress.frames ? Clock::time_point(Clock::duration(progress.lastTime)) : start;
        if (done || (options.frames > 0 && now - lastFrame > std::chrono::seconds(10))) {
            if (Interrupted()) {
                std::printf("Interrupted after %.1f s\n", elapsed);
            }
            return;
        }
    }
}

// Why a capture delivered nothing, as its state tells, with the system's
// code for a support request; read before the capture is stopped, which
// would make a failed start look stopped.
std::string SilenceReason(const Exports& library, int32_t device)
{
    int32_t state = DSCAPTURE_STATE_EMPTY;
    int32_t failure = 0;
    if (library.GetCaptureState(device, &state, &failure) != DSCAPTURE_OK) {
        return "";
    }
    const char* pText = "";
    switch (state) {
    case DSCAPTURE_STATE_NO_DEVICE:
        pText = "there is no camera at that position";
        break;
    case DSCAPTURE_STATE_UNCONNECTED:
        pText = "the camera's stream cannot be connected (no converter for its formats, or the "
                "camera refused)";
        break;
    case DSCAPTURE_STATE_DEVICE_LOST:
        pText = "the camera was unplugged";
        break;
    case DSCAPTURE_STATE_RUN_FAILED:
        pText = "the camera would not start (in use by another program, or refused by the "
                "system's camera privacy setting)";
        break;
    case DSCAPTURE_STATE_RUNNING:
        pText = "the capture ran, but the camera sent nothing";
        break;
    default:
        pText = "the capture is not running";
        break;
    }
    char code[48] = "";
    if (failure != 0) {
        std::snprintf(code, sizeof code, "; the system answered 0x%08X", unsigned(failure));
    }
    return std::string(": ") + pText + code;
}

int Capture(const Exports& library, const ToolOptions& options, const std::string& output)
{
    g_times.enabled = options.frameTimes;
    if (library.CreateCaptureEx(options.device, &OnFrame, nullptr, 0) != DSCAPTURE_OK) {
        std::fprintf(stderr, "capture_tool: no capture could be opened on device %d\n",
                     options.device);
        return 1;
    }
    // A size comes with the rate asked (0: the one its type comes with); a
    // rate alone goes on the camera's own size.
    if (options.width) {
        const int32_t result = library.SetCaptureMode(options.device, options.width,
                                                      options.height, options.fps,
                                                      DSCAPTURE_SUBTYPE_OTHER);
        if (result != DSCAPTURE_OK) {
            library.ClearCapture(options.device);
            return ModeRefused(options, result);
        }
    } else if (options.fps > 0) {
        library.SetFrameRate(options.device, options.fps);
    }
    PrintMode(library, options.device);
    const int status = ApplyControls(library, options.device, options.controls);
    if (status != 0) {
        library.ClearCapture(options.device);
        return status;
    }
    std::printf("Capturing from device %d for %s (Ctrl-C stops it sooner)\n", options.device,
                options.frames > 0 ? Count(options.frames, "frame").c_str()
                                   : Count(options.seconds, "second").c_str());
    CatchInterrupt();
    g_store.limit = options.frames;
    library.StartCapture(options.device);
    WaitForFrames(options);
    const std::string silence = g_store.frames == 0 ? SilenceReason(library, options.device) : "";
    library.StopCapture(options.device);
    library.ClearCapture(options.device);
    // The frames that came after the last report.
    if (options.frameTimes) {
        PrintFrameTimes();
    }

    PrintSummary(options);
    const int failed = Interrupted() ? kInterruptedExitCode : 1;
    if (g_store.frames == 0) {
        std::fprintf(stderr, "capture_tool: no frame arrived%s\n", silence.c_str());
        return failed;
    }
    const Geometry last = g_store.geometries.back();
    const std::string reason = WriteBitmapFile(output, g_store.pixels, last.first, last.second);
    if (!reason.empty()) {
        std::fprintf(stderr, "capture_tool: cannot write %s: %s\n", output.c_str(), reason.c_str());
        return failed;
    }
    std::printf("Last frame (%s) written to %s\n", SizeText(last.first, last.second).c_str(),
                output.c_str());
    return Interrupted() ? kInterruptedExitCode : 0;
}

// The output file as the user named it, taken from the folder the tool
// runs in.
std::string OutputPath(const std::string& name)
{
    std::error_code error;
    const std::filesystem::path path = std::filesystem::absolute(name, error);
    return error ? name : path.lexically_normal().string();
}

} // namespace

int main(int argc, char** argv)
{
    ToolOptions options;
    std::string message;
    switch (ParseToolOptions(argc, argv, &options, &message)) {
    case ToolCommand::Help:
        std::printf("%s", ToolUsage().c_str());
        return 0;
    case ToolCommand::Refused:
        std::fprintf(stderr, "%s\n", message.c_str());
        return 2;
    case ToolCommand::Capture:
        break;
    }
    const std::string output = OutputPath(options.output);
    if (!options.listOnly && !options.listModes && !options.listControls) {
        const std::string reason = CheckBitmapFileWritable(output);
        if (!reason.empty()) {
            std::fprintf(stderr, "%s\n", OutputNotWritable(output, reason).c_str());
            return 2;
        }
    }

    ClientLibrary library;
    std::string reason;
    if (!library.Load(&reason)) {
        std::fprintf(stderr, "capture_tool: %s\n", reason.c_str());
        return 1;
    }
    Exports exports{};
    if (!ResolveExports(library, &exports)) {
        return 1;
    }
    const std::vector<std::string> devices = ReadDevices(exports);
    if (devices.empty()) {
        std::printf("No video capture devices found.\n");
        return options.listOnly ? 0 : 1;
    }
    if (!options.listOnly && options.device >= int32_t(devices.size())) {
        std::fprintf(stderr, "%s\n", DeviceOutOfRange(options.device, int32_t(devices.size())).c_str());
        return 2;
    }
    if (options.listModes) {
        return ListModes(exports, options.device, devices[size_t(options.device)]);
    }
    if (options.listControls) {
        return ListControls(exports, options, devices[size_t(options.device)]);
    }
    ListDevices(devices);
    return options.listOnly ? 0 : Capture(exports, options, output);
}
