// Random sequences of the exports, with any 32-bit index and any
// values, on the library loaded by path as a client loads it (once: the
// fuzzer's coverage counters cannot follow a module that is unloaded). No
// frame may arrive once a stop or clear of its capture has returned; every
// frame is sized by its geometry; every input ends with its captures cleared
// and nothing left.
#include <dlfcn.h>

#include <array>
#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

#include "FuzzChecks.h"
#include "FuzzInput.h"
#include "PlatformCounters.h"
#include "include/dscapture.h"
#include "simctl.h"

namespace {

void Fail(const char* pWhat)
{
    FuzzFail("exports fuzz", pWhat);
}

// Each capture gets a number of its own as the callback's context.
const int kCaptureRing = 1 << 16;
std::array<std::atomic<bool>, kCaptureRing> g_mayDeliver;

void DSCAPTURE_CALL CheckFrame(unsigned char* pixels, int32_t size, int32_t width, int32_t height,
                               int32_t, int32_t, int32_t context)
{
    if (!g_mayDeliver[size_t(uint32_t(context)) % kCaptureRing]) {
        Fail("a frame arrived after its capture was stopped or cleared");
    }
    if (!pixels || width < 0 || height < 0 || int64_t(size) != int64_t(width) * height * 3) {
        Fail("a frame whose size does not match its geometry");
    }
    if (size > 0) {
        volatile unsigned char edge = pixels[size - 1];
        (void)edge;
    }
}

// The extended callback: the capture's number rides in the user value.
void DSCAPTURE_CALL CheckDescribedFrame(const DSCAPTURE_FRAME* frame, void* user)
{
    if (!g_mayDeliver[size_t(reinterpret_cast<uintptr_t>(user)) % kCaptureRing]) {
        Fail("a described frame arrived after its capture was stopped or cleared");
    }
    if (!frame || !frame->pixels || frame->width < 0 || frame->height < 0 ||
        int64_t(frame->size) != int64_t(frame->stride) * frame->height ||
        frame->stride < int64_t(frame->width) * 3 || frame->frameNumber < 1) {
        Fail("a described frame that does not fit together");
    }
    if (frame->size > 0) {
        volatile unsigned char edge = frame->pixels[frame->size - 1];
        (void)edge;
    }
}

struct Exports {
    void* pHandle = nullptr;
#define FUZZ_EXPORT_POINTER(ordinal, Name) PFN_##Name Name;
    DSCAPTURE_EXPORTS(FUZZ_EXPORT_POINTER)
#undef FUZZ_EXPORT_POINTER

    template <class T>
    void Find(T* pFunction, const char* pName)
    {
        *pFunction = reinterpret_cast<T>(dlsym(pHandle, pName));
        if (!*pFunction) {
            Fail(pName);
        }
    }

