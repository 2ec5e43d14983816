// The virtual camera on its own, driven as a graph drives a source: its pins
// and their media types, categories, stream configuration, streaming against
// a manual clock, the system clock or its own timer, format changes while
// running and while stopped, and nothing left behind. No device and no
// library are involved: the camera is built from a configuration here.
#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "HResultCheck.h"
#include "JpegCheck.h"
#include "JpegEncoder.h"
#include "PictureLevel.h"
#include "PlatformFixture.h"
#include "TestFilter.h"
#include "TestMediaTypes.h"
#include "channel/FilterNames.h"
#include "simctl.h"
#include "vcam/TestPattern.h"
#include "vcam/VirtualCameraConfig.h"

namespace {

using std::chrono::milliseconds;

// REFERENCE_TIME counts units of 100 nanoseconds, so one second is 10,000,000 of them.
constexpr REFERENCE_TIME kSecond = 10000000;
// One frame at 30 frames a second: 33.3333 ms, rounded down to whole units. Expected time stamps
// are exact multiples of it, such as 20 * 333333 = 6666660, which is why the tests can compare
// them for equality and not within a tolerance.
constexpr REFERENCE_TIME kFrame = 333333;
// Streams start in the manual clock's future, so that no frame is due
// before a test moves the clock.
constexpr REFERENCE_TIME kClockStart = kSecond;
// One second after kClockStart. A stream run with this start has frame n due when the clock reads
// kStreamStart + n * kFrame, while the sample itself carries the stream time n * kFrame.
constexpr REFERENCE_TIME kStreamStart = 2 * kSecond;
// Long enough for a frame that is due to arrive; a wait this long that
// times out shows that nothing was due.
constexpr milliseconds kQuiet(150);

// One reference, released when it goes.
template <class T>
class Ref {
public:
    Ref() = default;
    ~Ref() { Reset(); }
    // Copying is ruled out because two holders of one counted reference would both release it.
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    // What is held goes first, so a call that writes through the address cannot leak the earlier
    // reference. Whoever writes there must supply a reference already counted, because nothing
    // here calls AddRef; TakePin adds its own for that reason.
    T** Out() { Reset(); return &m_p; }
    void** OutVoid() { return reinterpret_cast<void**>(Out()); }
    void Reset()
    {
        if (m_p) {
            m_p->Release();
            m_p = nullptr;
        }
    }
    // Hands the reference back, for a test that checks the final count.
    T* Detach()
    {
        // Nothing is released here: the caller takes over the reference and must release it. The
        // tests use this as `Detach()->Release()`, since Reset throws away the count that Release
        // returns.
        T* p = m_p;
        m_p = nullptr;
        return p;
    }

private:
    T* m_p = nullptr;
};

// The host's side of the hooks: one injected answer, and the record.
struct Host {
    // Guards all the fields below. The thread hooks run on the camera's streaming threads while
    // the test thread injects answers and reads the records, so a test that looks at a field
    // directly has to take this lock too.
    std::mutex lock;
    std::string faultOperation;
    HRESULT faultAnswer = S_OK;
    std::vector<std::string> events;
    std::vector<DWORD> threadStarts; // thread ids
    std::vector<DWORD> threadEnds;

    // The hooks are plain function pointers with a context, hence a static function that casts its
    // way back to the Host. S_OK lets the operation go ahead; another result is what the caller of
    // the operation gets in its place, success codes such as S_FALSE included.
    static HRESULT Fault(void* pContext, const char* pOperation)
    {
        Host* pHost = static_cast<Host*>(pContext);
        std::lock_guard<std::mutex> guard(pHost->lock);
        // The left side is a std::string, so this compares the text of the names and not two
        // pointers.
        return pHost->faultOperation == pOperation ? pHost->faultAnswer : S_OK;
    }

    static void Record(void* pContext, const char* pEvent)
    {
        Host* pHost = static_cast<Host*>(pContext);
        std::lock_guard<std::mutex> guard(pHost->lock);
        pHost->events.push_back(pEvent);
    }

    // Called on the streaming thread itself, which is what makes GetCurrentThreadId the id of that
    // thread and not of the test's.
    static void ThreadStart(void* pContext)
    {
        Host* pHost = static_cast<Host*>(pContext);
        std::lock_guard<std::mutex> guard(pHost->lock);
        pHost->threadStarts.push_back(GetCurrentThreadId());
    }

    static void ThreadEnd(void* pContext)
    {
        Host* pHost = static_cast<Host*>(pContext);
        std::lock_guard<std::mutex> guard(pHost->lock);
        pHost->threadEnds.push_back(GetCurrentThreadId());
    }

    // Holds one fault at a time: a second call replaces the first. The fault stays in force for
    // each later call of that operation until another Inject.
    void Inject(const char* pOperation, HRESULT hr)
    {
        std::lock_guard<std::mutex> guard(lock);
        faultOperation = pOperation;
        faultAnswer = hr;
    }
};

// Gives null unless the block is declared as FORMAT_VideoInfo, is present and is at least as long
// as the structure, since the cast would otherwise let callers read past its end. A 40-byte block
// or a FORMAT_VideoInfo2 type therefore yields null, and callers must test for it.
const VIDEOINFOHEADER* Vih(const AM_MEDIA_TYPE& mt)
{
    if (mt.formattype != FORMAT_VideoInfo || mt.cbFormat < sizeof(VIDEOINFOHEADER) ||
        !mt.pbFormat) {
        return nullptr;
    }
    return reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
}

// A formatSize of -1 asks for the natural block length of the format type, 0 for no block at all,
// and any other value for exactly that many bytes. The offer test below shows each of these. The
// frame time is kFrame unless a test changes it in the configuration.
VirtualCameraFormat Format(REFGUID subtype, LONG width, LONG height, WORD bitCount,
                           LONG formatSize = -1, REFGUID formattype = FORMAT_VideoInfo)
{
    return VirtualCameraFormat{subtype, formattype, width, height, bitCount, kFrame, formatSize};
}

// Every type an enumerator yields, caller-owned; the caller frees them.
std::vector<AM_MEDIA_TYPE*> TypesOf(IPin* pPin)
{
    std::vector<AM_MEDIA_TYPE*> types;
    Ref<IEnumMediaTypes> pEnum;
    HRESULT hr = pPin->EnumMediaTypes(pEnum.Out());
    EXPECT_HR(S_OK, hr);
    // Without an enumerator the loop below would call through a null pointer, so a failure ends
    // here with an empty list.
    if (FAILED(hr)) {
        return types;
    }
    AM_MEDIA_TYPE* pmt = nullptr;
    ULONG fetched = 0;
    // The result is kept in hr so that the checks after the loop can tell a normal end, S_FALSE
    // with nothing fetched, from an enumeration that broke off with an error.
    while ((hr = pEnum->Next(1, &pmt, &fetched)) == S_OK) {
        EXPECT_EQ(1u, fetched);
        types.push_back(pmt);
    }
    EXPECT_HR(S_FALSE, hr);
    EXPECT_EQ(0u, fetched);
    return types;
}

// Each entry is a structure and a format block that both belong to the caller, and DeleteMediaType
// frees the two together. The list is emptied as well, so no freed pointer is left in it.
void FreeTypes(std::vector<AM_MEDIA_TYPE*>* pTypes)
{
    for (AM_MEDIA_TYPE* pmt : *pTypes) {
        DeleteMediaType(pmt);
    }
    pTypes->clear();
}

// Answers GUID_NULL when the pin has no property set or the query fails. The layout test counts on
// that: it demands something other than GUID_NULL even from pins that are neither capture nor
// preview.
GUID CategoryOf(IPin* pPin)
{
    GUID category = GUID_NULL;
    Ref<IKsPropertySet> pProps;
    EXPECT_HR(S_OK, pPin->QueryInterface(IID_IKsPropertySet, pProps.OutVoid()));
    if (!pProps.Get()) {
        return category;
    }
    DWORD returned = 0;
    EXPECT_HR(S_OK, pProps->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category,
                                sizeof(category), &returned));
    EXPECT_EQ(sizeof(GUID), returned);
    return category;
}

std::wstring NameOf(IPin* pPin)
{
    PIN_INFO info{};
    EXPECT_HR(S_OK, pPin->QueryPinInfo(&info));
    // QueryPinInfo returns the owning filter with a reference added. Kept, it would hold the
    // camera alive and the final count checked in TearDown would not be 0.
    if (info.pFilter) {
        info.pFilter->Release();
    }
    EXPECT_EQ(PINDIR_OUTPUT, info.dir);
    return info.achName;
}

// Fixture for one camera, one optional sink and one optional clock. A test edits m_config, calls
// Create, then takes a pin or connects a sink; TearDown undoes whatever was set up and checks that
// each object's last reference was really the last. Helpers that return void use ASSERT, which
// leaves only the helper, so the test itself goes on after such a failure.
class VirtualCameraTest : public PlatformFixture {
protected:
    void SetUp() override
    {
        PlatformFixture::SetUp();
        GetDefaultVirtualCameraConfig(&m_config);
        // The camera reports into m_stats and calls back into m_host through these pointers, so
        // both have to outlive it. TearDown releases the camera while they still exist.
        m_config.pStats = &m_stats;
        m_config.hooks.pContext = &m_host;
        m_config.hooks.pfnFault = &Host::Fault;
        m_config.hooks.pfnRecord = &Host::Record;
        m_config.hooks.pfnThreadStart = &Host::ThreadStart;
        m_config.hooks.pfnThreadEnd = &Host::ThreadEnd;
    }

    void TearDown() override
    {
        // Only a connection that is still there is taken apart; a test whose graph has already
        // disconnected the pins skips this. Both filters are stopped before the pins part, the
        // sink first as in StopBoth.
        if (m_pSinkPin && m_pSinkPin->Connected()) {
            m_pSink->Stop();
            if (m_pCamera.Get()) {
                m_pCamera->Stop();
            }
            // The camera's end goes first because it is reached through the sink pin's own record
            // of its peer, which the second call clears.
            EXPECT_HR(S_OK, m_pSinkPin->Peer()->Disconnect());
            EXPECT_HR(S_OK, m_pSinkPin->Disconnect());
        }
        // The interfaces taken from the camera are given up before the camera, so that the
        // fixture's reference is the last one held when its count is checked below.
        m_pStreamConfig.Reset();
        m_pCameraPin.Reset();
        if (m_pCamera.Get()) {
            // Makes the camera drop its reference to the clock. Without it the clock's own final
            // count, checked further down, could not be expected to reach 0 by the fixture's
            // release alone.
            m_pCamera->SetSyncSource(nullptr);
            EXPECT_EQ(0u, m_pCamera.Detach()->Release());
        }
        if (m_pSink) {
            EXPECT_EQ(0u, m_pSink->Release());
        }
        if (m_pClock.Get()) {
            EXPECT_EQ(0u, m_pClock.Detach()->Release());
        }
        // The reference counts above cover only the camera the fixture holds. This counter also
        // exposes a filter that a test built and lost, and `running` one that was destroyed
        // without ending its run.
        EXPECT_EQ(0, m_stats.filtersAlive);
        EXPECT_EQ(0, m_stats.running);
        PlatformFixture::TearDown();
    }

    // Call it only once m_config is final. A test that needs a second camera must first release
    // the first, with its pin and configuration interfaces, because the check below wants exactly
    // one filter alive.
    void Create()
    {
        ASSERT_HR(S_OK, CreateVirtualCamera(&m_config, IID_IBaseFilter, m_pCamera.OutVoid()));
        ASSERT_EQ(1, m_stats.filtersAlive);
    }

    // The camera's pins, in order, each with a reference.
    std::vector<IPin*> Pins()
    {
        std::vector<IPin*> pins;
        Ref<IEnumPins> pEnum;
        EXPECT_HR(S_OK, m_pCamera->EnumPins(pEnum.Out()));
        if (!pEnum.Get()) {
            return pins;
        }
        IPin* pPin = nullptr;
        // Asking for one pin at a time allows a null fetched count. Each pointer arrives with its
        // own reference, which ReleasePins later drops.
        while (pEnum->Next(1, &pPin, nullptr) == S_OK) {
            pins.push_back(pPin);
        }
        return pins;
    }

    static void ReleasePins(std::vector<IPin*>* pPins)
    {
        for (IPin* pPin : *pPins) {
            pPin->Release();
        }
        pPins->clear();
    }

    // The camera's pin at `n`, kept in m_pCameraPin.
    void TakePin(size_t n)
    {
        std::vector<IPin*> pins = Pins();
        ASSERT_LT(n, pins.size());
        *m_pCameraPin.Out() = pins[n];
        // ReleasePins drops the list's reference to each pin, the chosen one included, so
        // m_pCameraPin needs one of its own first. Without this line it would point at a pin it
        // has no claim on.
        pins[n]->AddRef();
        ReleasePins(&pins);
    }

    IAMStreamConfig* StreamConfig()
    {
        // Fetched once and then kept, whatever m_pCameraPin becomes later. After TakePin has
        // switched to another pin this still answers for the old one, so tests that deal with two
        // pins use TakeConfigOf, and the test that rebuilds its camera resets m_pStreamConfig by
        // hand.
        if (!m_pStreamConfig.Get()) {
            EXPECT_HR(S_OK, m_pCameraPin->QueryInterface(IID_IAMStreamConfig,
                                                        m_pStreamConfig.OutVoid()));
        }
        return m_pStreamConfig.Get();
    }

    // A test sink whose input pin takes video of `subtype` (GUID_NULL: any),
    // connected to the camera's pin `n` straight, without a graph.
    void ConnectSink(size_t n = 0, REFGUID subtype = GUID_NULL)
    {
        // The sink has to exist before the connection. Connect is given no media type, so the two
        // pins settle on one themselves, and `subtype` narrows what the sink will agree to.
        MakeSink(subtype);
        TakePin(n);
        ASSERT_HR(S_OK, m_pCameraPin->Connect(m_pSinkPin, nullptr));
        ASSERT_TRUE(m_pSinkPin->Connected());
    }

