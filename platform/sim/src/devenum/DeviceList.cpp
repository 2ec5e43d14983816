// The device list: devices present in the video input category, settings
// made by tests, and the hooks through which their capture filters report.
#include "devenum/DeviceList.h"

#include <memory>
#include <mutex>

#include "JpegEncoder.h"
#include "devenum/ControlTypeChecks.h"
#include "mapper/FilterMapper.h"
#include "runtime/Injection.h"
#include "runtime/Record.h"
#include "simctl.h"

namespace sim {
namespace {

// Keeps the process-wide table of simulated cameras and lets tests change it through the C
// functions at the end. One mutex guards the list and each device's settings; the Sim calls find a
// device by its index in the present list and edit its record under that lock. The enumerator's
// objects get copies of the settings, while a new capture filter gets a copied configuration plus
// pointers back into its device for statistics, failures and unplugging. Records stay allocated
// after a device leaves the list, so those pointers remain valid. The first use builds the demo
// machine unless a reset came earlier.
struct DeviceTable {
    std::mutex mutex;
    bool bConfigured = false;                    // false until first use or reset
    std::vector<std::unique_ptr<Device>> records; // every device ever added
    // Borrowed pointers into the records. The index here is the device number that the Sim calls
    // take, and it shifts when an earlier device is unplugged.
    std::vector<Device*> present;
};

DeviceTable& Table()
{
    static DeviceTable* s_pTable = new DeviceTable; // outlives static destructors
    return *s_pTable;
}

const wchar_t* const kDefaultNames[] = {L"Simulated Camera 1", L"Simulated Camera 2"};
const wchar_t* const kDemoWebcamName = L"Simulated HD Webcam";

// With the table's lock held.
int AddDevice(DeviceTable& table, const wchar_t* pName)
{
    auto pDevice = std::make_unique<Device>();
    pDevice->nPosition = static_cast<int>(table.present.size());
    // The records only grow, so a serial is not reused after a reset. With two devices ever made
    // and the list then emptied, the next device gets position 0 but serial 2.
    pDevice->nSerial = static_cast<int>(table.records.size());
    pDevice->bNamed = pName != nullptr;
    pDevice->name = pName ? pName : L"";
    pDevice->hrBindToStorage = S_OK;
    pDevice->hrRead = S_OK;
    pDevice->hrBindToObject = S_OK;
    pDevice->hrStart = S_OK;
    pDevice->hrConnect = S_OK;
    GetDefaultVirtualCameraConfig(&pDevice->config);
    pDevice->config.pStats = nullptr;
    pDevice->config.hooks = VirtualCameraHooks{};
    pDevice->stats = VirtualCameraStats{};
    // The borrowed pointer has to be taken before the move on the next line, which leaves pDevice
    // null. The device itself stays at its heap address when either vector grows.
    table.present.push_back(pDevice.get());
    table.records.push_back(std::move(pDevice));
    return table.present.back()->nPosition;
}

// With the table's lock held. The two default cameras offer different
// settings, so that no scenario sees one camera's ranges alone.
void AddDefaultDevices(DeviceTable& table)
{
    // Matched by index with kDefaultNames: the first camera gets the studio set, the second the
    // picture-only one.
    const int aControlSets[] = {VCAM_CONTROLS_STUDIO, VCAM_CONTROLS_PICTURE_ONLY};
    for (int i = 0; i < 2; ++i) {
        const int nPosition = AddDevice(table, kDefaultNames[i]);
        GetVirtualCameraControls(&table.present[nPosition]->config.controls, aControlSets[i]);
    }
}

// A USB camera's device interface path, as the platform's USB video class
// driver registers it in the capture category (KSCATEGORY_CAPTURE): the
// hub port's instance in the middle, so that two cameras of one model in
// two ports have two paths. The device's serial stands for its port.
std::wstring UsbCameraPath(const Device& device)
{
    // Built from the serial and not the position, so that a device added after a reset does not
    // take over an earlier one's path. Serial 2 gives 1002 in the instance part.
    return L"\\\\?\\usb#vid_5ca1&pid_0001&mi_00#7&2a4c6f1&0&" +
           std::to_wstring(1000 + device.nSerial) +
           L"#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global";
}

// With the table's lock held.
void ApplyPreset(Device* pDevice, int preset)
{
    // A preset replaces the whole configuration, so formats, controls, pin layout and modes set
    // earlier are lost, and settings meant to differ from the preset must be made after it. The
    // name, the planned failures and the statistics stay. An unknown preset returns before
    // anything is changed.
    VirtualCameraConfig config;
    switch (preset) {
    case SIM_PRESET_DEFAULT:
        GetDefaultVirtualCameraConfig(&config);
        break;
    case SIM_PRESET_WEBCAM:
        GetWebcamVirtualCameraConfig(&config, VCAM_WEBCAM_MJPG);
        break;
    case SIM_PRESET_WEBCAM_UNCOMPRESSED:
        GetWebcamVirtualCameraConfig(&config, VCAM_WEBCAM_UNCOMPRESSED);
        break;
    case SIM_PRESET_WEBCAM_SLOW_UNCOMPRESSED:
        GetWebcamVirtualCameraConfig(&config, VCAM_WEBCAM_SLOW_UNCOMPRESSED);
        break;
    default:
        return;
    }
    // The device's record keeps no stats pointer or hooks of its own.
    config.pStats = nullptr;
    config.hooks = VirtualCameraHooks{};
    pDevice->config = config;
    // Hardware has a path; a virtual camera has none.
    pDevice->path = preset == SIM_PRESET_DEFAULT ? std::wstring() : UsbCameraPath(*pDevice);
}

// A machine nobody has configured (a demo, a client of the Linux build)
// looks like a typical Windows machine with a webcam: the default cameras,
// then a USB webcam that offers no RGB, with Windows' converters between
// it and an RGB sink. Tests reset the platform to what they need.
DeviceTable& ConfiguredTable(std::unique_lock<std::mutex>* pLock)
{
    // The lock goes out through pLock, so the caller holds the mutex for as long as its own lock
    // object lives and can use the returned table until then. The mutex is not recursive: code
    // running under it must call helpers such as AddDevice and not the Sim functions, which would
    // lock it again.
    DeviceTable& table = Table();
    *pLock = std::unique_lock<std::mutex>(table.mutex);
    if (!table.bConfigured) {
        table.bConfigured = true;
        AddDefaultDevices(table);
        // The two default cameras take indices 0 and 1, so the webcam is device 2.
        Device* pWebcam = table.present[AddDevice(table, kDemoWebcamName)];
        ApplyPreset(pWebcam, SIM_PRESET_WEBCAM);
        // Each format no faster than its own rate, as a USB video class
        // camera's frame descriptors give them.
        pWebcam->config.nFrameRates = VCAM_RATES_UP_TO_FORMAT;
        OfferDemoConverters();
    }
    return table;
}

// With the table's lock held.
Device* PresentDevice(DeviceTable& table, int nDevice)
{
    // Callers pass on whatever index a test gave, so a negative or too large one gives null, which
    // they treat as nothing to do.
    if (nDevice < 0 || nDevice >= static_cast<int>(table.present.size())) {
        return nullptr;
    }
    return table.present[nDevice];
}

// The device's own failures (SimDeviceFail) before any injected one.
HRESULT FaultHook(void* pContext, const char* pOperation)
{
    // DeviceFailure takes the table's lock, so this hook must not run on a thread that already
    // holds it. A success code set for the device does not count as a failure here and lets the
    // injected one decide.
    const HRESULT hr = DeviceFailure(*static_cast<const Device*>(pContext), pOperation);
    return FAILED(hr) ? hr : InjectedFailure(pOperation);
}

bool UnpluggedHook(void* pContext)
{
    // Read without the table's lock, which is why the flag is atomic: SimUnplugDevice may set it
    // while a filter is asking.
    return static_cast<const Device*>(pContext)->bUnplugged.load();
}

void RecordHook(void* pContext, const char* pEvent)
{
    const Device* pDevice = static_cast<const Device*>(pContext);
    Record("device %d: %s", pDevice->nPosition, pEvent ? pEvent : "");
}

// A counter the camera updates with Interlocked calls.
template <class T>
T LoadCounter(const T& value)
{
    // Relaxed order makes each single value whole but promises nothing between two of them: a
    // frame count and a running flag read one after the other may belong to different moments.
    return __atomic_load_n(&value, __ATOMIC_RELAXED);
}

} // namespace

std::vector<Device*> DevicesPresent()
{
    std::unique_lock<std::mutex> lock;
    // The vector is copied before the lock is released. The pointers in the copy stay usable after
    // an unplug or a reset, as the records are kept.
    return ConfiguredTable(&lock).present;
}

bool ReadDeviceName(const Device& device, std::wstring* pName)
{
    std::lock_guard<std::mutex> lock(Table().mutex);
    *pName = device.name;
    // False for a device added with a null name; the text is then set to an empty string.
    return device.bNamed;
}

bool ReadDevicePath(const Device& device, std::wstring* pPath)
{
    std::lock_guard<std::mutex> lock(Table().mutex);
    *pPath = device.path;
    return !device.path.empty();
}

HRESULT DeviceFailure(const Device& device, const char* pOperation)
{
    std::lock_guard<std::mutex> lock(Table().mutex);
    if (strcmp(pOperation, "BindToStorage") == 0) {
        return device.hrBindToStorage;
    }
    if (strcmp(pOperation, "Read") == 0) {
        return device.hrRead;
    }
    if (strcmp(pOperation, "BindToObject") == 0) {
        return device.hrBindToObject;
    }
    // The names compared here are those the callers report, and two differ from what SimDeviceFail
    // accepts: "Start" there is "Start streaming" here, and "Connect" is "IPin::Connect". An
    // operation not listed gives S_OK.
    if (strcmp(pOperation, "Start streaming") == 0) {
        return device.hrStart;
    }
    if (strcmp(pOperation, "IPin::Connect") == 0) {
        return device.hrConnect;
    }
    return S_OK;
}

void GetCameraConfig(Device& device, VirtualCameraConfig* pConfig)
{
    std::lock_guard<std::mutex> lock(Table().mutex);
    *pConfig = device.config;
    // The settings are a copy, so later Sim calls change the record and not this configuration.
    // The statistics and the hooks' context point at the device itself, so failures set later and
    // an unplug still reach a filter that already exists.
    pConfig->pStats = &device.stats;
    pConfig->hooks.pContext = &device;
    pConfig->hooks.pfnFault = FaultHook;
    pConfig->hooks.pfnRecord = RecordHook;
    pConfig->hooks.pfnIsUnplugged = UnpluggedHook;
    pConfig->hooks.pfnEncodeJpeg = EncodeJpeg;
}

LONG LiveCaptureFilters()
{
    std::lock_guard<std::mutex> lock(Table().mutex);
    LONG lCount = 0;
    // Goes through the records and not the present list, so that a filter left over from an
    // unplugged device or from before a reset is still counted.
    for (const auto& pDevice : Table().records) {
        lCount += LoadCounter(pDevice->stats.filtersAlive);
    }
    return lCount;
}

} // namespace sim

