// A long random run of client calls over 32 slots on devices of every shape
// the platform offers, webcams among them, with or without the platform's
// converters: creating, starting, stopping, clearing, format
// requests with any value, reads, and now and then a camera unplugged. No
// frame may arrive once a stop or a clear of its capture has returned, and
// at the end the platform is back where it was. The seed is printed with every failure; SOAK_SEED=N replays
// a run, SOAK_OPERATIONS=N changes its length.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "LibraryTest.h"
#include "simctl.h"

namespace {

const int kSlots = 32;
const int kDefaultOperations = 10000;

// Captures are numbered as they are created; the number is the callback's
// context, so every frame names the capture it belongs to.
const int kMaxCaptures = 1 << 16;

// Where each capture stands, as the client has asked: a start is marked
// before its call, since frames may come from then on; a stop, a clear or
// a replacing create is marked Stopping before its call and Stopped once
// it has returned.
enum class Phase { Stopped, Running, Stopping };
std::array<std::atomic<Phase>, kMaxCaptures> g_phases;
std::atomic<int> g_framesAfterStop{0};
std::atomic<int> g_callbacksOutlivingStop{0};
std::atomic<int> g_badFrames{0};
std::atomic<int> g_frames{0};

// What the devices deliver in RGB24, the webcams' sizes through a
// converter among them: the size is the one the platform defines for the
// geometry, rows padded to 4 bytes but not counted.
struct Geometry {
    int32_t width;
    int32_t height;
    int32_t size;
};
const Geometry kDelivered[] = {{320, 240, 230400}, {640, 480, 921600},   {350, 240, 252000},
                               {160, 120, 57600},  {1280, 720, 2764800}, {1920, 1080, 6220800}};

bool IsDelivered(int32_t size, int32_t width, int32_t height)
{
    for (const Geometry& geometry : kDelivered) {
        if (width == geometry.width && height == geometry.height && size == geometry.size) {
            return true;
        }
    }
    return false;
}

void DSCAPTURE_CALL SoakCallback(unsigned char* pixels, int32_t size, int32_t width,
                                 int32_t height, int32_t, int32_t, int32_t context)
{
    g_frames++;
    if (context < 0 || context >= kMaxCaptures) {
        g_framesAfterStop++;
        return;
    }
    std::atomic<Phase>& phase = g_phases[size_t(context)];
    const bool bMayStart = phase != Phase::Stopped;
    if (!bMayStart) {
        g_framesAfterStop++;
    }
    if (!pixels || !IsDelivered(size, width, height)) {
        g_badFrames++;
    }
    // Stopped is marked only once the stop has returned, and a stop returns
    // only once the callback in progress has.
    if (bMayStart && phase == Phase::Stopped) {
        g_callbacksOutlivingStop++;
    }
}

// Marked before a call that stops the capture, if it runs.
void MarkStopping(int capture)
{
    if (capture >= 0) {
        Phase running = Phase::Running;
        g_phases[size_t(capture)].compare_exchange_strong(running, Phase::Stopping);
    }
}

// Marked once that call has returned.
void MarkStopped(int capture)
{
    if (capture >= 0) {
        g_phases[size_t(capture)] = Phase::Stopped;
    }
}

SimFormat Format(const GUID& subtype, LONG width, LONG height, WORD bits,
                 const GUID& formattype = FORMAT_VideoInfo, LONG formatSize = -1)
{
    return SimFormat{subtype, formattype, width, height, bits, 333333, formatSize};
}

// One kind of device: its pins, its formats and how it takes changes.
struct DeviceShape {
    const wchar_t* name; // null: no readable name
    int pinLayout;
    std::vector<SimFormat> formats; // empty: the default list
    int formatChange;
    const char* failingOperation; // of the device's moniker, or null
    int preset = SIM_PRESET_DEFAULT; // applied first: formats, pins and changes
};

std::vector<DeviceShape> Shapes()
{
    const SimFormat rgb320 = Format(MEDIASUBTYPE_RGB24, 320, 240, 24);
    const SimFormat rgb640 = Format(MEDIASUBTYPE_RGB24, 640, 480, 24);
    return {
        {L"Plain", SIM_PINS_CAPTURE_PREVIEW, {}, SIM_FORMAT_DYNAMIC, nullptr},
        {L"Capture pin only", SIM_PINS_CAPTURE_ONLY, {}, SIM_FORMAT_DYNAMIC, nullptr},
        {L"Preview pin of its own", SIM_PINS_CAPTURE_PREVIEW_INDEPENDENT, {}, SIM_FORMAT_DYNAMIC,
         nullptr},
        {L"Formats on the second pin", SIM_PINS_FORMATS_ON_SECOND, {}, SIM_FORMAT_DYNAMIC, nullptr},
        {L"No pins", SIM_PINS_NONE, {}, SIM_FORMAT_DYNAMIC, nullptr},
        {L"Changes only when stopped", SIM_PINS_CAPTURE_PREVIEW, {}, SIM_FORMAT_NOT_STOPPED, nullptr},
        {L"The usual camera", SIM_PINS_CAPTURE_ONLY, {}, SIM_FORMAT_NOT_STOPPED, nullptr},
        {nullptr, SIM_PINS_CAPTURE_PREVIEW, {}, SIM_FORMAT_DYNAMIC, nullptr},
        {L"Top-down, large first", SIM_PINS_CAPTURE_ONLY,
         {Format(MEDIASUBTYPE_RGB24, 640, -480, 24), Format(MEDIASUBTYPE_RGB24, 320, -240, 24)},
         SIM_FORMAT_DYNAMIC, nullptr},
        {L"YUV only", SIM_PINS_CAPTURE_PREVIEW,
         {Format(MEDIASUBTYPE_YUY2, 320, 240, 16), Format(MEDIASUBTYPE_YUY2, 640, 480, 16)},
         SIM_FORMAT_DYNAMIC, nullptr},
        {L"Odd sizes", SIM_PINS_CAPTURE_PREVIEW,
         {Format(MEDIASUBTYPE_RGB24, 350, 240, 24), rgb640, Format(MEDIASUBTYPE_RGB32, 320, 240, 32)},
         SIM_FORMAT_DYNAMIC, nullptr},
        {L"Broken format blocks", SIM_PINS_CAPTURE_PREVIEW,
         {Format(MEDIASUBTYPE_RGB24, 320, 240, 24, FORMAT_VideoInfo2),
          Format(MEDIASUBTYPE_RGB24, 320, 240, 24, FORMAT_VideoInfo, 40),
          Format(MEDIASUBTYPE_RGB24, 320, 240, 24, FORMAT_VideoInfo, 0), rgb320},
         SIM_FORMAT_DYNAMIC, nullptr},
        {L"Cannot be bound", SIM_PINS_CAPTURE_PREVIEW, {}, SIM_FORMAT_DYNAMIC, "BindToObject"},
        {L"Unreadable properties", SIM_PINS_CAPTURE_PREVIEW, {}, SIM_FORMAT_DYNAMIC, "BindToStorage"},
        {L"Webcam", SIM_PINS_CAPTURE_STILL, {}, SIM_FORMAT_NOT_STOPPED, nullptr, SIM_PRESET_WEBCAM},
        {L"Webcam without MJPG", SIM_PINS_CAPTURE_ONLY, {}, SIM_FORMAT_NOT_STOPPED, nullptr,
         SIM_PRESET_WEBCAM_UNCOMPRESSED},
    };
}

void AddDevices()
{
    SimResetPlatform(0);
    const std::vector<DeviceShape> shapes = Shapes();
    for (const DeviceShape& shape : shapes) {
        const int device = SimAddDevice(shape.name);
        SimDeviceApplyPreset(device, shape.preset);
        SimDeviceSetPinLayout(device, shape.pinLayout);
        if (!shape.formats.empty()) {
            SimDeviceSetFormats(device, shape.formats.data(), int(shape.formats.size()));
        }
        SimDeviceSetFormatChangeMode(device, shape.formatChange);
        // The webcams have controls of their own; every third other shape
        // gets both interfaces, so that control calls meet both kinds.
        if (shape.preset == SIM_PRESET_DEFAULT && device % 3 == 0) {
            SimDeviceSetControls(device, SIM_CONTROLS_STUDIO);
        }
        if (shape.failingOperation) {
            SimDeviceFail(device, shape.failingOperation, E_FAIL);
        }
    }
}

int EnvironmentNumber(const char* name, int fallback)
{
    const char* value = std::getenv(name);
    return value && *value ? std::atoi(value) : fallback;
}

// Values a client might pass, sensible or not.
const int32_t kSizes[] = {320, 240, 640, 480, 0, -1, -320, -240, 350, 1, INT_MAX, INT_MIN};
const int32_t kBits[] = {24, 0, 16, 32, -24, 8, INT_MAX, INT_MIN};
const int32_t kWholeRates[] = {30, 15, 5, 60, 1, 0, -1, -30, 1000000, INT_MAX, INT_MIN};
const double kRates[] = {30.0,
                         15.0,
                         29.97,
                         7.5,
                         0.0,
                         -0.0,
                         -15.0,
                         1e-300,
                         1e300,
                         1e7,
                         4294967296.0,
                         std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::denorm_min()};
const int32_t kStrayIndices[] = {-1, -1024, 1024, 4096, INT_MAX, INT_MIN};

class SoakTest : public LibraryTest {};

TEST_F(SoakTest, RandomClientCallsLeaveNothingBehind)
{
    const unsigned seed = unsigned(EnvironmentNumber(
        "SOAK_SEED", int(std::chrono::steady_clock::now().time_since_epoch().count() & INT_MAX)));
    const int operations = EnvironmentNumber("SOAK_OPERATIONS", kDefaultOperations);
    SCOPED_TRACE("replay with SOAK_SEED=" + std::to_string(seed));
    std::printf("soak seed %u, %d operations\n", seed, operations);

    AddDevices();
    // Both ways a smart tee's preview may treat a renderer that still holds
    // its buffers, one per run.
    SimSetSmartTeePreview(seed % 2 ? SIM_TEE_PREVIEW_WAITS : SIM_TEE_PREVIEW_DROPS);
    // With the platform's converters (Windows) or without (Wine 8.0), one
    // per run.
    SimSetConverterProfile(seed / 2 % 2 ? SIM_CONVERTERS_WINDOWS : SIM_CONVERTERS_NONE);
    m_baseline = PlatformCounters::Now();
    ASSERT_TRUE(m_library.Load());
    for (auto& phase : g_phases) {
        phase = Phase::Stopped;
    }
    g_framesAfterStop = 0;
    g_callbacksOutlivingStop = 0;
    g_badFrames = 0;
    g_frames = 0;

    std::mt19937 random(seed);
    auto pick = [&](auto& table) {
        return table[std::uniform_int_distribution<size_t>(0, std::size(table) - 1)(random)];
    };
    auto chance = [&](int percent) {
        return std::uniform_int_distribution<int>(0, 99)(random) < percent;
    };

    // The capture each slot holds, by number, or -1.
    std::array<int, kSlots> slotCapture;
    slotCapture.fill(-1);
    int nextCapture = 0;
    const int devices = SimDeviceCount();

    for (int step = 0; step < operations && !HasFatalFailure(); step++) {
        SCOPED_TRACE("operation " + std::to_string(step));
        const bool stray = chance(3);
        // Most calls go to the slots that have a device behind them.
        const int slot =
            std::uniform_int_distribution<int>(0, chance(75) ? devices - 1 : kSlots - 1)(random);
        const int32_t index = stray ? pick(kStrayIndices) : slot;
        // Rarely, a camera is pulled out: the library's directory still
        // walks the list it had, the camera's captures fall silent.
        if (chance(1) && chance(20) && SimDeviceCount() > devices - 3) {
            SimUnplugDevice(std::uniform_int_distribution<int>(0, SimDeviceCount() - 1)(random));
        }
        const int operation = std::uniform_int_distribution<int>(0, 10)(random);
        switch (operation) {
        case 0: {
            const int capture = nextCapture++ % kMaxCaptures;
            g_phases[size_t(capture)] = Phase::Stopped;
            const int replaced = stray ? -1 : slotCapture[size_t(slot)];
            MarkStopping(replaced);
            const bool created = m_library.CreateCapture(chance(5) ? nullptr : &SoakCallback,
                                                         capture, index, step) == 1;
            if (stray) {
                EXPECT_FALSE(created) << "a capture in slot " << index;
                break;
            }
            // There are devices, so a capture is always built; the one it
            // replaces has been taken down.
            EXPECT_TRUE(created);
            MarkStopped(replaced);
            slotCapture[size_t(slot)] = capture;
            break;
        }
        case 1:
        case 2:
            if (!stray && slotCapture[size_t(slot)] >= 0) {
                g_phases[size_t(slotCapture[size_t(slot)])] = Phase::Running;
            }
            m_library.StartCapture(index);
            break;
        case 3: {
            const int stopped = stray ? -1 : slotCapture[size_t(slot)];
            MarkStopping(stopped);
            m_library.StopCapture(index);
            MarkStopped(stopped);
            break;
        }
        case 4: {
            const int cleared = stray ? -1 : slotCapture[size_t(slot)];
            MarkStopping(cleared);
            m_library.ClearCapture(index);
            MarkStopped(cleared);
            if (!stray) {
                slotCapture[size_t(slot)] = -1;
            }
            break;
        }
        case 5:
            if (chance(70)) {
                const bool large = chance(50);
                m_library.SetVideoResolution(index, 24, large ? 640 : 320, large ? 480 : 240,
                                             pick(kWholeRates));
            } else {
                m_library.SetVideoResolution(index, pick(kBits), pick(kSizes), pick(kSizes),
                                             pick(kWholeRates));
            }
            break;
        case 6:
            m_library.SetFrameRate(index, pick(kRates));
            break;
        case 7: {
            const int64_t resolution = m_library.GetResolution(index);
            if (stray || slotCapture[size_t(slot)] < 0) {
                EXPECT_EQ(0, resolution);
            }
            break;
        }
        case 8: {
            EXPECT_EQ(devices - 2, m_library.GetCaptureCount()) << "two devices have no name";
            wchar_t* pName = m_library.GetCaptureName(chance(80) ? slot : index);
            SysFreeString(pName);
            break;
        }
        case 9:
            // Lets the running captures stream for a moment between calls.
            std::this_thread::sleep_for(std::chrono::milliseconds(chance(50) ? 1 : 10));
            break;
        case 10: {
            // A control, sometimes none of the list, read or set while the
            // capture may stream; a slot without a capture never answers OK.
            const int32_t control =
                std::uniform_int_distribution<int32_t>(-1, DSCAPTURE_CONTROL_COUNT)(random);
            int32_t value = 0;
            int32_t mode = 0;
            const int32_t result =
                chance(50) ? m_library.GetControl(index, control, &value, &mode)
                           : m_library.SetControl(index, control,
                                                  std::uniform_int_distribution<int32_t>(
                                                      -20000, 20000)(random));
            if (stray || slotCapture[size_t(slot)] < 0) {
                EXPECT_NE(DSCAPTURE_OK, result);
            }
            break;
        }
        }
    }

    for (int slot = 0; slot < kSlots; slot++) {
        MarkStopping(slotCapture[size_t(slot)]);
        m_library.ClearCapture(slot);
        MarkStopped(slotCapture[size_t(slot)]);
    }
    m_library.Unload();
    EXPECT_EQ(0, g_framesAfterStop.load()) << "frames arrived after a stop or clear returned";
    EXPECT_EQ(0, g_callbacksOutlivingStop.load())
        << "a stop or clear returned while its capture's callback ran";
    EXPECT_EQ(0, g_badFrames.load()) << "frames with a wrong geometry";
    EXPECT_GT(g_frames.load(), 0) << "nothing streamed at all";
    std::printf("soak: %d frames delivered\n", g_frames.load());
}

} // namespace