    // The test sink, not connected yet.
    void MakeSink(REFGUID subtype = GUID_NULL)
    {
        // Holds the sink's first reference as a raw pointer until TearDown releases it, so this
        // belongs once in a test. The pin is the sink's and is never released separately.
        m_pSink = new TestFilter("sink", nullptr);
        m_pSinkPin = m_pSink->AddPin(L"In", PINDIR_INPUT);
        m_pSinkPin->Accept(MEDIATYPE_Video, subtype);
    }

    // The stream configuration of the camera's pin `n`, which becomes
    // m_pCameraPin.
    void TakeConfigOf(size_t n, Ref<IAMStreamConfig>* pConfig)
    {
        TakePin(n);
        ASSERT_HR(S_OK, m_pCameraPin->QueryInterface(IID_IAMStreamConfig, pConfig->OutVoid()));
    }

    // A filter graph holding the camera and the sink, with m_pCameraPin
    // connected straight to the sink.
    void ConnectInGraph(Ref<IGraphBuilder>* pGraph)
    {
        // Needs the camera, the sink and m_pCameraPin in place. ConnectDirect puts no other filter
        // in between, so the type seen at the sink is the one the camera's pin delivers.
        ASSERT_HR(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IGraphBuilder, pGraph->OutVoid()));
        ASSERT_HR(S_OK, (*pGraph)->AddFilter(m_pCamera.Get(), kDeviceFilterName));
        ASSERT_HR(S_OK, (*pGraph)->AddFilter(m_pSink, L"Sink"));
        ASSERT_HR(S_OK, (*pGraph)->ConnectDirect(m_pCameraPin.Get(), m_pSinkPin, nullptr));
    }

    void UseManualClock(REFERENCE_TIME now)
    {
        *m_pClock.Out() = SimCreateManualClock(now);
        // The time stands still until SetClock moves it, so a test decides exactly when a frame
        // falls due. The camera takes the clock too, which is why TearDown clears the sync source
        // before counting the clock's references.
        ASSERT_NE(nullptr, m_pClock.Get());
        ASSERT_HR(S_OK, m_pCamera->SetSyncSource(m_pClock.Get()));
    }

    void SetClock(REFERENCE_TIME now) { SimManualClockSet(m_pClock.Get(), now); }

    // Downstream first, as a graph does.
    void RunBoth(REFERENCE_TIME tStart)
    {
        // A stopped sink refuses samples. Were the camera run first, a frame due at once could be
        // lost before the sink was ready for it.
        ASSERT_HR(S_OK, m_pSink->Run(tStart));
        ASSERT_HR(S_OK, m_pCamera->Run(tStart));
        EXPECT_EQ(1, m_stats.running);
    }

    // Stops the camera and says how long it took; the sink goes first.
    milliseconds StopBoth()
    {
        // Only the camera's Stop is timed. With a manual clock nothing moves the time on, so a
        // streaming thread waiting for its next frame has to be woken by Stop itself; a Stop that
        // waited for the frame would show up in the duration.
        EXPECT_HR(S_OK, m_pSink->Stop());
        const auto before = std::chrono::steady_clock::now();
        EXPECT_HR(S_OK, m_pCamera->Stop());
        return std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - before);
    }

    size_t SampleCount() const { return m_pSinkPin->Samples().size(); }
    // Needs at least one sample received: back() on an empty list is undefined.
    ReceivedSample LastSample() const { return m_pSinkPin->Samples().back(); }

    // Moves the clock to `now` and waits for exactly one more sample.
    void ExpectOneFrameAt(REFERENCE_TIME now)
    {
        // Counted before the clock moves, as the frame may arrive as soon as it does. The second
        // wait is expected to time out, so each call costs at least 150 ms and leaves the clock at
        // `now`.
        const size_t before = SampleCount();
        SetClock(now);
        ASSERT_TRUE(m_pSinkPin->WaitForSamples(before + 1)) << "no frame at " << now;
        EXPECT_FALSE(m_pSinkPin->WaitForSamples(before + 2, kQuiet)) << "a burst at " << now;
    }

    void ExpectNoFrameAt(REFERENCE_TIME now)
    {
        // The clock stays at `now` afterwards, so a later expectation in the same test starts from
        // there. Passing takes the whole 150 ms wait, since silence can only be shown by waiting.
        const size_t before = SampleCount();
        SetClock(now);
        EXPECT_FALSE(m_pSinkPin->WaitForSamples(before + 1, kQuiet)) << "a frame at " << now;
    }

    HRESULT SetFormat(REFGUID subtype, LONG width, LONG height, WORD bitCount,
                      REFERENCE_TIME avgTimePerFrame)
    {
        // The type remains the test's property: it is freed after the call whatever the camera
        // answered.
        AM_MEDIA_TYPE mt = MakeVideoType(subtype, width, height, bitCount, avgTimePerFrame);
        const HRESULT hr = StreamConfig()->SetFormat(&mt);
        FreeTestMediaType(&mt);
        return hr;
    }

    // GetFormat's answer as (width, height, frame time); zeros when it fails.
    struct Current {
        LONG width;
        LONG height;
        REFERENCE_TIME avgTimePerFrame;
    };
    Current GetFormat()
    {
        AM_MEDIA_TYPE* pmt = nullptr;
        EXPECT_HR(S_OK, StreamConfig()->GetFormat(&pmt));
        // Zeros stay in place when the call gives no type or one without a VIDEOINFOHEADER, so a
        // failed query shows as a wrong width and not as a crash.
        Current current{0, 0, 0};
        if (pmt && Vih(*pmt)) {
            current = {Vih(*pmt)->bmiHeader.biWidth, Vih(*pmt)->bmiHeader.biHeight,
                       Vih(*pmt)->AvgTimePerFrame};
        }
        DeleteMediaType(pmt);
        return current;
    }

    std::vector<std::string> Events()
    {
        // Returns a copy made under the lock, so the comparison in a test works on a list that no
        // hook can change meanwhile.
        std::lock_guard<std::mutex> guard(m_host.lock);
        return m_host.events;
    }

    VirtualCameraConfig m_config{};
    // The camera's count of frames, read while its thread may count on.
    LONG Delivered() const { return __atomic_load_n(&m_stats.framesDelivered, __ATOMIC_ACQUIRE); }

    // The statistics and the host are declared before m_pCamera. Members are destroyed in reverse
    // order, so should the camera still be held at that point, it goes while both can still be
    // written to.
    VirtualCameraStats m_stats{};
    Host m_host;
    Ref<IBaseFilter> m_pCamera;
    Ref<IPin> m_pCameraPin;
    Ref<IAMStreamConfig> m_pStreamConfig;
    Ref<IReferenceClock> m_pClock;
    TestFilter* m_pSink = nullptr; // one reference
    TestPin* m_pSinkPin = nullptr; // the sink's
};

// --- creation and identity ----------------------------------------------------------

TEST_F(VirtualCameraTest, CreationRefusesBadArgumentsAndLeavesNothing)
{
    // A non-null start value shows that creation itself clears the output when it refuses: a
    // pointer merely left alone would still be 1.
    IBaseFilter* pFilter = reinterpret_cast<IBaseFilter*>(1);
    EXPECT_HR(E_POINTER, CreateVirtualCamera(nullptr, IID_IBaseFilter,
                                             reinterpret_cast<void**>(&pFilter)));
    EXPECT_EQ(nullptr, pFilter);
    EXPECT_HR(E_POINTER, CreateVirtualCamera(&m_config, IID_IBaseFilter, nullptr));

    struct BadConfig {
        int nFormats;
        int nPinLayout;
        int nFormatChange;
        int nCurrentFormat;
    };
    // Each row spoils one field and leaves the others acceptable, so each refusal has a single
    // cause. The values sit just outside the ranges: -1 and one above VCAM_MAX_FORMATS for the
    // count, and for the current format, an index, -1 and 3 where three formats allow 0 to 2.
    for (const BadConfig& bad :
         {BadConfig{-1, 0, 0, 0}, BadConfig{VCAM_MAX_FORMATS + 1, 0, 0, 0},
          BadConfig{3, VCAM_PINS_CAPTURE_STILL + 1, 0, 0}, BadConfig{3, -1, 0, 0},
          BadConfig{3, 0, 2, 0}, BadConfig{3, 0, 0, 3}, BadConfig{3, 0, 0, -1}}) {
        VirtualCameraConfig config = m_config;
        config.nFormats = bad.nFormats;
        config.nPinLayout = bad.nPinLayout;
        config.nFormatChange = bad.nFormatChange;
        config.nCurrentFormat = bad.nCurrentFormat;
        EXPECT_HR(E_INVALIDARG, CreateVirtualCamera(&config, IID_IBaseFilter,
                                                    reinterpret_cast<void**>(&pFilter)));
        EXPECT_EQ(nullptr, pFilter);
    }
    for (int nFrameTimes : {-1, VCAM_FRAME_TIMES_UNTIMED + 1}) {
        VirtualCameraConfig config = m_config;
        config.nFrameTimes = nFrameTimes;
        EXPECT_HR(E_INVALIDARG, CreateVirtualCamera(&config, IID_IBaseFilter,
                                                    reinterpret_cast<void**>(&pFilter)));
        EXPECT_EQ(nullptr, pFilter);
    }
    // An interface the camera lacks: built, asked, and gone again.
    EXPECT_HR(E_NOINTERFACE, CreateVirtualCamera(&m_config, IID_IMemAllocator,
                                                 reinterpret_cast<void**>(&pFilter)));
    EXPECT_EQ(nullptr, pFilter);
    EXPECT_EQ(0, m_stats.filtersAlive);
    // Exactly one event in the whole test: the camera that was built and lacked the interface. The
    // refused configurations carry the same hooks and left no trace, so none of them got as far as
    // a filter that had to be destroyed.
    EXPECT_EQ(std::vector<std::string>{"Destroy"}, Events());
}

TEST_F(VirtualCameraTest, IsALiveCaptureSourceOfItsOwnClass)
{
    Create();
    CLSID clsid = GUID_NULL;
    EXPECT_HR(S_OK, m_pCamera->GetClassID(&clsid));
    EXPECT_TRUE(clsid == CLSID_VirtualCamera);

    Ref<IAMFilterMiscFlags> pFlags;
    ASSERT_HR(S_OK, m_pCamera->QueryInterface(IID_IAMFilterMiscFlags, pFlags.OutVoid()));
    EXPECT_EQ(ULONG(AM_FILTER_MISC_FLAGS_IS_SOURCE), pFlags->GetMiscFlags());
    // The filter itself has no stream configuration: builders find it on pins.
    Ref<IAMStreamConfig> pConfig;
    EXPECT_HR(E_NOINTERFACE, m_pCamera->QueryInterface(IID_IAMStreamConfig, pConfig.OutVoid()));

    // Paused it cues nothing, and says so.
    EXPECT_HR(VFW_S_CANT_CUE, m_pCamera->Pause());
    FILTER_STATE state = State_Stopped;
    // VFW_S_CANT_CUE is a success code, so the state is still filled in and the caller must read
    // it; the next check does.
    EXPECT_HR(VFW_S_CANT_CUE, m_pCamera->GetState(0, &state));
    EXPECT_EQ(State_Paused, state);
    EXPECT_HR(E_POINTER, m_pCamera->GetState(0, nullptr));
    // Neither a pin connection nor a clock is needed to run: the state changes all the same.
    EXPECT_HR(S_OK, m_pCamera->Run(0));
    EXPECT_HR(S_OK, m_pCamera->GetState(0, &state));
    EXPECT_EQ(State_Running, state);
    EXPECT_HR(S_OK, m_pCamera->Stop());
    EXPECT_HR(S_OK, m_pCamera->GetState(0, &state));
    EXPECT_EQ(State_Stopped, state);
}

// --- pins and media types ------------------------------------------------------------

struct LayoutCase {
    // The three lists run in parallel: entry i of each describes pin i, so they must have the same
    // length.
    const char* name;
    int layout;
    std::vector<std::wstring> names;
    std::vector<GUID> categories;     // GUID_NULL: neither capture nor preview
    std::vector<bool> streamConfig;   // which pins expose IAMStreamConfig
};

class PinLayoutTest : public VirtualCameraTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(PinLayoutTest, PinsComeInOrderWithTheirCategories)
{
    m_config.nPinLayout = GetParam().layout;
    Create();
    std::vector<IPin*> pins = Pins();
    ASSERT_EQ(GetParam().names.size(), pins.size());
    for (size_t i = 0; i < pins.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(GetParam().names[i], NameOf(pins[i]));
        const GUID category = CategoryOf(pins[i]);
        // GUID_NULL in the table stands for a pin that is neither capture nor preview. Such a pin
        // must still name some category, so an answer of GUID_NULL, which is also what CategoryOf
        // gives on failure, does not pass.
        if (GetParam().categories[i] == GUID_NULL) {
            EXPECT_TRUE(category != PIN_CATEGORY_CAPTURE && category != PIN_CATEGORY_PREVIEW &&
                        category != GUID_NULL);
        } else {
            EXPECT_TRUE(category == GetParam().categories[i]);
        }
        Ref<IAMStreamConfig> pConfig;
        EXPECT_EQ(GetParam().streamConfig[i],
                  SUCCEEDED(pins[i]->QueryInterface(IID_IAMStreamConfig, pConfig.OutVoid())));
        // Only pins with a stream configuration offer the configured formats;
        // the others offer no 24-bit type.
        std::vector<AM_MEDIA_TYPE*> types = TypesOf(pins[i]);
        // A pin with a stream configuration lists all the configured formats; one without lists a
        // single type of its own. The 24-bit check below then makes sure that this type cannot be
        // mistaken for one of the default 24-bit formats.
        EXPECT_EQ(GetParam().streamConfig[i] ? size_t(m_config.nFormats) : 1u, types.size());
        if (!GetParam().streamConfig[i]) {
            for (AM_MEDIA_TYPE* pmt : types) {
                ASSERT_NE(nullptr, Vih(*pmt));
                EXPECT_NE(24, Vih(*pmt)->bmiHeader.biBitCount);
            }
        }
        FreeTypes(&types);
    }
    ReleasePins(&pins);
}