SIMAPI void SimResetPlatform(int withDefaults)
{
    {
        // Takes the plain table, as ConfiguredTable would first build the demo machine. Setting
        // bConfigured keeps a later call from adding it, so a reset without defaults leaves an
        // empty list. The inner block gives the lock back before the other parts are reset.
        // Devices dropped here are not marked as unplugged.
        sim::DeviceTable& table = sim::Table();
        std::lock_guard<std::mutex> lock(table.mutex);
        table.bConfigured = true;
        table.present.clear();
        if (withDefaults) {
            sim::AddDefaultDevices(table);
        }
    }
    SimClearFailures();
    SimClearRecord();
    sim::ResetFilterMapper();
    SimSetSmartTeePreview(SIM_TEE_PREVIEW_DROPS);
    SimSetReconnectMode(SIM_RECONNECT_ON_WORKER);
    SimSetStartFailureMode(SIM_START_FAILURE_RETURNED);
    SimSetClockCookies(SIM_CLOCK_COOKIES_REUSED);
}

SIMAPI int SimAddDevice(const wchar_t* friendlyName)
{
    std::unique_lock<std::mutex> lock;
    // Returns the new device's index. After a reset without defaults the first one is 0; on a
    // platform not yet used the demo cameras are made first and the answer is 3.
    return sim::AddDevice(sim::ConfiguredTable(&lock), friendlyName);
}