    void Load()
    {
        pHandle = dlopen(DSCAPTURE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!pHandle) {
            Fail(dlerror());
        }
#define FUZZ_EXPORT_FIND(ordinal, Name) Find(&Name, "_" #Name);
        DSCAPTURE_EXPORTS(FUZZ_EXPORT_FIND)
#undef FUZZ_EXPORT_FIND
    }
};

// Mostly the few slots that have devices behind them, sometimes any value.
int32_t PickIndex(FuzzInput& input)
{
    const uint8_t choice = input.Byte();
    return choice < 224 ? int32_t(choice % 4) : input.Read<int32_t>();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    static bool bDevices = [] {
        SimResetPlatform(0);
        // Two shapes of camera: one with a preview pin of its own, one
        // whose capture pin the builder splits with a smart tee; and a
        // webcam without RGB, whose frames reach the sink through the
        // platform's YUV converter.
        // The first camera has both property interfaces, the second none,
        // the webcam its own ranges.
        const int nFirst = SimAddDevice(L"Fuzz Camera 1");
        SimDeviceSetPinLayout(nFirst, SIM_PINS_CAPTURE_PREVIEW);
        SimDeviceSetControls(nFirst, SIM_CONTROLS_STUDIO);
        SimDeviceSetPinLayout(SimAddDevice(L"Fuzz Camera 2"), SIM_PINS_CAPTURE_ONLY);
        SimAddDevice(nullptr);
        SimDeviceApplyPreset(SimAddDevice(L"Fuzz Webcam"), SIM_PRESET_WEBCAM_UNCOMPRESSED);
        SimSetConverterProfile(SIM_CONVERTERS_WINDOWS);
        return true;
    }();
    (void)bDevices;
    static int nextCapture = 0;

    static Exports library;
    if (!library.pHandle) {
        library.Load();
    }
    const PlatformCounters before = PlatformCounters::Now();
    // The capture in each slot the input touched, by number.
    std::map<int32_t, int> captures;
    auto forget = [&](int32_t index) {
        auto it = captures.find(index);
        if (it != captures.end()) {
            g_mayDeliver[size_t(it->second)] = false;
        }
    };

    FuzzInput input(pData, nSize);
    while (!input.Done()) {
        const int32_t index = PickIndex(input);
        switch (input.Choice(15)) {
        case 0: {
            const int capture = nextCapture++ % kCaptureRing;
            g_mayDeliver[size_t(capture)] = false;
            const bool bCreated = library.CreateCapture(input.Flag() ? &CheckFrame : nullptr,
                                                        capture, index, input.Read<int32_t>());
            if (bCreated) {
                forget(index);
                captures[index] = capture;
            }
            break;
        }
        case 1: {
            auto it = captures.find(index);
            if (it != captures.end()) {
                g_mayDeliver[size_t(it->second)] = true;
            }
            library.StartCapture(index);
            break;
        }
        case 2:
            library.StopCapture(index);
            forget(index);
            break;
        case 3:
            library.ClearCapture(index);
            forget(index);
            captures.erase(index);
            break;
        case 4: {
            const int32_t bits = input.Read<int32_t>();
            const int32_t width = input.Read<int32_t>();
            const int32_t height = input.Read<int32_t>();
            library.SetVideoResolution(index, bits, width, height, input.Read<int32_t>());
            break;
        }
        case 5:
            library.SetFrameRate(index, input.Read<double>());
            break;
        case 6:
            library.GetResolution(index);
            break;
        case 7:
            SysFreeString(library.GetCaptureName(index));
            break;
        case 8:
            library.GetCaptureCount();
            break;
        case 9:
            // Lets the running captures stream for a moment.
            std::this_thread::sleep_for(std::chrono::milliseconds(input.Choice(8)));
            break;
        case 10: {
            // Every device's identity finds that device again.
            wchar_t* pPath = nullptr;
            const int32_t result = library.GetDevicePath(index, &pPath);
            if ((result == DSCAPTURE_OK) != (pPath != nullptr)) {
                Fail("a path without DSCAPTURE_OK, or none with it");
            }
            int32_t found = -2;
            if (pPath && (library.FindDevice(pPath, &found) != DSCAPTURE_OK || found != index)) {
                Fail("a device's path does not find it again");
            }
            SysFreeString(pPath);
            break;
        }
        case 11: {
            // Any capacity, a null array among them: the count says what
            // the answer means.
            std::array<DSCAPTURE_MODE, 24> modes{};
            const int32_t capacity = int32_t(input.Choice(modes.size() + 2)) - 2;
            int32_t count = -1;
            const int32_t result =
                library.GetModes(index, input.Flag() ? nullptr : modes.data(), capacity, &count);
            if ((result == DSCAPTURE_OK && (count < 0 || count > capacity)) ||
                (result == DSCAPTURE_BUFFER_TOO_SMALL && count <= capacity) ||
                (result != DSCAPTURE_OK && result != DSCAPTURE_BUFFER_TOO_SMALL && count != 0)) {
                Fail("a mode count that does not fit the answer");
            }
            break;
        }
        case 12: {
            // Any control, mostly of the list, and any value: one the device
            // takes reads back as set, within the range, in manual mode.
            const int32_t control = input.Flag()
                                        ? int32_t(input.Choice(DSCAPTURE_CONTROL_COUNT + 2)) - 1
                                        : input.Read<int32_t>();
            DSCAPTURE_CONTROL_RANGE range{};
            int32_t value = 0;
            int32_t mode = 0;
            switch (input.Choice(4)) {
            case 0:
                library.GetControlRange(index, control, input.Flag() ? nullptr : &range);
                library.GetControl(index, control, input.Flag() ? nullptr : &value, &mode);
                break;
            case 1: {
                const int32_t wanted = input.Read<int32_t>();
                if (library.SetControl(index, control, wanted) == DSCAPTURE_OK &&
                    (library.GetControlRange(index, control, &range) != DSCAPTURE_OK ||
                     wanted < range.minimum || wanted > range.maximum ||
                     library.GetControl(index, control, &value, &mode) != DSCAPTURE_OK ||
                     value != wanted || mode != DSCAPTURE_CONTROL_MANUAL)) {
                    Fail("a control value taken does not read back as set within its range");
                }
                break;
            }
            case 2:
                library.SetControlAuto(index, control);
                break;
            case 3:
                library.SetControlDefault(index, control);
                break;
            }
            break;
        }
        case 13: {
            const int capture = nextCapture++ % kCaptureRing;
            g_mayDeliver[size_t(capture)] = false;
            const int32_t flags = input.Flag() ? DSCAPTURE_KEEP_LATEST : input.Read<int32_t>();
            const int32_t result =
                library.CreateCaptureEx(index, input.Flag() ? &CheckDescribedFrame : nullptr,
                                        reinterpret_cast<void*>(uintptr_t(capture)), flags);
            if (result == DSCAPTURE_OK) {
                forget(index);
                captures[index] = capture;
            }
            break;
        }
        case 14: {
            // Any layout and stride into a buffer of exactly the size given:
            // a copy never writes past it.
            const int32_t layout = input.Flag() ? int32_t(input.Choice(4)) |
                                                      (input.Flag() ? DSCAPTURE_TOP_DOWN : 0)
                                                : input.Read<int32_t>();
            const int32_t stride = input.Flag() ? 0 : input.Read<int16_t>();
            std::vector<unsigned char> buffer(size_t(input.Read<uint16_t>()) * 64 + 1);
            DSCAPTURE_FRAME frame{};
            const int32_t result = library.CopyLatestFrame(index, layout, buffer.data(), stride,
                                                           int32_t(buffer.size()), &frame);
            if (result == DSCAPTURE_OK && (frame.flags & DSCAPTURE_FRAME_NEW) &&
                (frame.pixels != buffer.data() || frame.size > int32_t(buffer.size()))) {
                Fail("a copy that does not fit the caller's buffer");
            }
            break;
        }
        }
    }
    for (auto& entry : captures) {
        library.ClearCapture(entry.first);
        g_mayDeliver[size_t(entry.second)] = false;
    }
    FuzzExpectPlatformBackTo("exports fuzz", before);
    return 0;
}