// The last row has no pins: its loop body never runs, and what it checks is that enumerating a
// camera without pins ends cleanly with an empty list.
INSTANTIATE_TEST_SUITE_P(
    Layouts, PinLayoutTest,
    ::testing::Values(
        LayoutCase{"CapturePreview", VCAM_PINS_CAPTURE_PREVIEW, {L"Capture", L"Preview"},
                   {PIN_CATEGORY_CAPTURE, PIN_CATEGORY_PREVIEW}, {true, true}},
        LayoutCase{"CaptureOnly", VCAM_PINS_CAPTURE_ONLY, {L"Capture"}, {PIN_CATEGORY_CAPTURE},
                   {true}},
        LayoutCase{"FormatsOnSecond", VCAM_PINS_FORMATS_ON_SECOND, {L"Still", L"Capture"},
                   {GUID_NULL, PIN_CATEGORY_CAPTURE}, {false, true}},
        LayoutCase{"CaptureStill", VCAM_PINS_CAPTURE_STILL, {L"Capture", L"Still"},
                   {PIN_CATEGORY_CAPTURE, GUID_NULL}, {true, false}},
        LayoutCase{"None", VCAM_PINS_NONE, {}, {}, {}}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

TEST_F(VirtualCameraTest, ThePropertySetAnswersOnlyThePinCategory)
{
    Create();
    TakePin(0);
    Ref<IKsPropertySet> pProps;
    ASSERT_HR(S_OK, m_pCameraPin->QueryInterface(IID_IKsPropertySet, pProps.OutVoid()));
    // Starts as GUID_NULL and is handed to each refused Get below. The comparison near the end
    // shows that none of them wrote to it, the call with a buffer one byte too short included.
    GUID category = GUID_NULL;
    DWORD returned = 0;
    DWORD support = 0;
    EXPECT_HR(S_OK, pProps->QuerySupported(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, &support));
    EXPECT_EQ(DWORD(KSPROPERTY_SUPPORT_GET), support);
    EXPECT_HR(E_PROP_ID_UNSUPPORTED,
              pProps->QuerySupported(AMPROPSETID_Pin, AMPROPERTY_PIN_MEDIUM, &support));
    EXPECT_HR(E_PROP_SET_UNSUPPORTED,
              pProps->QuerySupported(MEDIATYPE_Video, AMPROPERTY_PIN_CATEGORY, &support));
    EXPECT_HR(E_PROP_SET_UNSUPPORTED, pProps->Get(MEDIATYPE_Video, AMPROPERTY_PIN_CATEGORY,
                                                  nullptr, 0, &category, sizeof(category),
                                                  &returned));
    EXPECT_HR(E_PROP_ID_UNSUPPORTED, pProps->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_MEDIUM, nullptr,
                                                 0, &category, sizeof(category), &returned));
    // Without a buffer the caller learns the size; too small a buffer is refused.
    EXPECT_HR(S_OK, pProps->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, nullptr, 0,
                                &returned));
    EXPECT_EQ(sizeof(GUID), returned);
    EXPECT_HR(E_UNEXPECTED, pProps->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0,
                                        &category, sizeof(category) - 1, &returned));
    EXPECT_HR(E_POINTER, pProps->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0,
                                     nullptr, 0, nullptr));
    EXPECT_TRUE(category == GUID_NULL);
    // The category is read-only.
    EXPECT_HR(E_NOTIMPL, pProps->Set(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0,
                                     &category, sizeof(category)));
    EXPECT_HR(E_PROP_ID_UNSUPPORTED, pProps->Set(AMPROPSETID_Pin, AMPROPERTY_PIN_MEDIUM, nullptr,
                                                 0, &category, sizeof(category)));
    EXPECT_HR(E_PROP_SET_UNSUPPORTED, pProps->Set(MEDIATYPE_Video, AMPROPERTY_PIN_CATEGORY,
                                                  nullptr, 0, &category, sizeof(category)));
}

// The two sizes are the expected results, worked out apart from the camera. YUY2 takes 2 bytes a
// pixel, 320 * 240 * 2 = 153600, and RGB32 takes 4, 640 * 480 * 4 = 1228800. A top-down format has
// a negative height, but its size counts the rows as positive: 1052 * 240.
struct OfferCase {
    VirtualCameraFormat format;
    ULONG cbFormat;
    ULONG imageSize;
};

TEST_F(VirtualCameraTest, MediaTypesAreOfferedInOrderWithTheConfiguredBlocks)
{
    // Rows are padded to 4 bytes: 350 pixels of 24 bits make 1052-byte rows.
    const OfferCase cases[] = {
        {Format(MEDIASUBTYPE_RGB24, 320, 240, 24), sizeof(VIDEOINFOHEADER), 230400},
        {Format(MEDIASUBTYPE_RGB24, 350, -240, 24), sizeof(VIDEOINFOHEADER), 1052 * 240},
        {Format(MEDIASUBTYPE_YUY2, 320, 240, 16), sizeof(VIDEOINFOHEADER), 153600},
        {Format(MEDIASUBTYPE_RGB32, 640, 480, 32, 200), 200, 1228800},
        {Format(MEDIASUBTYPE_RGB24, 320, 240, 24, 40), 40, 230400},
        {Format(MEDIASUBTYPE_RGB24, 320, 240, 24, 0), 0, 230400},
        {Format(MEDIASUBTYPE_RGB24, 320, 240, 24, -1, FORMAT_VideoInfo2),
         sizeof(VIDEOINFOHEADER2), 230400},
    };
    // Drops the default formats; the count then serves as the write index in the loop. The table
    // must not grow beyond VCAM_MAX_FORMATS rows, as creation refuses more.
    m_config.nFormats = 0;
    for (const OfferCase& offer : cases) {
        m_config.aFormats[m_config.nFormats++] = offer.format;
    }
    Create();
    TakePin(0);
    std::vector<AM_MEDIA_TYPE*> types = TypesOf(m_pCameraPin.Get());
    ASSERT_EQ(std::size(cases), types.size());
    for (size_t i = 0; i < types.size(); ++i) {
        SCOPED_TRACE(i);
        const AM_MEDIA_TYPE& mt = *types[i];
        const VirtualCameraFormat& format = cases[i].format;
        EXPECT_TRUE(mt.majortype == MEDIATYPE_Video);
        EXPECT_TRUE(mt.subtype == format.subtype);
        EXPECT_TRUE(mt.formattype == format.formattype);
        EXPECT_EQ(cases[i].imageSize, mt.lSampleSize);
        EXPECT_EQ(cases[i].cbFormat, mt.cbFormat);
        EXPECT_EQ(cases[i].cbFormat == 0, mt.pbFormat == nullptr);
        // Vih gives null for the 40-byte block, the missing block and the VIDEOINFOHEADER2, so the
        // header is compared for the first four rows only. The sizes and GUIDs above are checked
        // for all of them.
        if (const VIDEOINFOHEADER* pVih = Vih(mt)) {
            EXPECT_EQ(format.width, pVih->bmiHeader.biWidth);
            EXPECT_EQ(format.height, pVih->bmiHeader.biHeight);
            EXPECT_EQ(format.bitCount, pVih->bmiHeader.biBitCount);
            EXPECT_EQ(cases[i].imageSize, pVih->bmiHeader.biSizeImage);
            EXPECT_EQ(kFrame, pVih->AvgTimePerFrame);
        }
    }
    // Each type is the caller's own: two enumerations give separate copies.
    std::vector<AM_MEDIA_TYPE*> again = TypesOf(m_pCameraPin.Get());
    ASSERT_EQ(types.size(), again.size());
    // Both lists are still alive here, so different addresses prove different allocations. Had the
    // first been freed before, the allocator could have handed out the same address again.
    EXPECT_NE(types[0], again[0]);
    EXPECT_NE(types[0]->pbFormat, again[0]->pbFormat);
    FreeTypes(&types);
    FreeTypes(&again);
}

// --- stream configuration -------------------------------------------------------------

TEST_F(VirtualCameraTest, StreamCapsListEveryFormat)
{
    Create();
    TakePin(0);
    int count = 0;
    int size = 0;
    ASSERT_HR(S_OK, StreamConfig()->GetNumberOfCapabilities(&count, &size));
    EXPECT_EQ(3, count);
    EXPECT_EQ(int(sizeof(VIDEO_STREAM_CONFIG_CAPS)), size);
    EXPECT_HR(E_POINTER, StreamConfig()->GetNumberOfCapabilities(nullptr, &size));

    std::vector<AM_MEDIA_TYPE*> offered = TypesOf(m_pCameraPin.Get());
    ASSERT_EQ(3u, offered.size());
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        AM_MEDIA_TYPE* pmt = nullptr;
        VIDEO_STREAM_CONFIG_CAPS caps{};
        ASSERT_HR(S_OK, StreamConfig()->GetStreamCaps(i, &pmt, reinterpret_cast<BYTE*>(&caps)));
        ASSERT_NE(nullptr, pmt);
        EXPECT_TRUE(pmt->subtype == offered[i]->subtype);
        EXPECT_EQ(offered[i]->lSampleSize, pmt->lSampleSize);
        EXPECT_TRUE(caps.guid == FORMAT_VideoInfo);
        EXPECT_EQ(m_config.aFormats[i].width, caps.InputSize.cx);
        EXPECT_EQ(m_config.aFormats[i].height, caps.MaxOutputSize.cy);
        // The capability ranges are checked as bounds: a format must allow at least 30 frames a
        // second and at least as slow a pace as one frame a second, both of which SetFormat is
        // asked for in other tests.
        EXPECT_LE(caps.MinFrameInterval, kFrame);
        EXPECT_GE(caps.MaxFrameInterval, kSecond);
        EXPECT_LT(caps.MinBitsPerSecond, caps.MaxBitsPerSecond);
        DeleteMediaType(pmt);
    }
    FreeTypes(&offered);

    AM_MEDIA_TYPE* pmt = reinterpret_cast<AM_MEDIA_TYPE*>(1);
    VIDEO_STREAM_CONFIG_CAPS caps{};
    BYTE* pCaps = reinterpret_cast<BYTE*>(&caps);
    // `count` is the first index past the end. S_FALSE counts as success for SUCCEEDED, so a
    // caller that walks the list has to compare with S_OK; the output is cleared so that no stale
    // pointer is taken for a type.
    EXPECT_HR(S_FALSE, StreamConfig()->GetStreamCaps(count, &pmt, pCaps));
    EXPECT_EQ(nullptr, pmt);
    EXPECT_HR(E_INVALIDARG, StreamConfig()->GetStreamCaps(-1, &pmt, pCaps));
    EXPECT_HR(E_POINTER, StreamConfig()->GetStreamCaps(0, nullptr, pCaps));
    EXPECT_HR(E_POINTER, StreamConfig()->GetStreamCaps(0, &pmt, nullptr));
    EXPECT_EQ(nullptr, pmt);
}

TEST_F(VirtualCameraTest, GetFormatHandsOutCopiesOfTheCurrentFormat)
{
    Create();
    TakePin(0);
    AM_MEDIA_TYPE* pFirst = nullptr;
    AM_MEDIA_TYPE* pSecond = nullptr;
    ASSERT_HR(S_OK, StreamConfig()->GetFormat(&pFirst));
    ASSERT_HR(S_OK, StreamConfig()->GetFormat(&pSecond));
    ASSERT_NE(nullptr, Vih(*pFirst));
    EXPECT_NE(pFirst, pSecond);
    EXPECT_NE(pFirst->pbFormat, pSecond->pbFormat);
    EXPECT_EQ(320, Vih(*pFirst)->bmiHeader.biWidth);
    EXPECT_EQ(240, Vih(*pFirst)->bmiHeader.biHeight);
    EXPECT_EQ(kFrame, Vih(*pFirst)->AvgTimePerFrame);
    DeleteMediaType(pFirst);
    DeleteMediaType(pSecond);
    EXPECT_HR(E_POINTER, StreamConfig()->GetFormat(nullptr));
    // Two good calls and the refused one with a null pointer: the camera counts a call before it
    // looks at its argument.
    EXPECT_EQ(3, m_stats.getFormatCalls);
    EXPECT_EQ(320, m_stats.currentWidth);
    EXPECT_EQ(240, m_stats.currentHeight);
    EXPECT_EQ(kFrame, m_stats.currentAvgTimePerFrame);
}

TEST_F(VirtualCameraTest, TheCurrentFormatTypeCanBeReportedAsAnother)
{
    struct TypeCase {
        GUID formattype;
        ULONG cbFormat;
    };
    for (const TypeCase& test : {TypeCase{FORMAT_VideoInfo2, sizeof(VIDEOINFOHEADER2)},
                                 TypeCase{FORMAT_None, 0}}) {
        // Each pass builds a new camera from the changed configuration. That is why the pass ends
        // by giving up the stream configuration, the pin and the camera: Create insists on being
        // the only filter alive.
        m_config.currentFormatType = test.formattype;
        Create();
        TakePin(0);
        AM_MEDIA_TYPE* pmt = nullptr;
        ASSERT_HR(S_OK, StreamConfig()->GetFormat(&pmt));
        EXPECT_TRUE(pmt->formattype == test.formattype);
        EXPECT_EQ(test.cbFormat, pmt->cbFormat);
        DeleteMediaType(pmt);
        // What the pin offers keeps its own type.
        std::vector<AM_MEDIA_TYPE*> types = TypesOf(m_pCameraPin.Get());
        ASSERT_FALSE(types.empty());
        EXPECT_TRUE(types[0]->formattype == FORMAT_VideoInfo);
        FreeTypes(&types);
        m_pStreamConfig.Reset();
        m_pCameraPin.Reset();
        EXPECT_EQ(0u, m_pCamera.Detach()->Release());
    }
}

// `hr` is the expected answer and `current` the frame time in force afterwards. For a refused type
// that is the default format's kFrame, with the size still 320x240.
struct SetFormatCase {
    const char* name;
    GUID majortype;
    GUID subtype;
    LONG width;
    LONG height;
    WORD bitCount;
    REFERENCE_TIME avgTimePerFrame;
    ULONG cbFormat;
    HRESULT hr;
    REFERENCE_TIME current; // the frame time GetFormat reports afterwards
};