SIMAPI void SimUnplugDevice(int device)
{
    std::unique_lock<std::mutex> lock;
    sim::DeviceTable& table = sim::ConfiguredTable(&lock);
    sim::Device* pDevice = sim::PresentDevice(table, device);
    if (!pDevice) {
        return;
    }
    // Later devices move down by one: with three present, unplugging 1 makes the former 2 the new
    // 1. The record line below uses nPosition, which keeps its value from when the device was
    // added, so it can differ from the index passed in.
    table.present.erase(table.present.begin() + device);
    pDevice->bUnplugged = true;
    sim::Record("device %d: unplugged", pDevice->nPosition);
}

SIMAPI int SimDeviceCount(void)
{
    std::unique_lock<std::mutex> lock;
    return static_cast<int>(sim::ConfiguredTable(&lock).present.size());
}

SIMAPI void SimDeviceFail(int device, const char* operation, HRESULT hr)
{
    std::unique_lock<std::mutex> lock;
    sim::Device* pDevice = sim::PresentDevice(sim::ConfiguredTable(&lock), device);
    if (!pDevice || !operation) {
        return;
    }
    // Passing S_OK takes back an earlier failure. A name that matches none of these changes
    // nothing.
    if (strcmp(operation, "BindToStorage") == 0) {
        pDevice->hrBindToStorage = hr;
    } else if (strcmp(operation, "Read") == 0) {
        pDevice->hrRead = hr;
    } else if (strcmp(operation, "BindToObject") == 0) {
        pDevice->hrBindToObject = hr;
    } else if (strcmp(operation, "Start") == 0) {
        pDevice->hrStart = hr;
    } else if (strcmp(operation, "Connect") == 0) {
        pDevice->hrConnect = hr;
    }
}