class SetFormatTest : public VirtualCameraTest, public ::testing::WithParamInterface<SetFormatCase> {};

TEST_P(SetFormatTest, TheDeviceTakesOnlyWhatItOffers)
{
    const SetFormatCase& test = GetParam();
    Create();
    TakePin(0);
    AM_MEDIA_TYPE mt = MakeVideoType(test.subtype, test.width, test.height, test.bitCount,
                                     test.avgTimePerFrame);
    // Major type and block length are overwritten once the type has been made, so a row can
    // declare a type that is not video or a block shorter than a VIDEOINFOHEADER.
    mt.majortype = test.majortype;
    mt.cbFormat = test.cbFormat;
    EXPECT_HR(test.hr, StreamConfig()->SetFormat(&mt));
    FreeTestMediaType(&mt);

    EXPECT_EQ(1, m_stats.setFormatCalls);
    EXPECT_EQ(test.hr == S_OK ? 1 : 0, m_stats.setFormatAccepted);
    // The frame time asked for is recorded even when the type is refused, provided the block can
    // hold it. AvgTimePerFrame follows two 16-byte rectangles and two 4-byte rates, so it begins
    // at byte 40, and a block of exactly 40 bytes ends just before it.
    if (test.cbFormat >= sizeof(VIDEOINFOHEADER)) {
        EXPECT_EQ(test.avgTimePerFrame, m_stats.lastSetAvgTimePerFrame);
    }
    const Current current = GetFormat();
    EXPECT_EQ(test.hr == S_OK ? test.width : 320, current.width);
    EXPECT_EQ(test.hr == S_OK ? test.height : 240, current.height);
    EXPECT_EQ(test.current, current.avgTimePerFrame);
    EXPECT_EQ(current.width, m_stats.currentWidth);
    EXPECT_EQ(test.current, m_stats.currentAvgTimePerFrame);

    // Once a format is set the pin offers it alone.
    std::vector<AM_MEDIA_TYPE*> types = TypesOf(m_pCameraPin.Get());
    // An accepted format replaces the offer of three with itself alone; a refused one leaves all
    // three on offer, the unchanged current format first.
    ASSERT_EQ(test.hr == S_OK ? 1u : 3u, types.size());
    ASSERT_NE(nullptr, Vih(*types[0]));
    EXPECT_EQ(current.width, Vih(*types[0])->bmiHeader.biWidth);
    EXPECT_EQ(test.current, Vih(*types[0])->AvgTimePerFrame);
    FreeTypes(&types);
}

// Each refused row departs from an offered format in one respect, so the table shows which
// property was checked. For the frame time, one second passes, while 10000 units, which is 1 ms,
// is too short and 1000 seconds is too long. Zero is accepted and turns into the format's own
// time, kFrame, whereas a negative one is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, SetFormatTest,
    ::testing::Values(
        SetFormatCase{"OfferedSizeAtOneFps", MEDIATYPE_Video, MEDIASUBTYPE_RGB24, 640, 480, 24,
                      kSecond, sizeof(VIDEOINFOHEADER), S_OK, kSecond},
        SetFormatCase{"ZeroFrameTimeMeansTheFormatsOwn", MEDIATYPE_Video, MEDIASUBTYPE_RGB24, 640,
                      480, 24, 0, sizeof(VIDEOINFOHEADER), S_OK, kFrame},
        SetFormatCase{"OfferedYuy2", MEDIATYPE_Video, MEDIASUBTYPE_YUY2, 320, 240, 16, 666666,
                      sizeof(VIDEOINFOHEADER), S_OK, 666666},
        SetFormatCase{"SizeNotOffered", MEDIATYPE_Video, MEDIASUBTYPE_RGB24, 800, 600, 24, kFrame,
                      sizeof(VIDEOINFOHEADER), VFW_E_INVALIDMEDIATYPE, kFrame},
        SetFormatCase{"BitCountNotOffered", MEDIATYPE_Video, MEDIASUBTYPE_RGB24, 320, 240, 16,
                      kFrame, sizeof(VIDEOINFOHEADER), VFW_E_INVALIDMEDIATYPE, kFrame},
        SetFormatCase{"TopDownNotOffered", MEDIATYPE_Video, MEDIASUBTYPE_RGB24, 320, -240, 24,
                      kFrame, sizeof(VIDEOINFOHEADER), VFW_E_INVALIDMEDIATYPE, kFrame},
        SetFormatCase{"SubtypeNotOffered", MEDIATYPE_Video, MEDIASUBTYPE_RGB32, 320, 240, 24,
                      kFrame, sizeof(VIDEOINFOHEADER), VFW_E_INVALIDMEDIATYPE, kFrame},
        SetFormatCase{"NotVideo", MEDIATYPE_Audio, MEDIASUBTYPE_RGB24, 320, 240, 24, kFrame,
                      sizeof(VIDEOINFOHEADER), VFW_E_INVALIDMEDIATYPE, kFrame},
        SetFormatCase{"BlockTooShort", MEDIATYPE_Video, MEDIASUBTYPE_RGB24, 640, 480, 24, kFrame,
                      40, VFW_E_INVALIDMEDIATYPE, kFrame},
        SetFormatCase{"NegativeFrameTime", MEDIATYPE_Video, MEDIASUBTYPE_RGB24, 640, 480, 24,
                      -kFrame, sizeof(VIDEOINFOHEADER), VFW_E_INVALIDMEDIATYPE, kFrame},
        SetFormatCase{"FrameTimeTooShort", MEDIATYPE_Video, MEDIASUBTYPE_RGB24, 640, 480, 24,
                      10000, sizeof(VIDEOINFOHEADER), VFW_E_INVALIDMEDIATYPE, kFrame},
        SetFormatCase{"FrameTimeTooLong", MEDIATYPE_Video, MEDIASUBTYPE_RGB24, 640, 480, 24,
                      1000 * kSecond, sizeof(VIDEOINFOHEADER), VFW_E_INVALIDMEDIATYPE, kFrame}),
    [](const ::testing::TestParamInfo<SetFormatCase>& info) { return info.param.name; });

TEST_F(VirtualCameraTest, SetFormatWithoutATypeIsCountedAndRefused)
{
    Create();
    TakePin(0);
    // A missing type still counts as a call, but there is no frame time to note, so the last one
    // recorded stays 0.
    EXPECT_HR(E_POINTER, StreamConfig()->SetFormat(nullptr));
    EXPECT_EQ(1, m_stats.setFormatCalls);
    EXPECT_EQ(0, m_stats.setFormatAccepted);
    EXPECT_EQ(0, m_stats.lastSetAvgTimePerFrame);
}

// --- hooks -------------------------------------------------------------------------------

struct FaultCase {
    // The S_FALSE rows matter as much as the errors: it is a success code, yet the operation has
    // not taken place and the outputs must be empty.
    const char* name;
    const char* operation;
    HRESULT hr;
};

class FaultTest : public VirtualCameraTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FaultTest, TheHostsAnswerComesInsteadOfTheOperation)
{
    Create();
    TakePin(0);
    StreamConfig();
    // Injected only after TakePin, which enumerates the camera's pins itself and would run into
    // the EnumPins fault.
    m_host.Inject(GetParam().operation, GetParam().hr);
    const std::string operation = GetParam().operation;

    // Non-null start values, so the checks for null below prove that a refused call cleared its
    // output and did not just leave it alone.
    IEnumPins* pPins = reinterpret_cast<IEnumPins*>(1);
    IEnumMediaTypes* pTypes = reinterpret_cast<IEnumMediaTypes*>(1);
    AM_MEDIA_TYPE* pmt = reinterpret_cast<AM_MEDIA_TYPE*>(1);
    AM_MEDIA_TYPE mt = MakeVideoType(MEDIASUBTYPE_RGB24, 640, 480, 24, kFrame);
    const HRESULT hrPins = m_pCamera->EnumPins(&pPins);
    const HRESULT hrTypes = m_pCameraPin->EnumMediaTypes(&pTypes);
    const HRESULT hrGet = StreamConfig()->GetFormat(&pmt);
    const HRESULT hrSet = StreamConfig()->SetFormat(&mt);
    FreeTestMediaType(&mt);

    // All four operations are called in each case. Only the one named in the case gets the host's
    // answer; the other three must go through as usual, which shows that a fault does not spill
    // over.
    auto expected = [&](const char* pName) { return operation == pName ? GetParam().hr : S_OK; };
    EXPECT_HR(expected("IBaseFilter::EnumPins"), hrPins);
    EXPECT_HR(expected("IPin::EnumMediaTypes"), hrTypes);
    EXPECT_HR(expected("IAMStreamConfig::GetFormat"), hrGet);
    EXPECT_HR(expected("IAMStreamConfig::SetFormat"), hrSet);
    // A refused call hands out nothing and never reached the device.
    if (hrPins == S_OK) {
        pPins->Release();
    } else {
        EXPECT_EQ(nullptr, pPins);
    }
    if (hrTypes == S_OK) {
        pTypes->Release();
    } else {
        EXPECT_EQ(nullptr, pTypes);
    }
    // Compared with S_OK and not tested with SUCCEEDED, because an injected S_FALSE succeeds
    // without handing out a type to delete.
    if (hrGet == S_OK) {
        DeleteMediaType(pmt);
    } else {
        EXPECT_EQ(nullptr, pmt);
    }
    // The host is asked before the camera counts or does anything: a faulted call leaves its
    // counter at 0, and a faulted SetFormat leaves the width at 320.
    EXPECT_EQ(hrGet == S_OK ? 1 : 0, m_stats.getFormatCalls);
    EXPECT_EQ(hrSet == S_OK ? 1 : 0, m_stats.setFormatCalls);
    EXPECT_EQ(hrSet == S_OK ? 640 : 320, m_stats.currentWidth);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FaultTest,
    ::testing::Values(FaultCase{"EnumPins", "IBaseFilter::EnumPins", E_FAIL},
                      FaultCase{"EnumMediaTypes", "IPin::EnumMediaTypes", E_OUTOFMEMORY},
                      FaultCase{"GetFormat", "IAMStreamConfig::GetFormat", E_FAIL},
                      FaultCase{"GetFormatSFalse", "IAMStreamConfig::GetFormat", S_FALSE},
                      FaultCase{"SetFormat", "IAMStreamConfig::SetFormat", E_FAIL},
                      FaultCase{"SetFormatSFalse", "IAMStreamConfig::SetFormat", S_FALSE}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

TEST_F(VirtualCameraTest, TheHostHearsOfStateChangesAndTheEnd)
{
    Create();
    EXPECT_HR(VFW_S_CANT_CUE, m_pCamera->Pause());
    EXPECT_HR(S_OK, m_pCamera->Run(0));
    EXPECT_HR(VFW_S_CANT_CUE, m_pCamera->Pause());
    EXPECT_HR(S_OK, m_pCamera->Stop());
    EXPECT_HR(S_OK, m_pCamera->Run(0));
    EXPECT_HR(S_OK, m_pCamera->Stop());
    // Detach empties the holder, so TearDown skips the camera, and the destruction happens here,
    // where its event can be checked as the last one.
    EXPECT_EQ(0u, m_pCamera.Detach()->Release());
    // The extra parentheses keep the commas inside the braces from being read as separate
    // arguments of the macro.
    EXPECT_EQ((std::vector<std::string>{"Pause", "Run", "Pause", "Stop", "Run", "Stop",
                                        "Destroy"}),
              Events());
}

TEST_F(VirtualCameraTest, EachStreamingThreadTellsTheHostItsStartAndItsEnd)
{
    Create();
    for (int run = 0; run < 2; ++run) {
        EXPECT_HR(S_OK, m_pCamera->Run(0));
        EXPECT_HR(S_OK, m_pCamera->Stop());
    }
    EXPECT_EQ(0u, m_pCamera.Detach()->Release());
    // The end comes after the filter has let the thread go: wait for it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        {
            // The lock lasts only for this inner block. Held through the sleep as well, it would
            // keep the ending thread from recording its end for most of the time. Passing the
            // deadline also leaves the loop, and the comparison of starts and ends then fails the
            // test.
            std::lock_guard<std::mutex> guard(m_host.lock);
            if (m_host.threadEnds.size() >= 2 || std::chrono::steady_clock::now() > deadline) {
                break;
            }
        }
        std::this_thread::sleep_for(milliseconds(5));
    }
    std::lock_guard<std::mutex> guard(m_host.lock);
    ASSERT_EQ(2u, m_host.threadStarts.size());
    // A stop waits only for its thread to leave the loop, so the first
    // run's thread may end after the second's: the same threads, in any
    // order of ending.
    std::vector<DWORD> starts = m_host.threadStarts;
    std::vector<DWORD> ends = m_host.threadEnds;
    std::sort(starts.begin(), starts.end());
    std::sort(ends.begin(), ends.end());
    EXPECT_NE(starts[0], starts[1]) << "a thread per run";
    ASSERT_EQ(starts, ends);
    for (DWORD id : m_host.threadStarts) {
        EXPECT_NE(GetCurrentThreadId(), id);
    }
}

// --- streaming ----------------------------------------------------------------------------

TEST_F(VirtualCameraTest, FramesFollowTheClockWithStreamTimeStamps)
{
    Create();
    ConnectSink();
    UseManualClock(kClockStart);
    const REFERENCE_TIME tStart = kStreamStart;

    // Paused: a live source produces nothing.
    ASSERT_HR(S_OK, m_pSink->Pause());
    ASSERT_HR(VFW_S_CANT_CUE, m_pCamera->Pause());
    EXPECT_FALSE(m_pSinkPin->WaitForSamples(1, kQuiet));
    RunBoth(tStart);
    // Nothing before the stream starts, then one frame a frame time.
    ExpectNoFrameAt(tStart - 1);
    // Together with the check one unit earlier this pins the boundary: a frame is due when the
    // clock reaches its time exactly, neither before nor one unit later.
    ExpectOneFrameAt(tStart);
    ExpectNoFrameAt(tStart + kFrame - 1);
    for (int n = 1; n <= 3; ++n) {
        ExpectOneFrameAt(tStart + n * kFrame);
    }
    // A jump of the clock gives one frame, not the ones it passed over;
    // those are lost, numbers and all, on the sensor's own pace.
    ExpectOneFrameAt(tStart + 20 * kFrame + kFrame / 2);
    // The previous frame was taken half a frame time late, at 20.5, yet the next is due at 21 and
    // not at 21.5. Due times are counted from the stream's start, so lateness does not add up.
    ExpectOneFrameAt(tStart + 21 * kFrame);

    const std::vector<ReceivedSample> samples = m_pSinkPin->Samples();
    ASSERT_EQ(6u, samples.size());
    // Frames 4 to 19 were passed over. The fifth sample is number 20 and carries the stream time
    // 20 * 333333 = 6666660, its own due time, though it was delivered half a frame later. The
    // media times use the same numbers, so a receiver can see that 16 frames are missing.
    const LONGLONG expectedNumbers[] = {0, 1, 2, 3, 20, 21};
    for (size_t i = 0; i < samples.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_HR(S_OK, samples[i].hrTime);
        EXPECT_EQ(expectedNumbers[i] * kFrame, samples[i].tStart);
        EXPECT_EQ(samples[i].tStart + kFrame, samples[i].tStop);
        EXPECT_HR(S_OK, samples[i].hrMediaTime);
        EXPECT_EQ(expectedNumbers[i], samples[i].llMediaStart);
        EXPECT_EQ(expectedNumbers[i] + 1, samples[i].llMediaStop);
        EXPECT_EQ(230400, samples[i].lLength);
        EXPECT_FALSE(samples[i].bTypeAttached);
    }
    EXPECT_EQ(6, Delivered());

    // Nothing has moved the clock to the next due time, so a Stop that waited for the next frame
    // would never finish.
    EXPECT_LT(StopBoth(), milliseconds(1000));
    EXPECT_EQ(0, m_stats.running);
    // Stopped: the clock moves on and nothing comes.
    ExpectNoFrameAt(tStart + 22 * kFrame);
    ExpectNoFrameAt(tStart + 30 * kFrame);
    EXPECT_EQ(6, Delivered());
}

// A clock of the test's own that fires each advise only when told to, and
// counts the cancels of advises that had already fired. On the platform's
// clocks the cookie of a fired advise goes to the next advise asked, so
// such a late cancel can end another filter's advise.
class FiringClock final : public IReferenceClock {
public:
    // Standard COM rules: the output is cleared when the interface is unknown, and a successful
    // answer carries a reference of its own.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) {
            return E_POINTER;
        }
        if (riid != IID_IUnknown && riid != IID_IReferenceClock) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = static_cast<IReferenceClock*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ULONG(InterlockedIncrement(&m_lRef)); }
    STDMETHODIMP_(ULONG) Release() override
    {
        const LONG lRef = InterlockedDecrement(&m_lRef);
        if (lRef == 0) {
            // The count has just reached 0, so nothing may touch a member after this; the return
            // value comes from the local copy.
            delete this;
        }
        return ULONG(lRef);
    }
    // The time moves only in FireNext, so the camera sees a clock that stands still between two
    // frames.
    STDMETHODIMP GetTime(REFERENCE_TIME* pTime) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        *pTime = m_now;
        return S_OK;
    }
    STDMETHODIMP AdviseTime(REFERENCE_TIME base, REFERENCE_TIME stream, HEVENT event,
                            DWORD_PTR* pCookie) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Cookies count up from 1 and are not used twice. A late cancel can thus be recognised for
        // what it is, and 0 is free to mark a cancelled entry. `base + stream` is the absolute
        // clock time at which the advise is due.
        m_advises.push_back(Advise{++m_dwLastCookie, base + stream, event, false});
        *pCookie = m_dwLastCookie;
        m_changed.notify_all();
        return S_OK;
    }
    STDMETHODIMP AdvisePeriodic(REFERENCE_TIME, REFERENCE_TIME, HSEMAPHORE, DWORD_PTR*) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP Unadvise(DWORD_PTR cookie) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Entries are never removed, so an advise that has fired can still be found and its cancel
        // counted as late. Clearing the cookie means a second cancel with the same one finds no
        // entry: it answers S_FALSE and is not counted again.
        for (Advise& advise : m_advises) {
            if (advise.dwCookie == cookie) {
                m_nLateCancels += advise.bFired ? 1 : 0;
                m_nCancels += advise.bFired ? 0 : 1;
                advise.dwCookie = 0;
                return advise.bFired ? S_FALSE : S_OK;
            }
        }
        return S_FALSE;
    }

    // Waits for an advise that has neither fired nor been cancelled, moves
    // the clock to its time and fires it; false if none comes in time.
    bool FireNext()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        // The pointer leads into a vector that AdviseTime may enlarge and so move. It holds only
        // while the lock is held, which is why waiting and firing happen under one lock.
        Advise* pPending = WaitForPendingLocked(lock);
        if (!pPending) {
            return false;
        }
        // The clock only moves forward: an advise already overdue fires at the time it is, and one
        // in the future takes the clock to its due time.
        m_now = pPending->due > m_now ? pPending->due : m_now;
        pPending->bFired = true;
        SetEvent(reinterpret_cast<HANDLE>(pPending->event));
        return true;
    }
    // Waits for an advise that has neither fired nor been cancelled.
    bool WaitForPending()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return WaitForPendingLocked(lock) != nullptr;
    }
    int LateCancels()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_nLateCancels;
    }
    int Cancels()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_nCancels;
    }

private:
    struct Advise {
        DWORD_PTR dwCookie; // 0 once cancelled
        REFERENCE_TIME due;
        HEVENT event;
        bool bFired;
    };
    // Private, so a clock can be made only with `new` and ends only through its last Release. One
    // on the stack would be deleted a second time by its holders.
    ~FiringClock() = default;

    Advise* WaitForPendingLocked(std::unique_lock<std::mutex>& lock)
    {
        Advise* pPending = nullptr;
        // The lock is given up while waiting, so the camera's thread can add its advise, and is
        // held again whenever the condition runs. The condition leaves the entry it found in
        // pPending; after five seconds without one that is still null. Entries are searched in the
        // order they were asked for.
        m_changed.wait_for(lock, std::chrono::seconds(5), [&] {
            for (Advise& advise : m_advises) {
                if (advise.dwCookie != 0 && !advise.bFired) {
                    pPending = &advise;
                    return true;
                }
            }
            return false;
        });
        return pPending;
    }

    // The creator owns the first reference. The camera adds its own when the clock becomes its
    // sync source, so a test must clear that source before it expects its own Release to return 0.
    volatile LONG m_lRef = 1;
    std::mutex m_lock;
    std::condition_variable m_changed;
    REFERENCE_TIME m_now = kClockStart;
    DWORD_PTR m_dwLastCookie = 0;
    std::vector<Advise> m_advises;
    int m_nLateCancels = 0;
    int m_nCancels = 0;
};

TEST_F(VirtualCameraTest, CancelsOnlyFrameAdvisesStillPending)
{
    Create();
    ConnectSink();
    FiringClock* pClock = new FiringClock;
    ASSERT_HR(S_OK, m_pCamera->SetSyncSource(pClock));
    ASSERT_HR(S_OK, m_pSink->Run(kStreamStart));
    ASSERT_HR(S_OK, m_pCamera->Run(kStreamStart));
    for (size_t n = 1; n <= 5; ++n) {
        // Firing and waiting take turns: frame n has arrived before the next advise is fired, so
        // exactly five advises have fired by the end of the loop.
        ASSERT_TRUE(pClock->FireNext()) << "no advise for frame " << n;
        ASSERT_TRUE(m_pSinkPin->WaitForSamples(n));
    }
    // The advise for the next frame is pending when the camera stops.
    ASSERT_TRUE(pClock->WaitForPending());
    EXPECT_LT(StopBoth(), milliseconds(1000));
    EXPECT_EQ(0, pClock->LateCancels()) << "fired advises cancelled";
    // Six advises in all: five that fired, which the camera must not cancel, and the sixth, for
    // the frame that never came, which Stop has to cancel so that the clock no longer holds an
    // event of the camera's.
    EXPECT_EQ(1, pClock->Cancels());
    ASSERT_HR(S_OK, m_pCamera->SetSyncSource(nullptr));
    EXPECT_EQ(0u, pClock->Release());
}

// How the camera ends its streaming thread at a stop: by default it waits
// for the thread to leave its delivery loop and never for its exit; built
// as the SDK's source base builds sources, it waits on the thread's handle
// until the thread has exited. Inside the loader lock, which a thread's
// exit needs, only the first returns on the platform: the second is
// reported as the hang it would be.
struct ThreadCase {
    const char* name;
    int nStreamThread;
    bool bStopWaitsForExit;
};

class StreamThreadTest : public VirtualCameraTest, public ::testing::WithParamInterface<ThreadCase> {};

// Borrowed, without a reference. An entry point takes no context argument, so the camera has to
// reach StopAtDetach through a global, set just before the call and cleared right after.
IBaseFilter* g_pCameraToStop = nullptr;

BOOL WINAPI StopAtDetach(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_DETACH && g_pCameraToStop) {
        g_pCameraToStop->Stop();
    }
    return TRUE;
}