SIMAPI void SimDeviceSetPinLayout(int device, int layout)
{
    std::unique_lock<std::mutex> lock;
    sim::Device* pDevice = sim::PresentDevice(sim::ConfiguredTable(&lock), device);
    if (pDevice && layout >= SIM_PINS_CAPTURE_PREVIEW && layout <= SIM_PINS_CAPTURE_STILL) {
        pDevice->config.nPinLayout = layout;
    }
}

SIMAPI void SimDeviceSetStreamingThread(int device, int model)
{
    std::unique_lock<std::mutex> lock;
    sim::Device* pDevice = sim::PresentDevice(sim::ConfiguredTable(&lock), device);
    if (pDevice && (model == SIM_THREAD_LEAVES_LOOP || model == SIM_THREAD_JOINED)) {
        pDevice->config.nStreamThread = model;
    }
}

SIMAPI void SimDeviceSetStreamConfig(int device, int present)
{
    std::unique_lock<std::mutex> lock;
    sim::Device* pDevice = sim::PresentDevice(sim::ConfiguredTable(&lock), device);
    if (pDevice) {
        pDevice->config.bStreamConfig = present != 0;
    }
}

SIMAPI void SimDeviceSetFormats(int device, const struct SimFormat* formats, int count)
{
    std::unique_lock<std::mutex> lock;
    sim::Device* pDevice = sim::PresentDevice(sim::ConfiguredTable(&lock), device);
    if (!pDevice || count < 0 || (count > 0 && !formats)) {
        return;
    }
    // Formats beyond VCAM_MAX_FORMATS are dropped. A count of 0 is accepted, even with null
    // formats, and leaves the camera with no formats.
    int nCount = count < VCAM_MAX_FORMATS ? count : VCAM_MAX_FORMATS;
    for (int i = 0; i < nCount; ++i) {
        VirtualCameraFormat& format = pDevice->config.aFormats[i];
#define SIM_COPY_FORMAT_FIELD(to, from, field) to.field = from.field;
        SIM_FORMAT_FIELDS(SIM_COPY_FORMAT_FIELD, format, formats[i])
#undef SIM_COPY_FORMAT_FIELD
    }
    pDevice->config.nFormats = nCount;
    // The old index could lie past the end of a shorter list, so the first format becomes current.
    pDevice->config.nCurrentFormat = 0;
}

SIMAPI void SimDeviceSetFrameRates(int device, int rates)
{
    std::unique_lock<std::mutex> lock;
    sim::Device* pDevice = sim::PresentDevice(sim::ConfiguredTable(&lock), device);
    if (pDevice && (rates == SIM_RATES_ANY || rates == SIM_RATES_UP_TO_FORMAT)) {
        pDevice->config.nFrameRates = rates;
    }
}

SIMAPI void SimDeviceSetTypeListing(int device, int listing)
{
    std::unique_lock<std::mutex> lock;
    sim::Device* pDevice = sim::PresentDevice(sim::ConfiguredTable(&lock), device);
    if (pDevice && (listing == SIM_TYPES_ALL || listing == SIM_TYPES_CURRENT_ONLY)) {
        pDevice->config.nTypeListing = listing;
    }
}

SIMAPI void SimDeviceSetFrameTimes(int device, int times)
{
    std::unique_lock<std::mutex> lock;
    sim::Device* pDevice = sim::PresentDevice(sim::ConfiguredTable(&lock), device);
    if (pDevice && (times == SIM_FRAME_TIMES_TOLD || times == SIM_FRAME_TIMES_UNTIMED)) {
        pDevice->config.nFrameTimes = times;
    }
}