TEST_P(StreamThreadTest, StopEndsTheThreadAsConfigured)
{
    m_config.nStreamThread = GetParam().nStreamThread;
    Create();
    ConnectSink();
    // The same camera is run twice, so the second pass also shows that it starts again after a
    // stop of the configured kind.
    for (bool bInLoaderLock : {false, true}) {
        SCOPED_TRACE(bInLoaderLock ? "inside the loader lock" : "outside the loader lock");
        ASSERT_HR(S_OK, m_pSink->Run(0));
        ASSERT_HR(S_OK, m_pCamera->Run(0));
        // Counted from the samples already there, as the second pass still has those of the first.
        // Two new ones show that the thread is in its delivery loop when the stop comes.
        ASSERT_TRUE(m_pSinkPin->WaitForSamples(SampleCount() + 2));
        EXPECT_EQ(m_baseline.threads + 1, SimLiveThreads());
        EXPECT_HR(S_OK, m_pSink->Stop());
        // The number of faults before this stop is kept, and the record is cleared, so that the
        // checks below speak of this stop alone.
        const LONG lFaults = SimLoaderLockFaults();
        SimClearRecord();
        if (bInLoaderLock) {
            g_pCameraToStop = m_pCamera.Get();
            EXPECT_TRUE(SimCallEntryPoint(StopAtDetach, DLL_PROCESS_DETACH));
            g_pCameraToStop = nullptr;
        } else {
            EXPECT_HR(S_OK, m_pCamera->Stop());
        }
        if (GetParam().bStopWaitsForExit) {
            // Only the joined thread is promised to be gone here. In the other mode Stop returns
            // once the thread has left its loop, and the thread may still be on its way out.
            EXPECT_EQ(m_baseline.threads, SimLiveThreads()) << "Stop returned before the thread's exit";
        }
        // Of the four combinations only one is a fault: waiting for the thread's exit while inside
        // the loader lock, because the exit needs that same lock.
        const bool bFault = bInLoaderLock && GetParam().bStopWaitsForExit;
        EXPECT_EQ(lFaults + (bFault ? 1 : 0), SimLoaderLockFaults());
        EXPECT_EQ(bFault, PlatformRecord().find("loader lock fault: a wait for a thread to end") !=
                              std::string::npos);
        // The fault provoked on purpose is added to the fixture's starting count, so that a
        // comparison with that count does not take it for a new one.
        m_baseline.loaderLockFaults += bFault ? 1 : 0;
        EXPECT_EQ(0, m_stats.running);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Threads, StreamThreadTest,
    ::testing::Values(ThreadCase{"LeavesItsLoop", VCAM_THREAD_LEAVES_LOOP, false},
                      ThreadCase{"JoinedAsTheSdkSourceBase", VCAM_THREAD_JOINED, true}),
    [](const ::testing::TestParamInfo<ThreadCase>& info) { return std::string(info.param.name); });

TEST_F(VirtualCameraTest, PausingHoldsFramesBackUntilTheNextRun)
{
    Create();
    ConnectSink();
    UseManualClock(kClockStart);
    RunBoth(kStreamStart);
    ExpectOneFrameAt(kStreamStart);
    ASSERT_HR(VFW_S_CANT_CUE, m_pCamera->Pause());
    ExpectNoFrameAt(kStreamStart + 5 * kFrame);
    // Running again from a new start: stream time 0 is there.
    const REFERENCE_TIME tRestart = kStreamStart + 6 * kFrame;
    // Only the camera is run again; the sink has been running all along. The clock stands at five
    // frame times past the first start, so the new start, at six, is still ahead and its first
    // frame is not yet due.
    ASSERT_HR(S_OK, m_pCamera->Run(tRestart));
    ExpectOneFrameAt(tRestart);
    EXPECT_EQ(0, LastSample().tStart);
    ExpectOneFrameAt(tRestart + kFrame);
    EXPECT_EQ(kFrame, LastSample().tStart);
    // One frame before the pause and two after it. The five frame times that went by while paused
    // were not made up for.
    EXPECT_EQ(3u, SampleCount());
    StopBoth();
}

TEST_F(VirtualCameraTest, FailedDeliveriesEndOnlyTheirFrames)
{
    Create();
    ConnectSink();
    UseManualClock(kClockStart);
    // The sink is still stopped and refuses every sample.
    ASSERT_HR(S_OK, m_pCamera->Run(kStreamStart));
    for (int n = 0; n < 3; ++n) {
        ExpectNoFrameAt(kStreamStart + n * kFrame);
    }
    // A refused sample does not count as delivered, and it does not end the streaming thread: the
    // same run delivers as soon as the sink accepts.
    EXPECT_EQ(0, Delivered());
    // Run with the same start as the camera, so both agree on stream time when the sink joins
    // three frames late.
    ASSERT_HR(S_OK, m_pSink->Run(kStreamStart));
    ExpectOneFrameAt(kStreamStart + 3 * kFrame);
    EXPECT_EQ(1, Delivered());
    StopBoth();
}

TEST_F(VirtualCameraTest, WithoutAClockFramesComeFromItsOwnTimerUnstamped)
{
    Create();
    ConnectSink();
    const auto before = std::chrono::steady_clock::now();
    RunBoth(0);
    ASSERT_TRUE(m_pSinkPin->WaitForSamples(5, milliseconds(5000)));
    // Measured from before the run, so the start-up is included and only a lower bound makes
    // sense. Five frames have four gaps of about 33 ms, 132 ms in all, and 10 ms are allowed off
    // for the timers: at least 122 ms.
    const auto elapsed = std::chrono::steady_clock::now() - before;
    // Four frame times at least between the first and the fifth frame.
    EXPECT_GE(elapsed, milliseconds(4 * 33 - 10));
    EXPECT_LT(StopBoth(), milliseconds(1000));
    for (const ReceivedSample& sample : m_pSinkPin->Samples()) {
        // Without a clock there is no stream time to stamp, and the sample must say so rather than
        // carry a made-up time.
        EXPECT_HR(VFW_E_SAMPLE_TIME_NOT_SET, sample.hrTime);
        EXPECT_EQ(230400, sample.lLength);
    }
}

TEST_F(VirtualCameraTest, ReleasingARunningCameraLetsItsThreadGo)
{
    Create();
    UseManualClock(kClockStart);
    ASSERT_HR(S_OK, m_pCamera->Run(kStreamStart));
    EXPECT_EQ(1, m_stats.running);
    // Makes the camera give back the clock while it is still running, as TearDown will have no
    // camera left through which to do it.
    m_pCamera->SetSyncSource(nullptr);
    // No Stop beforehand: the last Release has to end the run and its thread by itself. The
    // counters below show that it did both.
    EXPECT_EQ(0u, m_pCamera.Detach()->Release());
    EXPECT_EQ(0, m_stats.running);
    EXPECT_EQ(0, m_stats.filtersAlive);
}

// --- format changes -------------------------------------------------------------------------

TEST_F(VirtualCameraTest, AFormatSetWhileRunningRidesOnTheNextSample)
{
    m_config.nFormatChange = VCAM_FORMAT_DYNAMIC;
    Create();
    ConnectSink();
    UseManualClock(kClockStart);
    RunBoth(kStreamStart);
    ExpectOneFrameAt(kStreamStart);
    ASSERT_HR(S_OK, SetFormat(MEDIASUBTYPE_RGB24, 640, 480, 24, 2 * kFrame));
    EXPECT_EQ(1, m_stats.setFormatAccepted);

    // The frame already due comes in the new format, stamped with its time.
    ExpectOneFrameAt(kStreamStart + kFrame);
    ReceivedSample sample = LastSample();
    EXPECT_TRUE(sample.bTypeAttached);
    EXPECT_EQ(640, sample.lTypeWidth);
    // 640 * 480 * 3 bytes: the picture itself has the new size, not only the attached type.
    EXPECT_EQ(921600, sample.lLength);
    EXPECT_EQ(2 * kFrame, sample.tStop - sample.tStart);
    // Then the pace follows the new frame time, with no type attached.
    ExpectNoFrameAt(kStreamStart + 2 * kFrame);
    // The first frame of the new format was number 1 on the old pace, and with the time doubled
    // the next falls due two old frame times later, at 3. The check before this one shows that
    // nothing comes at 2.
    ExpectOneFrameAt(kStreamStart + 3 * kFrame);
    sample = LastSample();
    EXPECT_FALSE(sample.bTypeAttached);
    EXPECT_EQ(921600, sample.lLength);

    AM_MEDIA_TYPE connection{};
    ASSERT_HR(S_OK, m_pCameraPin->ConnectionMediaType(&connection));
    ASSERT_NE(nullptr, Vih(connection));
    EXPECT_EQ(640, Vih(connection)->bmiHeader.biWidth);
    // ConnectionMediaType fills a structure of the caller's own, so only the format block is
    // freed. Types from GetFormat are allocated as a whole and need DeleteMediaType.
    FreeMediaType(connection);
    EXPECT_EQ(640, GetFormat().width);
    EXPECT_EQ(2 * kFrame, m_stats.currentAvgTimePerFrame);
    StopBoth();
}

TEST_F(VirtualCameraTest, ADeviceThatWantsToBeStoppedRefusesAndThenReconnects)
{
    m_config.nFormatChange = VCAM_FORMAT_NOT_STOPPED;
    Create();
    ConnectSink();
    UseManualClock(kClockStart);
    RunBoth(kStreamStart);
    ExpectOneFrameAt(kStreamStart);
    EXPECT_HR(VFW_E_NOT_STOPPED, SetFormat(MEDIASUBTYPE_RGB24, 640, 480, 24, kFrame));
    // Paused is not stopped: the request that follows is refused in that state as well.
    ASSERT_HR(VFW_S_CANT_CUE, m_pCamera->Pause());
    EXPECT_HR(VFW_E_NOT_STOPPED, SetFormat(MEDIASUBTYPE_RGB24, 640, 480, 24, kFrame));
    // Before any other check: even no type at all.
    EXPECT_HR(VFW_E_NOT_STOPPED, m_pStreamConfig->SetFormat(nullptr));
    // Refused requests count as calls, the one without a type included, while none counts as
    // accepted.
    EXPECT_EQ(3, m_stats.setFormatCalls);
    EXPECT_EQ(0, m_stats.setFormatAccepted);
    EXPECT_EQ(320, GetFormat().width);

    StopBoth();
    ASSERT_HR(S_OK, SetFormat(MEDIASUBTYPE_RGB24, 640, 480, 24, kFrame));
    // Outside a graph the pin connected again by itself.
    ASSERT_TRUE(m_pSinkPin->Connected());
    EXPECT_EQ(640, VideoWidth(m_pSinkPin->ConnectionType()));
    const size_t before = SampleCount();
    // The clock has stood at kStreamStart since the first run, so the new start has to lie beyond
    // it for ExpectOneFrameAt to see the frame arrive.
    RunBoth(kStreamStart + kSecond);
    ExpectOneFrameAt(kStreamStart + kSecond);
    ASSERT_EQ(before + 1, SampleCount());
    EXPECT_EQ(921600, LastSample().lLength);
    // The new type was agreed when the pins connected again, so the sample need not announce it.
    // Only a change made while running rides on a sample.
    EXPECT_FALSE(LastSample().bTypeAttached);
    StopBoth();
}

TEST_F(VirtualCameraTest, AStoppedChangeTheReceiverRefusesChangesNothing)
{
    Create();
    // The sink takes RGB24 only, while YUY2 at 320x240 is one of the camera's own formats. So it
    // is the receiver that refuses, and the answer is VFW_E_TYPE_NOT_ACCEPTED, not the
    // VFW_E_INVALIDMEDIATYPE given for a format the camera lacks.
    ConnectSink(0, MEDIASUBTYPE_RGB24);
    EXPECT_HR(VFW_E_TYPE_NOT_ACCEPTED, SetFormat(MEDIASUBTYPE_YUY2, 320, 240, 16, kFrame));
    EXPECT_EQ(0, m_stats.setFormatAccepted);
    EXPECT_TRUE(GetFormat().width == 320 && m_stats.currentWidth == 320);
    ASSERT_TRUE(m_pSinkPin->Connected());
    EXPECT_TRUE(m_pSinkPin->ConnectionType().subtype == MEDIASUBTYPE_RGB24);
}

TEST_F(VirtualCameraTest, ARunningChangeTheReceiverRefusesChangesNothing)
{
    m_config.nFormatChange = VCAM_FORMAT_DYNAMIC;
    Create();
    // The camera could change while running, but the sink accepts nothing except RGB24. The
    // receiver has to be asked before anything changes, or the stream would go on in a format it
    // cannot read.
    ConnectSink(0, MEDIASUBTYPE_RGB24);
    UseManualClock(kClockStart);
    RunBoth(kStreamStart);
    ExpectOneFrameAt(kStreamStart);
    EXPECT_HR(VFW_E_TYPE_NOT_ACCEPTED, SetFormat(MEDIASUBTYPE_YUY2, 320, 240, 16, kFrame));
    EXPECT_EQ(0, m_stats.setFormatAccepted);
    // Streaming goes on in the format it had, with no type attached.
    ExpectOneFrameAt(kStreamStart + kFrame);
    EXPECT_FALSE(LastSample().bTypeAttached);
    EXPECT_EQ(230400, LastSample().lLength);
    StopBoth();
}

// Capture and preview pins with a format each: a change on one leaves the
// other, and the connection behind it, alone.
TEST_F(VirtualCameraTest, IndependentPinsKeepTheirOwnFormats)
{
    // Reconnections made before the call returns, as Wine makes them
    // (measured under Wine 8.0); the platform's documentation leaves them
    // to a thread of the graph's.
    SimSetReconnectMode(SIM_RECONNECT_ON_CALLER);
    m_config.nPinLayout = VCAM_PINS_CAPTURE_PREVIEW_INDEPENDENT;
    Create();
    MakeSink();
    Ref<IAMStreamConfig> pCaptureConfig;
    TakeConfigOf(0, &pCaptureConfig);
    Ref<IAMStreamConfig> pPreviewConfig;
    // Taken second on purpose: TakeConfigOf leaves its pin in m_pCameraPin, and ConnectInGraph
    // connects that one. With the two calls swapped the sink would hang on the capture pin and the
    // expectations below would be reversed.
    TakeConfigOf(1, &pPreviewConfig);

    Ref<IGraphBuilder> pGraph;
    ConnectInGraph(&pGraph);

    auto width = [](IAMStreamConfig* pConfig) {
        AM_MEDIA_TYPE* pmt = nullptr;
        EXPECT_HR(S_OK, pConfig->GetFormat(&pmt));
        const LONG lWidth = pmt ? VideoWidth(*pmt) : 0;
        DeleteTestMediaType(pmt);
        return lWidth;
    };
    AM_MEDIA_TYPE large = MakeVideoType(MEDIASUBTYPE_RGB24, 640, 480, 24, kFrame);
    EXPECT_HR(S_OK, pCaptureConfig->SetFormat(&large));
    EXPECT_EQ(640, width(pCaptureConfig.Get()));
    EXPECT_EQ(320, width(pPreviewConfig.Get()));
    EXPECT_EQ(320, VideoWidth(m_pSinkPin->ConnectionType()));

    // The preview pin is the connected one, so this change has to reconnect the sink, whereas the
    // earlier change on the capture pin left it at 320.
    EXPECT_HR(S_OK, pPreviewConfig->SetFormat(&large));
    FreeTestMediaType(&large);
    EXPECT_EQ(640, VideoWidth(m_pSinkPin->ConnectionType()));
    AM_MEDIA_TYPE small = MakeVideoType(MEDIASUBTYPE_RGB24, 320, 240, 24, kFrame);
    // Set back to the small size while the preview stays large, which shows the independence in
    // the other direction: neither pin follows the other.
    EXPECT_HR(S_OK, pCaptureConfig->SetFormat(&small));
    FreeTestMediaType(&small);
    EXPECT_EQ(640, width(pPreviewConfig.Get()));
    EXPECT_EQ(640, VideoWidth(m_pSinkPin->ConnectionType()));

    // The graph holds references to both filters, so it has to go before TearDown expects their
    // final counts to be 0.
    pGraph.Reset();
}

TEST_F(VirtualCameraTest, InAGraphTheChangeReconnectsAndFramesFollowTheSystemClock)
{
    // Reconnections made before the call returns, as Wine makes them
    // (measured under Wine 8.0); the platform's documentation leaves them
    // to a thread of the graph's.
    SimSetReconnectMode(SIM_RECONNECT_ON_CALLER);
    m_config.nPinLayout = VCAM_PINS_CAPTURE_PREVIEW;
    Create();
    MakeSink();
    // The preview pin shares the capture pin's format.
    Ref<IAMStreamConfig> pCaptureConfig;
    TakeConfigOf(0, &pCaptureConfig);
    // The capture pin's configuration is already in hand, and the preview pin is the one that gets
    // connected. A change asked for on the first must therefore show up on a connection of the
    // second.
    TakePin(1);

    Ref<IGraphBuilder> pGraph;
    ConnectInGraph(&pGraph);
    EXPECT_EQ(320, VideoWidth(m_pSinkPin->ConnectionType()));

    AM_MEDIA_TYPE mt = MakeVideoType(MEDIASUBTYPE_RGB24, 640, 480, 24, kFrame);
    EXPECT_HR(S_OK, pCaptureConfig->SetFormat(&mt));
    FreeTestMediaType(&mt);
    ASSERT_TRUE(m_pSinkPin->Connected());
    EXPECT_EQ(640, VideoWidth(m_pSinkPin->ConnectionType()));

    Ref<IMediaControl> pControl;
    ASSERT_HR(S_OK, pGraph->QueryInterface(IID_IMediaControl, pControl.OutVoid()));
    // Run of a graph may answer S_FALSE while its filters are still changing state, which is no
    // failure, hence SUCCEEDED and not a comparison with S_OK.
    ASSERT_TRUE(SUCCEEDED(pControl->Run()));
    ASSERT_TRUE(m_pSinkPin->WaitForSamples(4, milliseconds(5000)));
    ASSERT_TRUE(SUCCEEDED(pControl->Stop()));
    const std::vector<ReceivedSample> samples = m_pSinkPin->Samples();
    ASSERT_GE(samples.size(), 4u);
    for (size_t i = 0; i < samples.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_HR(S_OK, samples[i].hrTime);
        EXPECT_EQ(921600, samples[i].lLength);
        EXPECT_GE(samples[i].tStart, 0);
        EXPECT_EQ(kFrame, samples[i].tStop - samples[i].tStart);
        if (i > 0) {
            EXPECT_GT(samples[i].tStart, samples[i - 1].tStart);
        }
    }
    // Paced by the graph's clock: frames are due a frame time apart, and
    // only the first can have been taken late by up to a frame time.
    const size_t count = samples.size();
    // Four samples have three gaps, but the first may have been taken late and so nearer to the
    // second, so only count - 2 = 2 full frame times, 666666 units, are demanded.
    EXPECT_GE(samples[count - 1].tStart - samples[0].tStart, REFERENCE_TIME(count - 2) * kFrame);
    EXPECT_FALSE(m_pSinkPin->WaitForSamples(count + 1, kQuiet));

    pControl.Reset();
    m_pCameraPin.Reset();
    // The control interface and the pin are given up first, so that this is the last reference to
    // the graph. Its end takes the filters out and disconnects them, which is why TearDown then
    // finds nothing connected.
    EXPECT_EQ(0u, pGraph.Detach()->Release());
    EXPECT_FALSE(m_pSinkPin->Connected());
}

// --- webcams -----------------------------------------------------------------------------------

struct WebcamCase {
    const char* name;
    int nWebcam;
    std::vector<GUID> subtypes; // in the order offered
    GUID currentSubtype;
    LONG currentWidth;
    LONG currentHeight;
};

class WebcamTest : public VirtualCameraTest, public ::testing::WithParamInterface<WebcamCase> {
protected:
    void SetUp() override
    {
        VirtualCameraTest::SetUp();
        // The webcam shape is written into the same structure, so the fixture's statistics and
        // hooks are saved first and put back afterwards. Without them the counters that Create and
        // TearDown check would not be the camera's. The JPEG encoder comes last, as it is part of
        // the hooks.
        const VirtualCameraConfig host = m_config;
        GetWebcamVirtualCameraConfig(&m_config, GetParam().nWebcam);
        m_config.pStats = host.pStats;
        m_config.hooks = host.hooks;
        m_config.hooks.pfnEncodeJpeg = sim::EncodeJpeg;
    }
};

TEST_P(WebcamTest, OffersTheUsbVideoClassTypesAndComesUpInItsOwnFormat)
{
    Create();
    std::vector<IPin*> pins = Pins();
    ASSERT_EQ(2u, pins.size());
    EXPECT_EQ(std::wstring(L"Capture"), NameOf(pins[0]));
    EXPECT_EQ(std::wstring(L"Still"), NameOf(pins[1]));
    ReleasePins(&pins);
    TakePin(0);

    const LONG aSizes[][2] = {{160, 120}, {320, 240}, {640, 480}, {1280, 720}, {1920, 1080}};
    const size_t nSizes = std::size(aSizes);
    const std::vector<GUID>& subtypes = GetParam().subtypes;
    int count = 0;
    int size = 0;
    ASSERT_HR(S_OK, StreamConfig()->GetNumberOfCapabilities(&count, &size));
    // Every subtype comes in each of the five sizes: 15 capabilities with MJPG, 10 without.
    ASSERT_EQ(int(subtypes.size() * nSizes), count);
    // The capabilities by subtype and size, small first; never RGB.
    for (int i = 0; i < count; ++i) {
        AM_MEDIA_TYPE* pmt = nullptr;
        VIDEO_STREAM_CONFIG_CAPS caps{};
        ASSERT_HR(S_OK, StreamConfig()->GetStreamCaps(i, &pmt, reinterpret_cast<BYTE*>(&caps)));
        ASSERT_NE(nullptr, Vih(*pmt));
        // The list is grouped by subtype, so the quotient selects the subtype and the remainder
        // the size. Index 7, for instance, is subtype 1, NV12, at size 2, 640x480.
        EXPECT_TRUE(pmt->subtype == subtypes[size_t(i) / nSizes]) << i;
        EXPECT_EQ(aSizes[size_t(i) % nSizes][0], Vih(*pmt)->bmiHeader.biWidth) << i;
        EXPECT_EQ(aSizes[size_t(i) % nSizes][1], Vih(*pmt)->bmiHeader.biHeight) << i;
        // These subtypes are built from a four-character code, which is the first field of the
        // GUID and also what biCompression holds.
        EXPECT_EQ(pmt->subtype.Data1, Vih(*pmt)->bmiHeader.biCompression) << i;
        // Compressed images differ in length from frame to frame, so only the uncompressed types
        // may claim samples of fixed size.
        EXPECT_EQ(pmt->subtype != MEDIASUBTYPE_MJPG, pmt->bFixedSizeSamples != FALSE) << i;
        DeleteMediaType(pmt);
    }
    // The current format is the first one offered; the others follow.
    const Current current = GetFormat();
    EXPECT_EQ(GetParam().currentWidth, current.width);
    EXPECT_EQ(GetParam().currentHeight, current.height);
    EXPECT_EQ(333333, current.avgTimePerFrame);
    std::vector<AM_MEDIA_TYPE*> types = TypesOf(m_pCameraPin.Get());
    ASSERT_EQ(size_t(count), types.size());
    // The enumerator puts the current format first, while the capabilities keep their fixed order
    // and begin with YUY2 at 160x120 whatever is current.
    EXPECT_TRUE(types[0]->subtype == GetParam().currentSubtype);
    EXPECT_EQ(GetParam().currentWidth, Vih(*types[0])->bmiHeader.biWidth);
    for (AM_MEDIA_TYPE* pmt : types) {
        EXPECT_TRUE(pmt->subtype != MEDIASUBTYPE_RGB24 && pmt->subtype != MEDIASUBTYPE_RGB32);
    }
    FreeTypes(&types);
    EXPECT_EQ(GetParam().currentWidth, m_stats.currentWidth);
}

TEST_P(WebcamTest, ConnectsInItsCurrentFormatAndRefusesChangesUnlessStopped)
{
    Create();
    ConnectSink();
    const Current current = GetFormat();
    EXPECT_EQ(GetParam().currentWidth, current.width);
    EXPECT_EQ(GetParam().currentWidth, VideoWidth(m_pSinkPin->ConnectionType()));
    EXPECT_TRUE(m_pSinkPin->ConnectionType().subtype == GetParam().currentSubtype);
    UseManualClock(kClockStart);
    RunBoth(kStreamStart);
    // A format the camera does offer, so the refusal can only be due to its running. The same
    // request goes through after the stop and reconnects the sink at the new width.
    EXPECT_HR(VFW_E_NOT_STOPPED, SetFormat(MEDIASUBTYPE_YUY2, 320, 240, 16, kFrame));
    StopBoth();
    EXPECT_HR(S_OK, SetFormat(MEDIASUBTYPE_YUY2, 320, 240, 16, kFrame));
    EXPECT_EQ(320, VideoWidth(m_pSinkPin->ConnectionType()));
    EXPECT_EQ(320, m_stats.currentWidth);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, WebcamTest,
    ::testing::Values(WebcamCase{"Mjpg",
                                 VCAM_WEBCAM_MJPG,
                                 {MEDIASUBTYPE_YUY2, MEDIASUBTYPE_NV12, MEDIASUBTYPE_MJPG},
                                 MEDIASUBTYPE_MJPG,
                                 1280,
                                 720},
                      WebcamCase{"Uncompressed",
                                 VCAM_WEBCAM_UNCOMPRESSED,
                                 {MEDIASUBTYPE_YUY2, MEDIASUBTYPE_NV12},
                                 MEDIASUBTYPE_YUY2,
                                 640,
                                 480}),
    [](const ::testing::TestParamInfo<WebcamCase>& info) { return info.param.name; });

// Each MJPG sample holds one JPEG image, its actual data length the image's
// length, showing the frame's number.
TEST_F(VirtualCameraTest, MjpgSamplesCarryOneJpegImageEach)
{
    GetWebcamVirtualCameraConfig(&m_config, VCAM_WEBCAM_MJPG);
    // The configuration has just been filled anew, so the statistics that Create and TearDown
    // check are attached again. The host's own hooks are left out: this test reads no events.
    m_config.pStats = &m_stats;
    m_config.hooks.pfnEncodeJpeg = sim::EncodeJpeg;
    Create();
    ConnectSink(0, MEDIASUBTYPE_MJPG);
    ASSERT_EQ(1280, VideoWidth(m_pSinkPin->ConnectionType()));
    // Asked for before the first frame, since the images are examined only after the run has
    // ended.
    m_pSinkPin->KeepPayloads();
    UseManualClock(kClockStart);
    RunBoth(kStreamStart);
    for (int n = 0; n < 3; ++n) {
        ExpectOneFrameAt(kStreamStart + n * kFrame);
    }
    StopBoth();
    // Never draws anything: it is prepared for the 24-bit layout of the decoded picture only so
    // that ReadNumber knows where to look.
    CTestPattern reader;
    ASSERT_HR(S_OK, reader.Prepare(MEDIASUBTYPE_RGB24, 1280, 720, 1280 * 720 * 3));
    const std::vector<ReceivedSample> samples = m_pSinkPin->Samples();
    ASSERT_EQ(3u, samples.size());
    for (size_t n = 0; n < samples.size(); ++n) {
        const ReceivedSample& sample = samples[n];
        ASSERT_EQ(size_t(sample.lLength), sample.payload.size());
        ASSERT_GT(sample.lLength, 4);
        EXPECT_LT(sample.lLength, 1280 * 720 * 3);
        // 0xD9 is the second byte of the JPEG end marker. Finding it as the very last byte shows
        // that the sample's length stops at the image and does not cover the unused rest of the
        // buffer.
        EXPECT_EQ(0xD9, sample.payload.back()) << "no end of image at the data's end";
        std::vector<BYTE> decoded;
        LONG width = 0;
        LONG height = 0;
        ASSERT_TRUE(DecodeJpegForCheck(sample.payload.data(), sample.payload.size(), &decoded,
                                       &width, &height));
        // Starts at a number no frame has, so a read that left it alone could not pass for frame
        // 0.
        ULONG number = 99;
        EXPECT_TRUE(reader.ReadNumber(decoded.data(), &number));
        EXPECT_EQ(ULONG(n), number);
    }
}

// A webcam whose uncompressed modes are slow: it comes up in its fastest HD
// mode, its capabilities give each format its own fastest rate, and a
// faster one is refused and changes nothing, while slower ones run.
TEST_F(VirtualCameraTest, ASlowUncompressedWebcamRefusesRatesAboveEachFormatsOwn)
{
    GetWebcamVirtualCameraConfig(&m_config, VCAM_WEBCAM_SLOW_UNCOMPRESSED);
    m_config.pStats = &m_stats;
    Create();
    ConnectSink(0);
    EXPECT_TRUE(m_pSinkPin->ConnectionType().subtype == MEDIASUBTYPE_MJPG);
    EXPECT_EQ(1280, VideoWidth(m_pSinkPin->ConnectionType()));
    EXPECT_EQ(kFrame, GetFormat().avgTimePerFrame);
    struct Mode {
        GUID subtype;
        LONG width;
        LONG height;
        WORD bitCount;
        // The shortest frame time of the mode, in 100 ns units: 666666 is 15 frames a second,
        // 2000000 is 5, and kFrame is 30.
        REFERENCE_TIME minFrameInterval;
    };
    const Mode aModes[] = {
        {MEDIASUBTYPE_YUY2, 640, 480, 16, 666666},  {MEDIASUBTYPE_YUY2, 1280, 720, 16, 2000000},
        {MEDIASUBTYPE_MJPG, 320, 240, 24, kFrame},  {MEDIASUBTYPE_MJPG, 640, 480, 24, kFrame},
        {MEDIASUBTYPE_MJPG, 1280, 720, 24, kFrame},
    };
    int count = 0;
    int size = 0;
    ASSERT_HR(S_OK, StreamConfig()->GetNumberOfCapabilities(&count, &size));
    ASSERT_EQ(int(std::size(aModes)), count);
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        const Mode& mode = aModes[i];
        AM_MEDIA_TYPE* pmt = nullptr;
        VIDEO_STREAM_CONFIG_CAPS caps{};
        // From the second pass on, a format set by the pass before is in force. The capabilities
        // still list all the modes with their own fastest rates, unlike the pin's enumerator,
        // which narrows to the format set.
        ASSERT_HR(S_OK, StreamConfig()->GetStreamCaps(i, &pmt, reinterpret_cast<BYTE*>(&caps)));
        ASSERT_NE(nullptr, Vih(*pmt));
        EXPECT_TRUE(pmt->subtype == mode.subtype);
        EXPECT_EQ(mode.width, Vih(*pmt)->bmiHeader.biWidth);
        EXPECT_EQ(mode.minFrameInterval, Vih(*pmt)->AvgTimePerFrame);
        EXPECT_EQ(mode.minFrameInterval, caps.MinFrameInterval);
        EXPECT_GE(caps.MaxFrameInterval, kSecond);
        DeleteMediaType(pmt);

        const LONG connectedWidth = VideoWidth(m_pSinkPin->ConnectionType());
        // A single unit below the mode's shortest time is enough to be refused, while the exact
        // value, asked for next, is accepted. The connection is compared in between to show that
        // the refusal did not reconnect the sink.
        EXPECT_HR(VFW_E_INVALIDMEDIATYPE, SetFormat(mode.subtype, mode.width, mode.height,
                                                    mode.bitCount, mode.minFrameInterval - 1));
        EXPECT_EQ(connectedWidth, VideoWidth(m_pSinkPin->ConnectionType()));
        EXPECT_HR(S_OK, SetFormat(mode.subtype, mode.width, mode.height, mode.bitCount,
                                  mode.minFrameInterval));
        EXPECT_EQ(mode.minFrameInterval, GetFormat().avgTimePerFrame);
        EXPECT_TRUE(m_pSinkPin->ConnectionType().subtype == mode.subtype);
        EXPECT_EQ(mode.width, VideoWidth(m_pSinkPin->ConnectionType()));
        // Twice the shortest time halves the rate. The limit works in one direction only, and the
        // slower rate is reported back as asked.
        EXPECT_HR(S_OK, SetFormat(mode.subtype, mode.width, mode.height, mode.bitCount,
                                  2 * mode.minFrameInterval));
        EXPECT_EQ(2 * mode.minFrameInterval, GetFormat().avgTimePerFrame);
    }
}

// A camera shaped like Wine's own capture filter: its enumerator offers
// the current format alone, before and after a change, while its
// capabilities list every format; asked past their count it still answers.
TEST_F(VirtualCameraTest, ACameraListingOnlyItsCurrentFormatListsEveryCapability)
{
    m_config.nTypeListing = VCAM_TYPES_CURRENT_ONLY;
    Create();
    TakePin(0);
    // Called before and after the change of format. The assertion inside leaves only the lambda,
    // so the rest of the test still runs after a failure in it.
    auto expectOneType = [this](LONG width) {
        std::vector<AM_MEDIA_TYPE*> types = TypesOf(m_pCameraPin.Get());
        ASSERT_EQ(1u, types.size());
        EXPECT_EQ(width, Vih(*types[0])->bmiHeader.biWidth);
        FreeTypes(&types);
    };
    expectOneType(320);
    int count = 0;
    int size = 0;
    ASSERT_HR(S_OK, StreamConfig()->GetNumberOfCapabilities(&count, &size));
    ASSERT_EQ(3, count);
    for (int i = 0; i <= count; ++i) {
        SCOPED_TRACE(i);
        AM_MEDIA_TYPE* pmt = nullptr;
        VIDEO_STREAM_CONFIG_CAPS caps{};
        ASSERT_HR(S_OK, StreamConfig()->GetStreamCaps(i, &pmt, reinterpret_cast<BYTE*>(&caps)));
        ASSERT_NE(nullptr, pmt);
        ASSERT_NE(nullptr, Vih(*pmt));
        // The loop goes one past the last capability on purpose. This camera answers S_OK there
        // too, with a header of width 0, where the ordinary listing gives S_FALSE. A caller
        // therefore has to stop at the reported count and cannot wait for the end to be signalled.
        EXPECT_EQ(i < count ? m_config.aFormats[i].width : 0, Vih(*pmt)->bmiHeader.biWidth);
        DeleteMediaType(pmt);
    }
    EXPECT_HR(S_OK, SetFormat(MEDIASUBTYPE_RGB24, 640, 480, 24, kFrame));
    expectOneType(640);
}