SIMAPI void SimDeviceApplyPreset(int device, int preset)
{
    std::unique_lock<std::mutex> lock;
    sim::Device* pDevice = sim::PresentDevice(sim::ConfiguredTable(&lock), device);
    if (pDevice) {
        sim::ApplyPreset(pDevice, preset);
    }
}

SIMAPI void SimDeviceSetPath(int device, const wchar_t* path)
{
    std::unique_lock<std::mutex> lock;
    sim::Device* pDevice = sim::PresentDevice(sim::ConfiguredTable(&lock), device);
    if (pDevice) {
        pDevice->path = path ? path : L"";
    }
}

SIMAPI void SimDeviceSetControls(int device, int set)
{
    std::unique_lock<std::mutex> lock;
    sim::Device* pDevice = sim::PresentDevice(sim::ConfiguredTable(&lock), device);
    if (pDevice && set >= SIM_CONTROLS_NONE && set <= SIM_CONTROLS_PICTURE_ONLY) {
        GetVirtualCameraControls(&pDevice->config.controls, set);
    }
}

SIMAPI void SimDeviceSetControl(int device, int iface, LONG property,
                                const struct SimControlRange* range)
{
    std::unique_lock<std::mutex> lock;
    sim::Device* pDevice = sim::PresentDevice(sim::ConfiguredTable(&lock), device);
    const LONG lProperties =
        iface == SIM_VIDEO_PROC_AMP ? VCAM_PROC_AMP_PROPERTIES : VCAM_CAMERA_PROPERTIES;
    // The interface number and the property both index aaControls below, so both are checked
    // before the entry is touched.
    if (!pDevice || (iface != SIM_VIDEO_PROC_AMP && iface != SIM_CAMERA_CONTROL) ||
        property < 0 || property >= lProperties) {
        return;
    }
    VirtualCameraControls& controls = pDevice->config.controls;
    VirtualCameraControl& control = controls.aaControls[iface][property];
    // Without a range the single property is cleared, while the interface's own present flag stays
    // as it was. With one, the interface is marked present too, even if the control set had left
    // it out.
    if (!range) {
        control = VirtualCameraControl{};
        return;
    }
    controls.abPresent[iface] = true;
    control = VirtualCameraControl{true,           range->minimum,      range->maximum,
                                   range->step,    range->defaultValue, range->capsFlags};
}

SIMAPI void SimDeviceSetFormatChangeMode(int device, int mode)
{
    std::unique_lock<std::mutex> lock;
    sim::Device* pDevice = sim::PresentDevice(sim::ConfiguredTable(&lock), device);
    if (pDevice && (mode == SIM_FORMAT_DYNAMIC || mode == SIM_FORMAT_NOT_STOPPED)) {
        pDevice->config.nFormatChange = mode;
    }
}

SIMAPI void SimDeviceSetCurrentFormatType(int device, const GUID* formattype)
{
    std::unique_lock<std::mutex> lock;
    sim::Device* pDevice = sim::PresentDevice(sim::ConfiguredTable(&lock), device);
    if (pDevice) {
        pDevice->config.currentFormatType = formattype ? *formattype : GUID_NULL;
    }
}

SIMAPI void SimDeviceSetCurrentFormatSize(int device, LONG formatSize)
{
    std::unique_lock<std::mutex> lock;
    sim::Device* pDevice = sim::PresentDevice(sim::ConfiguredTable(&lock), device);
    if (pDevice) {
        // Every negative size is stored as -1, so -5 becomes -1, while 0 is kept as a size.
        pDevice->config.lCurrentFormatSize = formatSize < 0 ? -1 : formatSize;
    }
}

SIMAPI void SimDeviceGetStats(int device, struct SimDeviceStats* stats)
{
    if (!stats) {
        return;
    }
    *stats = SimDeviceStats{};
    std::unique_lock<std::mutex> lock;
    const sim::Device* pDevice = sim::PresentDevice(sim::ConfiguredTable(&lock), device);
    if (!pDevice) {
        return;
    }
    const VirtualCameraStats& source = pDevice->stats;
#define SIM_LOAD_STATS_FIELD(to, from, field) to->field = sim::LoadCounter(from.field);
    // The statistics were zeroed before the lookup, so a wrong index gives zeros and not old
    // contents. An unplugged device is no longer in the list, and its counters cannot be read
    // here.
    SIM_DEVICE_STATS_FIELDS(SIM_LOAD_STATS_FIELD, stats, source)
#undef SIM_LOAD_STATS_FIELD
}