// A camera shaped like Wine's own capture filter in its frame times: no
// type says one, each capability gives its format's own rate alone, and a
// rate asked in SetFormat is taken while the format goes on at its own.
TEST_F(VirtualCameraTest, AnUntimedCameraRunsEachFormatAtItsOwnRate)
{
    m_config.nFrameTimes = VCAM_FRAME_TIMES_UNTIMED;
    // The second format gets a rate of its own, 15 frames a second, so that a rate taken from the
    // wrong format would show.
    m_config.aFormats[1].avgTimePerFrame = 2 * kFrame;
    Create();
    ConnectSink(0);
    EXPECT_EQ(0, Vih(m_pSinkPin->ConnectionType())->AvgTimePerFrame);
    EXPECT_EQ(0, GetFormat().avgTimePerFrame);
    std::vector<AM_MEDIA_TYPE*> types = TypesOf(m_pCameraPin.Get());
    for (AM_MEDIA_TYPE* pmt : types) {
        EXPECT_EQ(0, Vih(*pmt)->AvgTimePerFrame);
    }
    FreeTypes(&types);
    int count = 0;
    int size = 0;
    ASSERT_HR(S_OK, StreamConfig()->GetNumberOfCapabilities(&count, &size));
    ASSERT_EQ(3, count);
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        AM_MEDIA_TYPE* pmt = nullptr;
        VIDEO_STREAM_CONFIG_CAPS caps{};
        ASSERT_HR(S_OK, StreamConfig()->GetStreamCaps(i, &pmt, reinterpret_cast<BYTE*>(&caps)));
        ASSERT_NE(nullptr, Vih(*pmt));
        EXPECT_EQ(0, Vih(*pmt)->AvgTimePerFrame);
        // Shortest and longest interval are the same, so the range holds exactly one rate. It is
        // the only place where the client can learn it, as the type itself says 0.
        EXPECT_EQ(m_config.aFormats[i].avgTimePerFrame, caps.MinFrameInterval);
        EXPECT_EQ(m_config.aFormats[i].avgTimePerFrame, caps.MaxFrameInterval);
        DeleteMediaType(pmt);
    }

    struct RateCase {
        LONG width;
        LONG height;
        REFERENCE_TIME asked;
        REFERENCE_TIME running;
    };
    // What is asked has no influence on what runs. Even 1 unit is taken here, though a camera with
    // frame times refuses 10000 as too short, and 640x480 still runs at 2 * kFrame.
    const RateCase aCases[] = {{640, 480, kFrame, 2 * kFrame},
                               {320, 240, 4 * kFrame, kFrame},
                               {640, 480, 1, 2 * kFrame},
                               {320, 240, 0, kFrame}};
    for (const RateCase& rate : aCases) {
        SCOPED_TRACE(rate.asked);
        EXPECT_HR(S_OK, SetFormat(MEDIASUBTYPE_RGB24, rate.width, rate.height, 24, rate.asked));
        // The statistics keep both sides apart: the time the client asked for, and below it the
        // one the format really runs at. GetFormat gives neither away and reports 0.
        EXPECT_EQ(rate.asked, m_stats.lastSetAvgTimePerFrame);
        EXPECT_EQ(rate.running, m_stats.currentAvgTimePerFrame);
        EXPECT_EQ(rate.width, VideoWidth(m_pSinkPin->ConnectionType()));
        EXPECT_EQ(0, Vih(m_pSinkPin->ConnectionType())->AvgTimePerFrame);
        EXPECT_EQ(0, GetFormat().avgTimePerFrame);
    }
}

} // namespace

// --- picture and camera settings ---------------------------------------------------

// Each property interface is there only when the camera has it, shares the
// filter's identity, and answers as the interfaces' reference pages give:
// E_PROP_ID_UNSUPPORTED for a property it lacks or one beyond the list,
// E_INVALIDARG for a manual value outside the range or a mode the property
// does not offer, E_POINTER for a missing output.
TEST_F(VirtualCameraTest, PropertyInterfacesAnswerAsThePlatformDocuments)
{
    GetVirtualCameraControls(&m_config.controls, VCAM_CONTROLS_PICTURE_ONLY);
    Create();
    Ref<IAMCameraControl> pCamera;
    EXPECT_HR(E_NOINTERFACE, m_pCamera->QueryInterface(IID_IAMCameraControl, pCamera.OutVoid()));
    Ref<IAMVideoProcAmp> pProcAmp;
    ASSERT_HR(S_OK, m_pCamera->QueryInterface(IID_IAMVideoProcAmp, pProcAmp.OutVoid()));
    Ref<IBaseFilter> pFilter;
    // Asking the property interface for the filter must lead back to the very same object, as COM
    // identity requires. A separate helper object with an identity of its own would fail here.
    ASSERT_HR(S_OK, pProcAmp->QueryInterface(IID_IBaseFilter, pFilter.OutVoid()));
    EXPECT_EQ(m_pCamera.Get(), pFilter.Get());

    LONG minimum = 0;
    LONG maximum = 0;
    LONG step = 0;
    LONG defaultValue = 0;
    LONG caps = 0;
    // One property that is on the platform's list but that this camera lacks, and one value on
    // either side of the list. All three get the same answer, from GetRange and from Set.
    for (LONG property : {LONG(VideoProcAmp_Gain), LONG(-1), LONG(10)}) {
        EXPECT_HR(E_PROP_ID_UNSUPPORTED,
                  pProcAmp->GetRange(property, &minimum, &maximum, &step, &defaultValue, &caps));
        EXPECT_HR(E_PROP_ID_UNSUPPORTED, pProcAmp->Set(property, 0, VideoProcAmp_Flags_Manual));
    }
    ASSERT_HR(S_OK, pProcAmp->GetRange(VideoProcAmp_Brightness, &minimum, &maximum, &step,
                                       &defaultValue, &caps));
    EXPECT_HR(E_POINTER, pProcAmp->GetRange(VideoProcAmp_Brightness, nullptr, &maximum, &step,
                                            &defaultValue, &caps));
    // One step beyond each end of the reported range, then a mode the property does not offer,
    // then flags that name no mode at all. The Get that follows shows that none of them disturbed
    // the default value.
    EXPECT_HR(E_INVALIDARG,
              pProcAmp->Set(VideoProcAmp_Brightness, maximum + 1, VideoProcAmp_Flags_Manual));
    EXPECT_HR(E_INVALIDARG,
              pProcAmp->Set(VideoProcAmp_Brightness, minimum - 1, VideoProcAmp_Flags_Manual));
    EXPECT_HR(E_INVALIDARG, pProcAmp->Set(VideoProcAmp_Brightness, 0, VideoProcAmp_Flags_Auto));
    EXPECT_HR(E_INVALIDARG, pProcAmp->Set(VideoProcAmp_Brightness, 0, 0));
    LONG value = 0;
    LONG flags = 0;
    ASSERT_HR(S_OK, pProcAmp->Get(VideoProcAmp_Brightness, &value, &flags));
    EXPECT_EQ(defaultValue, value);
    EXPECT_EQ(VideoProcAmp_Flags_Manual, flags);
    ASSERT_HR(S_OK, pProcAmp->Set(VideoProcAmp_Brightness, maximum, VideoProcAmp_Flags_Manual));
    ASSERT_HR(S_OK, pProcAmp->Get(VideoProcAmp_Brightness, &value, &flags));
    EXPECT_EQ(maximum, value);
    EXPECT_HR(E_POINTER, pProcAmp->Get(VideoProcAmp_Brightness, nullptr, &flags));

    // The value sent next lies within the range, so the denial can come only from the host.
    m_host.Inject("IAMVideoProcAmp::Set", E_ACCESSDENIED);
    EXPECT_HR(E_ACCESSDENIED,
              pProcAmp->Set(VideoProcAmp_Brightness, minimum, VideoProcAmp_Flags_Manual));
    // An answer of S_OK ends the fault, so no later call in the test is held up by it.
    m_host.Inject("", S_OK);
}

// A camera without settings answers neither interface.
TEST_F(VirtualCameraTest, ACameraWithoutSettingsHasNeitherInterface)
{
    Create();
    Ref<IAMVideoProcAmp> pProcAmp;
    Ref<IAMCameraControl> pCamera;
    EXPECT_HR(E_NOINTERFACE, m_pCamera->QueryInterface(IID_IAMVideoProcAmp, pProcAmp.OutVoid()));
    EXPECT_HR(E_NOINTERFACE, m_pCamera->QueryInterface(IID_IAMCameraControl, pCamera.OutVoid()));
}

// Exposure scales the background's levels and brightness shifts them,
// clipped, and neither hides the frame number.
TEST_F(VirtualCameraTest, ExposureAndBrightnessChangeThePictureButNotItsFrameNumber)
{
    struct Levels {
        int nGainShift;
        int nOffset;
    };
    for (const Levels levels : {Levels{0, 0}, Levels{0, 100}, Levels{0, -100}, Levels{0, 300},
                                Levels{1, 0}, Levels{-2, 0}, Levels{-1, 50}}) {
        SCOPED_TRACE(testing::Message() << levels.nGainShift << ", " << levels.nOffset);
        CTestPattern pattern;
        // Set before Prepare, which is given the picture's layout, so the levels are in place by
        // the time the background is prepared.
        pattern.SetLevels(levels.nGainShift, levels.nOffset);
        ASSERT_HR(S_OK, pattern.Prepare(MEDIASUBTYPE_RGB24, 320, 240, 320 * 240 * 3));
        std::vector<BYTE> frame(320 * 240 * 3);
        ASSERT_EQ(LONG(frame.size()), pattern.Draw(42, frame.data(), LONG(frame.size())));
        // The bottom line (first in memory) runs through the grey scale;
        // its fifth step is drawn at level 145.
        const int scaled = levels.nGainShift >= 0 ? 145 << levels.nGainShift
                                                  : 145 >> -levels.nGainShift;
        // The shift doubles or halves the level at each step, then the offset is added and the sum
        // clipped to 0 to 255. For {1, 0} that is 145 * 2 = 290, clipped to 255; for {-2, 0} 145 /
        // 4 = 36; for {-1, 50} 72 + 50 = 122; for {0, -100} 45.
        const int expected = std::min(255, std::max(0, scaled + levels.nOffset));
        // The scale has eight steps of 40 pixels, so the fifth covers 160 to 199, and pixel 160 +
        // 10 = 170 lies well inside it. Times 3 bytes, that is byte 510 of the first row in
        // memory.
        EXPECT_EQ(expected, frame[(320 * 4 / 8 + 10) * 3]);
        ULONG number = 0;
        ASSERT_TRUE(pattern.ReadNumber(frame.data(), &number));
        EXPECT_EQ(42u, number);
    }
}

// Out of focus, every edge of the background spreads into a ramp, wider
// the farther out, never wider than a sixteenth of the picture each way;
// the frame number still reads.
TEST_F(VirtualCameraTest, DefocusBlursTheEdgesButNotTheFrameNumber)
{
    struct Case {
        int nDefocus;
        int minimum; // pixels of the ramp between the fourth and fifth grey steps
        int maximum;
    };
    // Without defocus the edge is sharp and has no ramp at all. At 256 the limit takes effect: a
    // sixteenth of 320 pixels is 20 each way, so a ramp may reach 40 pixels but no more.
    for (const Case& c : {Case{0, 0, 0}, Case{8, 6, 10}, Case{256, 28, 40}}) {
        SCOPED_TRACE(c.nDefocus);
        CTestPattern pattern;
        pattern.SetDefocus(c.nDefocus);
        ASSERT_HR(S_OK, pattern.Prepare(MEDIASUBTYPE_RGB24, 320, 240, 320 * 240 * 3));
        std::vector<BYTE> frame(320 * 240 * 3);
        ASSERT_EQ(LONG(frame.size()), pattern.Draw(7, frame.data(), LONG(frame.size())));
        const int width = GreyEdgeWidth(frame.data(), 320, 3);
        EXPECT_GE(width, c.minimum);
        EXPECT_LE(width, c.maximum);
        ULONG number = 0;
        // The blur must leave the counter's digits alone, since reading the number depends on
        // telling its light and dark parts apart.
        ASSERT_TRUE(pattern.ReadNumber(frame.data(), &number));
        EXPECT_EQ(7u, number);
    }
}
