// The kit's renderer base driven through its input pin as an upstream
// filter drives it: connection answers, scheduling against a manual clock,
// the paused hold, stop against a render in progress, end of stream,
// flushing and stream errors. Needs no device: the upstream is a test pin.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "HResultCheck.h"
#include "PlatformFixture.h"
#include "SampleSender.h"
#include "TestEventGraph.h"
#include "TestFilter.h"
#include "TestMediaTypes.h"
#include "platform.h"
#include "simctl.h"

namespace {

// REFERENCE_TIME counts units of 100 ns, so a millisecond is 10000 of them and 100 * kMs is
// 1000000.
constexpr REFERENCE_TIME kMs = 10000;
// Where the filter's stream time 0 lies on the clock.
constexpr REFERENCE_TIME kStart = 1000 * kMs;
// How long a call that must stay blocked is watched.
constexpr std::chrono::milliseconds kBlocked(50);

// Handed to the base class by the constructor and read back through GetClassID in FilterAnswers.
const CLSID CLSID_RecordingRenderer = {
    0x5d1e7a30, 0x2b4c, 0x4f11, {0x9a, 0x61, 0x3e, 0x0c, 0x7b, 0x52, 0xd4, 0x18}};

// Until `count` threads wait to enter a critical section that another
// holds; false after five seconds.
bool WaitForBlockedLockEntries(LONG count)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (SimBlockedLockEntries() < count) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

// Filled in as DoRenderSample begins, so it describes the moment a sample was let through and does
// not change when a stop is marked later.
struct RenderCall {
    REFERENCE_TIME clockTime; // the clock's reading when the sample was rendered
    LONG width;               // the frame width SetMediaType last recorded
    bool afterStop;           // rendered after a Stop had returned
    bool afterStopCalled;     // rendered after a Stop had been called
};

// A renderer that takes RGB24 video and records what it is asked to do.
// Its renders can be held at a gate to keep one in progress.
class RecordingRenderer : public CBaseRenderer {
public:
    explicit RecordingRenderer(HRESULT* phr)
        : CBaseRenderer(CLSID_RecordingRenderer, nullptr, nullptr, phr)
    {
    }

    // Refuses with two different codes so that the tests can see how the pin translates each. The
    // format type is looked at first, so a type wrong in both format and subtype answers
    // E_INVALIDARG, not E_FAIL.
    HRESULT CheckMediaType(const CMediaType* pmt) override
    {
        // Counted before any test of the argument, so a count of 0 proves that the pin refused
        // without asking about the type.
        m_nChecks++;
        if (!pmt) {
            return E_POINTER;
        }
        if (pmt->formattype != FORMAT_VideoInfo) {
            return E_INVALIDARG;
        }
        if (pmt->majortype != MEDIATYPE_Video || pmt->subtype != MEDIASUBTYPE_RGB24) {
            return E_FAIL;
        }
        return S_OK;
    }

    // Records the width of the agreed type. The lock is needed because a sample can bring a new
    // type on a streaming thread while the test reads Width or SetTypeCount.
    HRESULT SetMediaType(const CMediaType* pmt) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_nSetTypes++;
        // The length is checked before the cast; a block shorter than the header leaves the last
        // recorded width in place.
        if (pmt->pbFormat && pmt->cbFormat >= sizeof(VIDEOINFOHEADER)) {
            m_lWidth = reinterpret_cast<const VIDEOINFOHEADER*>(pmt->pbFormat)->bmiHeader.biWidth;
        }
        return S_OK;
    }

    // Records the call, then stays inside while the gate is closed, which keeps the base class in
    // the middle of a rendering for as long as a test wants.
    HRESULT DoRenderSample(IMediaSample*) override
    {
        // Stays -1 when the filter has no clock.
        REFERENCE_TIME now = -1;
        if (m_pClock) {
            m_pClock->GetTime(&now);
        }
        // Taken after the clock is read, so m_lock is not held during a call into the clock.
        std::unique_lock<std::mutex> lock(m_lock);
        m_renders.push_back(RenderCall{now, m_lWidth, m_bStopReturned, m_bStopCalled});
        m_bInRender = true;
        // One condition variable serves the waits for a count, for a render in progress and for
        // the gate, so all waiters are woken and each tests its own condition.
        m_changed.notify_all();
        // Held here while a test keeps a render in progress.
        m_changed.wait(lock, [this] { return !m_bGateClosed; });
        // The lock is held again here. With the gate open the wait above does not let go of it, so
        // m_bInRender is set and cleared in one locked stretch and no other thread sees it true.
        m_bInRender = false;
        return S_OK;
    }

    void OnReceiveFirstSample(IMediaSample*) override { m_nFirstSamples++; }

    // Returns a copy, so a test can go through the calls while a streaming thread adds more.
    std::vector<RenderCall> Renders()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_renders;
    }
    size_t RenderCount() { return Renders().size(); }
    bool WaitForRenders(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, timeout, [&] { return m_renders.size() >= count; });
    }
    // Close the gate before the sample is sent: m_bInRender can be seen from outside only while a
    // render is held there. Answers false if the time runs out.
    bool WaitUntilInRender(std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, timeout, [this] { return m_bInRender; });
    }
    void CloseGate() { SetGate(true); }
    void OpenGate() { SetGate(false); }
    // Called by the stopping thread just before Stop. Like the mark below it is not reset, so it
    // suits one stop per renderer.
    void MarkStopCalled()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_bStopCalled = true;
    }
    // Called once Stop has returned; a render recorded from then on carries afterStop.
    void MarkStopReturned()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_bStopReturned = true;
    }
    LONG Width()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_lWidth;
    }
    int SetTypeCount()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_nSetTypes;
    }

    // Atomic, and read directly by the tests, because the base class calls that raise them do not
    // take m_lock.
    std::atomic<int> m_nChecks{0};
    std::atomic<int> m_nFirstSamples{0};

private:
    // The flag changes under the lock, so a render that has just found the gate closed but is not
    // yet asleep cannot miss the notification.
    void SetGate(bool bClosed)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_bGateClosed = bClosed;
        m_changed.notify_all();
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<RenderCall> m_renders;
    LONG m_lWidth = 0;
    int m_nSetTypes = 0;
    bool m_bInRender = false;
    // Open from the start, so renders return at once unless a test closes the gate.
    bool m_bGateClosed = false;
    bool m_bStopReturned = false;
    bool m_bStopCalled = false;
};

class RendererTest : public PlatformFixture {
protected:
    void SetUp() override
    {
        m_lKitObjects = CBaseObject::ObjectsActive();
        PlatformFixture::SetUp();
        ASSERT_FALSE(HasFatalFailure());

        HRESULT hr = S_OK;
        m_pRenderer = new RecordingRenderer(&hr);
        ASSERT_HR(S_OK, hr);
        m_pFilter = static_cast<IBaseFilter*>(m_pRenderer);
        EXPECT_EQ(1u, m_pFilter->AddRef());

        m_pGraph = new TestEventGraph();
        ASSERT_HR(S_OK, m_pGraph->AddFilter(m_pFilter, L"Renderer"));
        ASSERT_HR(S_OK, m_pFilter->FindPin(L"In", &m_pIn));

        m_pClock = SimCreateManualClock(kStart);
        ASSERT_NE(nullptr, m_pClock);
        ASSERT_HR(S_OK, m_pFilter->SetSyncSource(m_pClock));

        m_pSource = new TestFilter("upstream", nullptr);
        m_pOut = m_pSource->AddPin(L"Out", PINDIR_OUTPUT);
        // Buffers enough for every sample a test keeps in flight.
        m_pOut->SetAllocatorProperties(ALLOCATOR_PROPERTIES{4, 320 * 240 * 3, 1, 0});
    }

    void TearDown() override
    {
        // Stopping releases every sender still waiting inside Receive.
        EXPECT_HR(S_OK, m_pFilter->Stop());
        m_senders.clear();
        if (m_pOut->Connected()) {
            EXPECT_HR(S_OK, m_pIn->Disconnect());
            EXPECT_HR(S_OK, m_pOut->Disconnect());
        }
        m_pIn->Release();
        EXPECT_HR(S_OK, m_pGraph->RemoveFilter(m_pFilter));
        EXPECT_EQ(0u, m_pGraph->Release());
        EXPECT_EQ(0u, m_pFilter->Release());
        EXPECT_EQ(0u, m_pSource->Release());
        EXPECT_EQ(0u, m_pClock->Release());
        EXPECT_EQ(m_lKitObjects, CBaseObject::ObjectsActive());
        PlatformFixture::TearDown();
    }

    // Agrees RGB24 at 320x240. Such a frame takes 320 * 240 * 3 = 230400 bytes, the buffer size
    // SetUp asks of the allocator.
    void Connect()
    {
        std::vector<BYTE> format;
        m_pOut->Offer(MakeVideoType(format, MEDIASUBTYPE_RGB24, 320, 240));
        ASSERT_HR(S_OK, m_pOut->Connect(m_pIn, nullptr));
    }

    // The upstream commits its allocator as its filter leaves Stopped.
    void Pause()
    {
        ASSERT_HR(S_OK, m_pOut->Activate());
        const HRESULT hr = m_pFilter->Pause();
        ASSERT_TRUE(SUCCEEDED(hr)) << HResultText(hr);
    }

    // Stream time t falls at clock time tStart + t. By default a sample stamped 100 ms is due at
    // clock time 1100 ms; a test that runs again after a pause can pass a later start.
    void Run(REFERENCE_TIME tStart = kStart)
    {
        ASSERT_HR(S_OK, m_pOut->Activate());
        ASSERT_HR(S_OK, m_pFilter->Run(tStart));
    }

    // A sample with the given stream times (none when null); the test
    // owns the reference.
    IMediaSample* NewSample(const REFERENCE_TIME* pStart = nullptr,
                            const REFERENCE_TIME* pStop = nullptr)
    {
        IMediaSample* pSample = nullptr;
        const HRESULT hr = m_pOut->NewSample(&pSample, pStart, pStop);
        // EXPECT and not ASSERT, since the function returns a value; after a failure the caller
        // gets whatever the pin left in the pointer, null if it wrote nothing.
        EXPECT_HR(S_OK, hr);
        return pSample;
    }
    IMediaSample* TimedSample(REFERENCE_TIME start, REFERENCE_TIME stop)
    {
        return NewSample(&start, &stop);
    }

    // Receive from a streaming thread of its own; the test's reference on
    // the sample is given up.
    SampleSender& Send(IMediaSample* pSample)
    {
        // Held by pointer, so the reference returned stays valid when a later Send makes the
        // vector grow.
        m_senders.push_back(std::make_unique<SampleSender>(m_pOut->PeerInput(), pSample));
        pSample->Release();
        return *m_senders.back();
    }

    // Receive on the test's thread, for calls that must not block.
    HRESULT ReceiveNow(IMediaSample* pSample)
    {
        // Only for samples that are refused, dropped or due at once. One that had to wait for the
        // clock would hang the test, because the thread that moves the clock would be the one
        // blocked here.
        const HRESULT hr = m_pOut->Deliver(pSample);
        pSample->Release();
        return hr;
    }

    // Takes stream time as counted from kStart: SetClock(100 * kMs) puts the clock at 1100 ms. A
    // test that runs with another start has to add the difference itself.
    void SetClock(REFERENCE_TIME streamTime) { SimManualClockSet(m_pClock, kStart + streamTime); }

    LONG m_lKitObjects = 0;
    RecordingRenderer* m_pRenderer = nullptr;
    IBaseFilter* m_pFilter = nullptr;
    TestEventGraph* m_pGraph = nullptr;
    IPin* m_pIn = nullptr;
    IReferenceClock* m_pClock = nullptr;
    TestFilter* m_pSource = nullptr; // one reference; owns the upstream pin
    TestPin* m_pOut = nullptr;
    // Kept here and not in the tests, so that a test that fails early still has its blocked
    // senders released by the Stop in TearDown.
    std::vector<std::unique_ptr<SampleSender>> m_senders;
};

// --- pin and filter answers ------------------------------------------------

TEST_F(RendererTest, UnconnectedPinAnswers)
{
    // Not null beforehand, so the check below shows that the failing call wrote null.
    IPin* pOther = reinterpret_cast<IPin*>(0x1);
    EXPECT_HR(VFW_E_NOT_CONNECTED, m_pIn->ConnectedTo(&pOther));
    EXPECT_EQ(nullptr, pOther);
    AM_MEDIA_TYPE mt;
    EXPECT_HR(VFW_E_NOT_CONNECTED, m_pIn->ConnectionMediaType(&mt));
    EXPECT_HR(E_POINTER, m_pIn->ConnectedTo(nullptr));

    PIN_INFO info = {};
    ASSERT_HR(S_OK, m_pIn->QueryPinInfo(&info));
    EXPECT_EQ(m_pFilter, info.pFilter);
    EXPECT_EQ(PINDIR_INPUT, info.dir);
    EXPECT_EQ(std::wstring(L"In"), info.achName);
    // The filter came with a reference of its own.
    EXPECT_EQ(3u, info.pFilter->Release());

    LPWSTR pId = nullptr;
    ASSERT_HR(S_OK, m_pIn->QueryId(&pId));
    EXPECT_EQ(std::wstring(L"In"), pId);
    // QueryId allocates the string from task memory and the caller frees it.
    CoTaskMemFree(pId);

    // The renderer proposes nothing: every type comes from upstream.
    IEnumMediaTypes* pTypes = nullptr;
    ASSERT_HR(S_OK, m_pIn->EnumMediaTypes(&pTypes));
    AM_MEDIA_TYPE* pType = nullptr;
    // A value the call must overwrite, so the 0 below cannot be left over.
    ULONG fetched = 7;
    EXPECT_HR(S_FALSE, pTypes->Next(1, &pType, &fetched));
    EXPECT_EQ(0u, fetched);
    EXPECT_EQ(nullptr, pType);
    EXPECT_EQ(0u, pTypes->Release());

    IMemInputPin* pMemInput = nullptr;
    ASSERT_HR(S_OK, m_pIn->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&pMemInput)));
    // S_OK means yes: Receive holds a sample until its time, so the upstream must expect to wait.
    EXPECT_HR(S_OK, pMemInput->ReceiveCanBlock());
    ALLOCATOR_PROPERTIES props = {};
    // The renderer states no wishes about buffers; the upstream's own properties decide.
    EXPECT_HR(E_NOTIMPL, pMemInput->GetAllocatorRequirements(&props));
    pMemInput->Release();
}

TEST_F(RendererTest, FilterAnswers)
{
    IAMFilterMiscFlags* pFlags = nullptr;
    ASSERT_HR(S_OK,
              m_pFilter->QueryInterface(IID_IAMFilterMiscFlags, reinterpret_cast<void**>(&pFlags)));
    EXPECT_EQ(ULONG(AM_FILTER_MISC_FLAGS_IS_RENDERER), pFlags->GetMiscFlags());

    // One identity, whichever interface is asked; the pin has its own.
    IUnknown* pFromFilter = nullptr;
    IUnknown* pFromFlags = nullptr;
    IUnknown* pFromPin = nullptr;
    ASSERT_HR(S_OK, m_pFilter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pFromFilter)));
    ASSERT_HR(S_OK, pFlags->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pFromFlags)));
    ASSERT_HR(S_OK, m_pIn->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pFromPin)));
    EXPECT_EQ(pFromFilter, pFromFlags);
    EXPECT_NE(pFromFilter, pFromPin);
    pFromPin->Release();
    pFromFlags->Release();
    pFromFilter->Release();
    pFlags->Release();

    FILTER_INFO info = {};
    ASSERT_HR(S_OK, m_pFilter->QueryFilterInfo(&info));
    EXPECT_EQ(std::wstring(L"Renderer"), info.achName);
    EXPECT_EQ(static_cast<IFilterGraph*>(m_pGraph), info.pGraph);
    // The graph came with a reference of its own.
    EXPECT_EQ(1u, info.pGraph->Release());

    IPin* pPin = reinterpret_cast<IPin*>(0x1);
    EXPECT_HR(VFW_E_NOT_FOUND, m_pFilter->FindPin(L"Out", &pPin));
    EXPECT_EQ(nullptr, pPin);

    IEnumPins* pPins = nullptr;
    ASSERT_HR(S_OK, m_pFilter->EnumPins(&pPins));
    IPin* apPins[2] = {};
    ULONG fetched = 0;
    // Two pins are asked for and one exists: S_FALSE says fewer came than asked, and `fetched`
    // tells how many entries are valid.
    EXPECT_HR(S_FALSE, pPins->Next(2, apPins, &fetched));
    ASSERT_EQ(1u, fetched);
    EXPECT_EQ(m_pIn, apPins[0]);
    apPins[0]->Release();
    EXPECT_EQ(0u, pPins->Release());

    CLSID clsid = GUID_NULL;
    EXPECT_HR(S_OK, m_pFilter->GetClassID(&clsid));
    EXPECT_TRUE(clsid == CLSID_RecordingRenderer);
    LPWSTR pVendor = nullptr;
    EXPECT_HR(E_NOTIMPL, m_pFilter->QueryVendorInfo(&pVendor));
    FILTER_STATE state = State_Running;
    EXPECT_HR(S_OK, m_pFilter->GetState(0, &state));
    EXPECT_EQ(State_Stopped, state);
}

// Each proposed type in turn: refusals read VFW_E_TYPE_NOT_ACCEPTED at the
// connector, the first accepted type is agreed and handed to SetMediaType.
TEST_F(RendererTest, ConnectionAgreesTheFirstAcceptedType)
{
    // One vector for each type, because a type points into its vector and reusing one would
    // overwrite the block of the type offered before.
    std::vector<BYTE> yuy2, info2, rgb;
    m_pOut->Offer(MakeVideoType(yuy2, MEDIASUBTYPE_YUY2, 320, 240));
    m_pOut->Offer(MakeVideoType(info2, MEDIASUBTYPE_RGB24, 320, 240, FORMAT_VideoInfo2));
    m_pOut->Offer(MakeVideoType(rgb, MEDIASUBTYPE_RGB24, 640, 480));
    ASSERT_HR(S_OK, m_pOut->Connect(m_pIn, nullptr));

    const std::vector<HRESULT> answers = m_pOut->ConnectAnswers();
    ASSERT_EQ(3u, answers.size());
    EXPECT_HR(VFW_E_TYPE_NOT_ACCEPTED, answers[0]); // refused with E_FAIL
    EXPECT_HR(VFW_E_TYPE_NOT_ACCEPTED, answers[1]); // refused with E_INVALIDARG
    EXPECT_HR(S_OK, answers[2]);
    // The two refused types were checked but not handed to SetMediaType.
    EXPECT_EQ(1, m_pRenderer->SetTypeCount());
    EXPECT_EQ(640, m_pRenderer->Width());

    IPin* pOther = nullptr;
    ASSERT_HR(S_OK, m_pIn->ConnectedTo(&pOther));
    EXPECT_EQ(static_cast<IPin*>(m_pOut), pOther);
    pOther->Release();
    AM_MEDIA_TYPE mt = {};
    ASSERT_HR(S_OK, m_pIn->ConnectionMediaType(&mt));
    EXPECT_TRUE(mt.subtype == MEDIASUBTYPE_RGB24);
    ASSERT_EQ(sizeof(VIDEOINFOHEADER), mt.cbFormat);
    EXPECT_EQ(640, reinterpret_cast<VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader.biWidth);
    // ConnectionMediaType gives the caller a copy with a format block of its own, which has to be
    // freed here.
    FreeMediaType(mt);
}

TEST_F(RendererTest, ConnectionWithoutAcceptableTypeFails)
{
    std::vector<BYTE> yuy2;
    m_pOut->Offer(MakeVideoType(yuy2, MEDIASUBTYPE_YUY2, 320, 240));
    EXPECT_HR(VFW_E_NO_ACCEPTABLE_TYPES, m_pOut->Connect(m_pIn, nullptr));
    IPin* pOther = nullptr;
    EXPECT_HR(VFW_E_NOT_CONNECTED, m_pIn->ConnectedTo(&pOther));
    // No connection was agreed, so the renderer was not told of a type.
    EXPECT_EQ(0, m_pRenderer->SetTypeCount());
}

TEST_F(RendererTest, QueryAcceptTurnsEveryRefusalIntoFalse)
{
    struct Case {
        const char* name;
        GUID subtype;
        GUID formatType;
        HRESULT expected;
    };
    const Case cases[] = {
        {"RGB24", MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, S_OK},
        {"YUY2 (E_FAIL)", MEDIASUBTYPE_YUY2, FORMAT_VideoInfo, S_FALSE},
        {"VideoInfo2 (E_INVALIDARG)", MEDIASUBTYPE_RGB24, FORMAT_VideoInfo2, S_FALSE},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> format;
        const AM_MEDIA_TYPE mt = MakeVideoType(format, c.subtype, 320, 240, c.formatType);
        // The two refusal codes of CheckMediaType both come out as S_FALSE, so a caller of
        // QueryAccept cannot tell them apart, nor mistake one for a failed call.
        EXPECT_HR(c.expected, m_pIn->QueryAccept(&mt)) << c.name;
    }
    EXPECT_HR(S_FALSE, m_pIn->QueryAccept(nullptr));
    // Asking changes nothing.
    EXPECT_EQ(0, m_pRenderer->SetTypeCount());
}

TEST_F(RendererTest, ConnectionRefusedWhileNotStoppedOrConnected)
{
    // Unconnected, a running renderer is complete at once.
    ASSERT_HR(S_OK, m_pFilter->Run(kStart));
    EXPECT_EQ(1, m_pGraph->Count(EC_COMPLETE));
    std::vector<BYTE> format;
    const AM_MEDIA_TYPE mt = MakeVideoType(format, MEDIASUBTYPE_RGB24, 320, 240);
    EXPECT_HR(VFW_E_NOT_STOPPED, m_pIn->ReceiveConnection(m_pOut, &mt));
    // Paused counts as not stopped, so the same refusal is expected.
    ASSERT_HR(S_OK, m_pFilter->Pause());
    EXPECT_HR(VFW_E_NOT_STOPPED, m_pIn->ReceiveConnection(m_pOut, &mt));
    // The state is tested before the type: neither attempt got as far as CheckMediaType.
    EXPECT_EQ(0, m_pRenderer->m_nChecks.load());

    // Stopped again, so the next refusal can only be about the existing connection and not about
    // the state.
    ASSERT_HR(S_OK, m_pFilter->Stop());
    Connect();
    TestFilter* pSecondSource = new TestFilter("second", nullptr);
    TestPin* pSecond = pSecondSource->AddPin(L"Second", PINDIR_OUTPUT);
    EXPECT_HR(VFW_E_ALREADY_CONNECTED, m_pIn->ReceiveConnection(pSecond, &mt));
    EXPECT_EQ(0u, pSecondSource->Release());
    Run();
    // An active pin keeps its peer, which is why TearDown stops the filter before it disconnects.
    EXPECT_HR(VFW_E_NOT_STOPPED, m_pIn->Disconnect());
}

// The peer is read and referenced under the pin's lock, so a disconnection
// on another thread cannot release it in between (ThreadSanitizer checks).
TEST_F(RendererTest, ConnectedToWhileAnotherThreadDisconnects)
{
    std::vector<BYTE> format;
    m_pOut->Offer(MakeVideoType(format, MEDIASUBTYPE_RGB24, 320, 240));
    std::atomic<bool> bDone(false);
    std::thread reader([&] {
        while (!bDone) {
            IPin* pOther = nullptr;
            // Either answer is right here, depending on where the other thread is; what matters is
            // that a peer handed out is the right one and still alive.
            if (m_pIn->ConnectedTo(&pOther) == S_OK) {
                EXPECT_EQ(static_cast<IPin*>(m_pOut), pOther);
                pOther->Release();
            }
        }
    });
    // Ends at the first failure and does not repeat it up to 200 times.
    for (int i = 0; i < 200 && !HasFailure(); i++) {
        EXPECT_HR(S_OK, m_pOut->Connect(m_pIn, nullptr));
        EXPECT_HR(S_OK, m_pIn->Disconnect());
        EXPECT_HR(S_OK, m_pOut->Disconnect());
    }
    // Set on every path to the join; without it the reader would loop for ever.
    bDone = true;
    reader.join();
    // AddRef returns the count after adding, so one less is the count before: 1 if the reader and
    // the connections gave back all they took.
    EXPECT_EQ(1u, m_pOut->AddRef() - 1) << "the peer's references are balanced";
    m_pOut->Release();
}

// --- scheduling ------------------------------------------------------------

TEST_F(RendererTest, TimedSampleWaitsForItsStartOnTheClock)
{
    Connect();
    Run();
    // With stream time 0 at clock time 1000 ms, this sample is due at 1100 ms; the clock stands at
    // 1000 ms.
    SampleSender& sender = Send(TimedSample(100 * kMs, 133 * kMs));
    EXPECT_FALSE(sender.WaitDone(kBlocked)) << "Receive returned before the sample's time";
    // One millisecond short of the start, to show that the renderer does not round or render
    // ahead.
    SetClock(99 * kMs);
    EXPECT_FALSE(sender.WaitDone(kBlocked)) << "rendered a tick early";
    EXPECT_EQ(0u, m_pRenderer->RenderCount());

    // The exact start time is enough; the clock need not pass it.
    SetClock(100 * kMs);
    ASSERT_TRUE(sender.WaitDone());
    EXPECT_HR(S_OK, sender.Result());
    const std::vector<RenderCall> renders = m_pRenderer->Renders();
    ASSERT_EQ(1u, renders.size());
    // The manual clock stands still during the render, so the reading can be compared exactly.
    EXPECT_EQ(kStart + 100 * kMs, renders[0].clockTime);
    EXPECT_EQ(320, renders[0].width);
}

TEST_F(RendererTest, SamplesDueAtOnce)
{
    struct Case {
        const char* name;
        bool bClock;
        bool bStart;
        bool bStop;
        REFERENCE_TIME start;
    };
    // None of these may need a move of the clock. With the clock at 1100 ms, a start of -900 ms
    // means clock time 1000 - 900 = 100 ms: above 0, so the clock accepts the advise, and 1000 ms
    // late.
    const Case cases[] = {
        {"without time stamps", true, false, false, 0},
        {"late, never dropped", true, true, true, -900 * kMs},
        {"late, start time only", true, true, false, -900 * kMs},
        {"without a clock", false, true, true, 5000 * kMs},
    };
    Connect();
    SetClock(100 * kMs);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The clock is changed only while stopped; each round ends with a Stop.
        ASSERT_HR(S_OK, m_pFilter->SetSyncSource(c.bClock ? m_pClock : nullptr));
        Run();
        // The renderer's list grows from case to case, so each case compares with the count before
        // it.
        const size_t before = m_pRenderer->RenderCount();
        const REFERENCE_TIME stop = c.start + 10 * kMs;
        SampleSender& sender =
            Send(NewSample(c.bStart ? &c.start : nullptr, c.bStop ? &stop : nullptr));
        ASSERT_TRUE(sender.WaitDone());
        EXPECT_HR(S_OK, sender.Result());
        EXPECT_EQ(before + 1, m_pRenderer->RenderCount());
        ASSERT_HR(S_OK, m_pFilter->Stop());
    }
}

TEST_F(RendererTest, SamplesDroppedWithoutCallbackOrError)
{
    struct Case {
        const char* name;
        REFERENCE_TIME start;
        REFERENCE_TIME stop;
    };
    // In the second case the start falls at clock time 1000 - 1010 = -10 ms, which the clock will
    // not take. Both samples must return at once, as they are delivered on the test's own thread.
    const Case cases[] = {
        {"stop time before start time", 200 * kMs, 100 * kMs},
        // The clock refuses an advise at or before its time 0.
        {"clock refuses the advise", -kStart - 10 * kMs, -kStart},
    };
    Connect();
    Run();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_HR(S_OK, ReceiveNow(TimedSample(c.start, c.stop)));
        EXPECT_EQ(0u, m_pRenderer->RenderCount());
    }
    EXPECT_TRUE(m_pGraph->Events().empty()) << "a dropped sample raised an event";
    // Not a stream error: the next sample is rendered.
    SampleSender& sender = Send(NewSample());
    ASSERT_TRUE(sender.WaitDone());
    EXPECT_HR(S_OK, sender.Result());
    EXPECT_EQ(1u, m_pRenderer->RenderCount());
}

TEST_F(RendererTest, ReceiveMultipleRendersEachSample)
{
    Connect();
    Run();
    IMediaSample* apSamples[2] = {NewSample(), NewSample()};
    LONG processed = 0;
    IMemInputPin* pMemInput = m_pOut->PeerInput();
    // Without time stamps neither sample waits for the clock, so the call can be made on this
    // thread.
    EXPECT_HR(S_OK, pMemInput->ReceiveMultiple(apSamples, 2, &processed));
    EXPECT_EQ(2, processed);
    EXPECT_EQ(2u, m_pRenderer->RenderCount());
    for (IMediaSample* pSample : apSamples) {
        // 0 shows that the renderer kept no reference after the call returned.
        EXPECT_EQ(0u, pSample->Release());
    }
}

// --- pause and stop ----------------------------------------------------------

TEST_F(RendererTest, PausedHoldsTheFirstSampleUntilRun)
{
    Connect();
    ASSERT_HR(S_OK, m_pOut->Activate());
    // Paused without a sample, the renderer has not finished pausing.
    EXPECT_HR(S_FALSE, m_pFilter->Pause());
    // Both values differ from what is expected, so the call has to write the state even when it
    // answers that the change is not complete.
    FILTER_STATE state = State_Stopped;
    EXPECT_HR(VFW_S_STATE_INTERMEDIATE, m_pFilter->GetState(0, &state));
    EXPECT_EQ(State_Paused, state);

    SampleSender& sender = Send(NewSample());
    // Waits up to 5 seconds for the sample to arrive, which completes the pause. From here on the
    // sample is known to be held inside Receive.
    EXPECT_HR(S_OK, m_pFilter->GetState(5000, &state));
    EXPECT_EQ(State_Paused, state);
    EXPECT_FALSE(sender.WaitDone(kBlocked)) << "Receive returned while paused";
    EXPECT_EQ(0u, m_pRenderer->RenderCount());
    // The first sample of a pause is shown to OnReceiveFirstSample at once, though it is not
    // rendered yet.
    EXPECT_EQ(1, m_pRenderer->m_nFirstSamples.load());

    Run();
    ASSERT_TRUE(sender.WaitDone());
    EXPECT_HR(S_OK, sender.Result());
    EXPECT_EQ(1u, m_pRenderer->RenderCount());
}

TEST_F(RendererTest, StopReleasesTheHeldSampleUndelivered)
{
    Connect();
    Pause();
    IMediaSample* pSample = NewSample();
    // Send gives up one reference, so a second is needed to look at the count after the stop.
    pSample->AddRef();
    SampleSender& sender = Send(pSample);
    EXPECT_FALSE(sender.WaitDone(kBlocked));

    ASSERT_HR(S_OK, m_pFilter->Stop());
    ASSERT_TRUE(sender.WaitDone());
    // Being stopped is no error for the upstream: Receive succeeds although the sample was not
    // rendered.
    EXPECT_HR(S_OK, sender.Result());
    EXPECT_EQ(0u, m_pRenderer->RenderCount());
    // The renderer let go of its reference.
    EXPECT_EQ(0u, pSample->Release());

    // Stopped, samples are refused without an event; a new run renders.
    ASSERT_HR(S_OK, m_pOut->Activate());
    // Activate readied the upstream's allocator only. The filter itself is still stopped, so a
    // sample can be had but not delivered.
    EXPECT_HR(VFW_E_WRONG_STATE, ReceiveNow(NewSample()));
    EXPECT_TRUE(m_pGraph->Events().empty());
    Run();
    SampleSender& next = Send(NewSample());
    ASSERT_TRUE(next.WaitDone());
    EXPECT_EQ(1u, m_pRenderer->RenderCount());
}

TEST_F(RendererTest, PauseSendsAWaitingSampleBackToWaitForTheNextRun)
{
    Connect();
    Run();
    SampleSender& sender = Send(TimedSample(100 * kMs, 133 * kMs));
    EXPECT_FALSE(sender.WaitDone(kBlocked));
    ASSERT_HR(S_OK, m_pFilter->Pause());
    // Past the sample's old due time of 100 ms; an advise left over from before the pause would
    // render it now.
    SetClock(200 * kMs);
    EXPECT_FALSE(sender.WaitDone(kBlocked)) << "rendered while paused";

    // Run again with stream time 0 at clock 300 ms: due at clock 400 ms.
    Run(kStart + 300 * kMs);
    // Stream time 99 ms under the new start, but long past the due time under the old one.
    SetClock(399 * kMs);
    EXPECT_FALSE(sender.WaitDone(kBlocked)) << "scheduled against the old start";
    SetClock(400 * kMs);
    ASSERT_TRUE(sender.WaitDone());
    ASSERT_EQ(1u, m_pRenderer->RenderCount());
    EXPECT_EQ(kStart + 400 * kMs, m_pRenderer->Renders()[0].clockTime);
}

// A timed sample held while paused, or sent back to waiting by a Pause,
// whose time has already come when the filter runs again is rendered on
// that Run, and not left waiting until Stop.
TEST_F(RendererTest, HeldSampleAlreadyDueIsRenderedOnRun)
{
    struct Case {
        const char* name;
        bool bRunFirst; // queued while running, then sent back by a Pause
    };
    const Case cases[] = {
        {"held while paused", false},
        {"sent back by a pause", true},
    };
    Connect();
    // Moves each case 1000 ms on, so the manual clock only goes forward: the first case ends at
    // clock time 1200 ms, the second starts its stream at 2000 ms.
    REFERENCE_TIME base = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = m_pRenderer->RenderCount();
        const REFERENCE_TIME tStart = kStart + base;
        if (c.bRunFirst) {
            Run(tStart);
        } else {
            Pause();
        }
        SampleSender& sender = Send(TimedSample(100 * kMs, 133 * kMs));
        // In the second case the clock still stands at 1200 ms, and the sample is due at 2100 ms.
        EXPECT_FALSE(sender.WaitDone(kBlocked)) << "rendered before its time";
        if (c.bRunFirst) {
            ASSERT_HR(S_OK, m_pFilter->Pause());
        }
        SetClock(base + 200 * kMs);
        // The same start as before the pause, so the sample is already 100 ms late: in the first
        // case it was due at 1100 ms and the clock is at 1200 ms.
        Run(tStart);
        ASSERT_TRUE(sender.WaitDone()) << "the due sample was left waiting";
        EXPECT_HR(S_OK, sender.Result());
        ASSERT_EQ(before + 1, m_pRenderer->RenderCount());
        EXPECT_EQ(kStart + base + 200 * kMs, m_pRenderer->Renders().back().clockTime);
        ASSERT_HR(S_OK, m_pFilter->Stop());
        base += 1000 * kMs;
    }
}

// Times at the ends of the 64-bit range: nothing overflows (the sanitized
// build checks), the clock refuses what it cannot reach, and the end of the
// stream still completes.
TEST_F(RendererTest, ExtremeSampleTimes)
{
    struct Case {
        const char* name;
        REFERENCE_TIME start;
        bool bStop;
        REFERENCE_TIME stop;
    };
    // Added plainly to the start of 1000 ms, the first two would run past INT64_MAX. The third
    // stays far below 0 on the clock, where no advise is possible.
    const Case cases[] = {
        {"start at the end of time, no stop", INT64_MAX, false, 0},
        {"start and stop at the end of time", INT64_MAX - 1, true, INT64_MAX},
        {"start at the beginning of time", INT64_MIN, true, INT64_MIN + 1},
    };
    Connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Run();
        // On the test's thread, so a sample that waited for a time that never comes would hang
        // here. It is dropped, and Receive still succeeds.
        EXPECT_HR(S_OK, ReceiveNow(NewSample(&c.start, c.bStop ? &c.stop : nullptr)));
        EXPECT_EQ(0u, m_pRenderer->RenderCount());
        // The clock does not move in this test, so completion cannot depend on the stop time of a
        // dropped sample.
        ASSERT_HR(S_OK, m_pOut->DeliverEndOfStream());
        EXPECT_TRUE(m_pGraph->WaitFor(EC_COMPLETE));
        ASSERT_HR(S_OK, m_pFilter->Stop());
    }
    EXPECT_EQ(0, m_pGraph->Count(EC_ERRORABORT));
}

// A stop asked for while a rendering is in progress goes before the next
// sample, which the upstream delivers as soon as the rendering returns: the
// stop waits for the one rendering and no other.
TEST_F(RendererTest, StopGoesBeforeTheNextSample)
{
    Connect();
    Run();
    m_pRenderer->CloseGate();
    std::thread upstream([this] {
        for (;;) {
            IMediaSample* pSample = nullptr;
            if (m_pOut->NewSample(&pSample) != S_OK) {
                return;
            }
            const HRESULT hr = m_pOut->Deliver(pSample);
            pSample->Release();
            if (hr != S_OK) {
                return;
            }
        }
    });
    ASSERT_TRUE(m_pRenderer->WaitUntilInRender());
    const LONG lBlocked = SimBlockedLockEntries();
    std::thread stopper([this] {
        m_pRenderer->MarkStopCalled();
        EXPECT_HR(S_OK, m_pFilter->Stop());
    });
    EXPECT_TRUE(WaitForBlockedLockEntries(lBlocked + 1))
        << "the stop never reached the filter lock that the rendering holds";
    m_pRenderer->OpenGate();
    stopper.join();
    upstream.join();
    for (const RenderCall& render : m_pRenderer->Renders()) {
        EXPECT_FALSE(render.afterStopCalled) << "a sample was rendered after Stop was called";
    }
}

TEST_F(RendererTest, StopWaitsForTheRenderInProgress)
{
    Connect();
    Run();
    m_pRenderer->CloseGate();
    SampleSender& sender = Send(NewSample());
    ASSERT_TRUE(m_pRenderer->WaitUntilInRender());

    const LONG lBlocked = SimBlockedLockEntries();
    std::atomic<bool> bStopped(false);
    std::thread stopper([&] {
        EXPECT_HR(S_OK, m_pFilter->Stop());
        m_pRenderer->MarkStopReturned();
        bStopped = true;
    });
    // The stop waits at the filter lock, and has not returned.
    EXPECT_TRUE(WaitForBlockedLockEntries(lBlocked + 1)) << "the stop never waited for the lock";
    EXPECT_FALSE(bStopped.load()) << "Stop returned while DoRenderSample ran";

    m_pRenderer->OpenGate();
    stopper.join();
    ASSERT_TRUE(sender.WaitDone());
    EXPECT_HR(S_OK, sender.Result());

    // Nothing after Stop has returned.
    ASSERT_HR(S_OK, m_pOut->Activate());
    EXPECT_HR(VFW_E_WRONG_STATE, ReceiveNow(NewSample()));
    const std::vector<RenderCall> renders = m_pRenderer->Renders();
    ASSERT_EQ(1u, renders.size());
    EXPECT_FALSE(renders[0].afterStop);
}

// A sample is queued once its advise has been taken; false if that does not
// happen within the deadline.
bool WaitUntilQueued(CBaseRenderer* pRenderer)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!pRenderer->HaveCurrentSample()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

// The platform's clocks hand the cookie of an advise that has fired to the
// next advise asked of them. A renderer that cancelled its sample's advise
// after it fired would cancel whichever advise has that cookie now: here a
// second renderer's, on the same clock, which would then wait forever.
TEST_F(RendererTest, AFiredAdviseIsNotCancelledUnderAnotherRenderersCookie)
{
    Connect();
    Run();
    HRESULT hr = S_OK;
    RecordingRenderer* pOther = new RecordingRenderer(&hr);
    ASSERT_HR(S_OK, hr);
    IBaseFilter* pOtherFilter = static_cast<IBaseFilter*>(pOther);
    pOtherFilter->AddRef();
    ASSERT_HR(S_OK, m_pGraph->AddFilter(pOtherFilter, L"Other renderer"));
    ASSERT_HR(S_OK, pOtherFilter->SetSyncSource(m_pClock));
    IPin* pOtherIn = nullptr;
    ASSERT_HR(S_OK, pOtherFilter->FindPin(L"In", &pOtherIn));
    TestFilter* pOtherSource = new TestFilter("other upstream", nullptr);
    TestPin* pOtherOut = pOtherSource->AddPin(L"Out", PINDIR_OUTPUT);
    pOtherOut->SetAllocatorProperties(ALLOCATOR_PROPERTIES{1, 320 * 240 * 3, 1, 0});
    std::vector<BYTE> format;
    pOtherOut->Offer(MakeVideoType(format, MEDIASUBTYPE_RGB24, 320, 240));
    ASSERT_HR(S_OK, pOtherOut->Connect(pOtherIn, nullptr));
    ASSERT_HR(S_OK, pOtherOut->Activate());
    ASSERT_HR(S_OK, pOtherFilter->Run(kStart));

    // This renderer's advise fires, and its render is held before the
    // renderer lets go of the sample.
    m_pRenderer->CloseGate();
    Send(TimedSample(100 * kMs, 133 * kMs));
    ASSERT_TRUE(WaitUntilQueued(m_pRenderer));
    SetClock(100 * kMs);
    ASSERT_TRUE(m_pRenderer->WaitUntilInRender());
    // Meanwhile the other renderer advises for its own sample.
    REFERENCE_TIME start = 200 * kMs, stop = 233 * kMs;
    IMediaSample* pSample = nullptr;
    ASSERT_HR(S_OK, pOtherOut->NewSample(&pSample, &start, &stop));
    SampleSender other(pOtherOut->PeerInput(), pSample);
    pSample->Release();
    ASSERT_TRUE(WaitUntilQueued(pOther));
    m_pRenderer->OpenGate();
    ASSERT_TRUE(m_pRenderer->WaitForRenders(1));
    ASSERT_TRUE(m_senders.back()->WaitDone());

    SetClock(200 * kMs);
    EXPECT_TRUE(pOther->WaitForRenders(1)) << "the other renderer's advise was cancelled";
    EXPECT_TRUE(other.WaitDone());

    EXPECT_HR(S_OK, pOtherFilter->Stop());
    EXPECT_HR(S_OK, pOtherIn->Disconnect());
    EXPECT_HR(S_OK, pOtherOut->Disconnect());
    pOtherIn->Release();
    EXPECT_HR(S_OK, m_pGraph->RemoveFilter(pOtherFilter));
    EXPECT_EQ(0u, pOtherFilter->Release());
    EXPECT_EQ(0u, pOtherSource->Release());
}

// --- end of stream ---------------------------------------------------------

TEST_F(RendererTest, EndOfStreamCompletesWhenTheLastStopTimeHasPassed)
{
    Connect();
    Run();
    // A start of 0 is where the clock stands, so the sample is rendered at once; its stop time
    // leaves 100 ms for the end of stream to wait for.
    SampleSender& sender = Send(TimedSample(0, 100 * kMs));
    ASSERT_TRUE(sender.WaitDone());
    ASSERT_HR(S_OK, m_pOut->DeliverEndOfStream());
    EXPECT_FALSE(m_pGraph->WaitFor(EC_COMPLETE, 1, kBlocked)) << "completed before the stop time";

    SetClock(100 * kMs);
    ASSERT_TRUE(m_pGraph->WaitFor(EC_COMPLETE));
    const std::vector<GraphEvent> events = m_pGraph->Events();
    ASSERT_EQ(1u, events.size());
    // The first parameter is the status of the completed stream, the second the filter that
    // reports it.
    EXPECT_HR(S_OK, HRESULT(events[0].param1));
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(m_pFilter), events[0].param2);
}

TEST_F(RendererTest, EndOfStreamWithoutClockCompletesAtOnce)
{
    ASSERT_HR(S_OK, m_pFilter->SetSyncSource(nullptr));
    Connect();
    Run();
    // Without a clock the start of 5000 ms is not waited for, and neither is the stop time
    // afterwards.
    SampleSender& sender = Send(TimedSample(5000 * kMs, 5100 * kMs));
    ASSERT_TRUE(sender.WaitDone());
    ASSERT_HR(S_OK, m_pOut->DeliverEndOfStream());
    // Counted without a wait: the event has to be raised inside DeliverEndOfStream itself.
    EXPECT_EQ(1, m_pGraph->Count(EC_COMPLETE));
}

TEST_F(RendererTest, EndOfStreamWhilePausedCompletesAfterRun)
{
    Connect();
    ASSERT_HR(S_OK, m_pOut->Activate());
    EXPECT_HR(S_FALSE, m_pFilter->Pause());
    ASSERT_HR(S_OK, m_pOut->DeliverEndOfStream());
    // The end of the stream completes the pause, but nothing runs yet.
    FILTER_STATE state = State_Stopped;
    EXPECT_HR(S_OK, m_pFilter->GetState(0, &state));
    EXPECT_EQ(0, m_pGraph->Count(EC_COMPLETE));

    Run();
    ASSERT_TRUE(m_pGraph->WaitFor(EC_COMPLETE));
    // Once only, though the end of stream was noted while paused and acted on at Run.
    EXPECT_EQ(1, m_pGraph->Count(EC_COMPLETE));
}

TEST_F(RendererTest, StopCallsOffAPendingEndOfStream)
{
    Connect();
    Run();
    SampleSender& sender = Send(TimedSample(0, 100 * kMs));
    ASSERT_TRUE(sender.WaitDone());
    ASSERT_HR(S_OK, m_pOut->DeliverEndOfStream());
    ASSERT_HR(S_OK, m_pFilter->Stop());
    // Past the stop time of 100 ms, where an advise still pending would raise the event.
    SetClock(200 * kMs);
    EXPECT_FALSE(m_pGraph->WaitFor(EC_COMPLETE, 1, kBlocked)) << "completed after Stop";

    // Stopping cleared the end of stream: the next run takes samples.
    Run();
    SampleSender& next = Send(NewSample());
    ASSERT_TRUE(next.WaitDone());
    EXPECT_HR(S_OK, next.Result());
    // One from before the stop and one from the new run.
    EXPECT_EQ(2u, m_pRenderer->RenderCount());
}

// The pool's callback that tells the graph EC_COMPLETE may find the graph's
// event handling waiting for a lock of the graph's own, which the thread
// that stops the filter can hold. Stop, Pause and a flush never wait for
// that callback: here Stop returns while the callback is held inside the
// graph. (Had Stop to wait, the events are let through after the deadline,
// so that the case fails instead of hanging.)
struct CancelCase {
    const char* name;
    HRESULT (*pfnCancel)(IBaseFilter* pFilter, TestPin* pUpstream);
};

class EndOfStreamCancelTest : public RendererTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(EndOfStreamCancelTest, NeverWaitsForTheCallbackTellingTheGraph)
{
    Connect();
    Run();
    SampleSender& sender = Send(TimedSample(0, 100 * kMs));
    ASSERT_TRUE(sender.WaitDone());
    ASSERT_HR(S_OK, m_pOut->DeliverEndOfStream());
    m_pGraph->HoldEvents();
    SetClock(100 * kMs);
    ASSERT_TRUE(m_pGraph->WaitForHeldNotify()) << "the end of stream did not reach the graph";

    std::mutex lock;
    std::condition_variable changed;
    bool bDone = false;
    HRESULT hr = E_FAIL;
    std::thread canceller([&] {
        const HRESULT hrCancel = GetParam().pfnCancel(m_pFilter, m_pOut);
        std::lock_guard<std::mutex> guard(lock);
        hr = hrCancel;
        bDone = true;
        changed.notify_all();
    });
    bool bReturned = false;
    {
        std::unique_lock<std::mutex> guard(lock);
        bReturned = changed.wait_for(guard, std::chrono::seconds(5), [&] { return bDone; });
    }
    m_pGraph->LetEventsThrough();
    canceller.join();
    EXPECT_TRUE(bReturned) << GetParam().name << " waited for the callback inside the graph";
    EXPECT_HR(S_OK, hr);
    // Decided while running, it arrives all the same.
    EXPECT_TRUE(m_pGraph->WaitFor(EC_COMPLETE));
    EXPECT_EQ(1, m_pGraph->Count(EC_COMPLETE));
}

INSTANTIATE_TEST_SUITE_P(
    Cancels, EndOfStreamCancelTest,
    ::testing::Values(
        CancelCase{"Stop", [](IBaseFilter* pFilter, TestPin*) { return pFilter->Stop(); }},
        CancelCase{"Pause", [](IBaseFilter* pFilter, TestPin*) { return pFilter->Pause(); }},
        CancelCase{"Flush", [](IBaseFilter*, TestPin* pUpstream) {
                       const HRESULT hr = pUpstream->DeliverBeginFlush();
                       return SUCCEEDED(hr) ? pUpstream->DeliverEndFlush() : hr;
                   }},
        CancelCase{"ClockChange",
                   [](IBaseFilter* pFilter, TestPin*) { return pFilter->SetSyncSource(nullptr); }}),
    [](const ::testing::TestParamInfo<CancelCase>& info) { return std::string(info.param.name); });

// --- flushing --------------------------------------------------------------

TEST_F(RendererTest, FlushReleasesTheWaitingSampleAndRefusesSamples)
{
    Connect();
    Run();
    SampleSender& sender = Send(TimedSample(100 * kMs, 133 * kMs));
    EXPECT_FALSE(sender.WaitDone(kBlocked));

    // Called from another thread than the one blocked in Receive, and has to free it although the
    // sample's time has not come.
    ASSERT_HR(S_OK, m_pOut->DeliverBeginFlush());
    ASSERT_TRUE(sender.WaitDone());
    EXPECT_HR(S_OK, sender.Result());
    // S_FALSE is a success code: it tells the upstream to stop sending, without a stream error.
    EXPECT_HR(S_FALSE, ReceiveNow(NewSample()));
    // Past the start of the released sample, which must not be rendered late.
    SetClock(200 * kMs);
    EXPECT_EQ(0u, m_pRenderer->RenderCount());

    ASSERT_HR(S_OK, m_pOut->DeliverEndFlush());
    SampleSender& next = Send(NewSample());
    ASSERT_TRUE(next.WaitDone());
    EXPECT_HR(S_OK, next.Result());
    EXPECT_EQ(1u, m_pRenderer->RenderCount());
    EXPECT_TRUE(m_pGraph->Events().empty());
}

TEST_F(RendererTest, FlushWhilePausedReleasesTheHeldSample)
{
    Connect();
    Pause();
    SampleSender& sender = Send(NewSample());
    FILTER_STATE state = State_Stopped;
    // Waits until the sample is held, so that the flush has something to release.
    EXPECT_HR(S_OK, m_pFilter->GetState(5000, &state));

    ASSERT_HR(S_OK, m_pOut->DeliverBeginFlush());
    ASSERT_TRUE(sender.WaitDone());
    EXPECT_HR(S_OK, sender.Result());
    // Without its sample the pause is incomplete again.
    EXPECT_HR(VFW_S_STATE_INTERMEDIATE, m_pFilter->GetState(0, &state));
    ASSERT_HR(S_OK, m_pOut->DeliverEndFlush());
    Run();
    // The flushed sample was given up, not kept for the next run.
    EXPECT_EQ(0u, m_pRenderer->RenderCount());
}

// --- stream errors ---------------------------------------------------------

TEST_F(RendererTest, RefusedTypeOnASampleIsAStreamErrorUntilStop)
{
    Connect();
    Run();
    IMediaSample* pSample = NewSample();
    std::vector<BYTE> format;
    AM_MEDIA_TYPE yuy2 = MakeVideoType(format, MEDIASUBTYPE_YUY2, 320, 240);
    ASSERT_HR(S_OK, pSample->SetMediaType(&yuy2));
    // Receive passes back the renderer's own E_FAIL, while the event raised for the graph carries
    // VFW_E_TYPE_NOT_ACCEPTED.
    EXPECT_HR(E_FAIL, ReceiveNow(pSample));
    ASSERT_EQ(1, m_pGraph->Count(EC_ERRORABORT));
    EXPECT_HR(VFW_E_TYPE_NOT_ACCEPTED, HRESULT(m_pGraph->Events()[0].param1));

    // Later samples are refused, silently.
    EXPECT_TRUE(FAILED(ReceiveNow(NewSample())));
    // Still the single event from the first refusal; the later sample did not add another.
    EXPECT_EQ(1u, m_pGraph->Events().size());
    EXPECT_EQ(0u, m_pRenderer->RenderCount());
    // The refused type did not reach SetMediaType, so the agreed width stands.
    EXPECT_EQ(320, m_pRenderer->Width());

    // Stopping clears the stream error, so the same connection can be run again.
    ASSERT_HR(S_OK, m_pFilter->Stop());
    Run();
    SampleSender& sender = Send(NewSample());
    ASSERT_TRUE(sender.WaitDone());
    EXPECT_HR(S_OK, sender.Result());
    EXPECT_EQ(1u, m_pRenderer->RenderCount());
}

TEST_F(RendererTest, AcceptedTypeOnASampleAppliesBeforeItIsRendered)
{
    Connect();
    Run();
    IMediaSample* pSample = NewSample();
    std::vector<BYTE> format;
    // Only the type grows. The sample's buffer was sized for 320x240, which does no harm here
    // because this renderer reads no pixels.
    AM_MEDIA_TYPE larger = MakeVideoType(format, MEDIASUBTYPE_RGB24, 640, 480);
    ASSERT_HR(S_OK, pSample->SetMediaType(&larger));
    SampleSender& sender = Send(pSample);
    ASSERT_TRUE(sender.WaitDone());
    EXPECT_HR(S_OK, sender.Result());
    const std::vector<RenderCall> renders = m_pRenderer->Renders();
    ASSERT_EQ(1u, renders.size());
    // The width is recorded as the render begins, so 640 shows that the type was applied first.
    EXPECT_EQ(640, renders[0].width);

    AM_MEDIA_TYPE mt = {};
    ASSERT_HR(S_OK, m_pIn->ConnectionMediaType(&mt));
    ASSERT_EQ(sizeof(VIDEOINFOHEADER), mt.cbFormat);
    // The new type also replaced the one the pin reports for its connection.
    EXPECT_EQ(640, reinterpret_cast<VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader.biWidth);
    FreeMediaType(mt);
    EXPECT_TRUE(m_pGraph->Events().empty());
}

TEST_F(RendererTest, SampleWhileAnotherWaitsIsAStreamError)
{
    Connect();
    Pause();
    SampleSender& first = Send(NewSample());
    FILTER_STATE state = State_Stopped;
    // Once the pause is complete the first sample is held, so the next one is sure to come second.
    ASSERT_HR(S_OK, m_pFilter->GetState(5000, &state));

    // From a second streaming thread, so that a renderer that held it too
    // would show up as a timeout rather than a hang.
    SampleSender& second = Send(NewSample());
    ASSERT_TRUE(second.WaitDone()) << "the second sample was held as well";
    EXPECT_HR(E_UNEXPECTED, second.Result());
    ASSERT_EQ(1, m_pGraph->Count(EC_ERRORABORT));
    EXPECT_HR(E_UNEXPECTED, HRESULT(m_pGraph->Events()[0].param1));

    // The sample that came in turn is still rendered; later ones are not.
    Run();
    ASSERT_TRUE(first.WaitDone());
    EXPECT_EQ(1u, m_pRenderer->RenderCount());
    EXPECT_TRUE(FAILED(ReceiveNow(NewSample())));
    EXPECT_EQ(1u, m_pRenderer->RenderCount());
    // The refused sample after Run raised no further event.
    EXPECT_EQ(1, m_pGraph->Count(EC_ERRORABORT));

    ASSERT_HR(S_OK, m_pFilter->Stop());
    Run();
    SampleSender& later = Send(NewSample());
    ASSERT_TRUE(later.WaitDone());
    EXPECT_HR(S_OK, later.Result());
    EXPECT_EQ(2u, m_pRenderer->RenderCount());
}

TEST_F(RendererTest, SampleAfterEndOfStreamIsAStreamError)
{
    // Without a clock the end of stream completes inside the call, and no sample below has a time
    // to wait for.
    ASSERT_HR(S_OK, m_pFilter->SetSyncSource(nullptr));
    Connect();
    Run();
    ASSERT_HR(S_OK, m_pOut->DeliverEndOfStream());
    ASSERT_EQ(1, m_pGraph->Count(EC_COMPLETE));

    // Unlike a sample sent while stopped, one sent after the end of stream breaks the order of the
    // stream, so it raises an event.
    EXPECT_HR(E_UNEXPECTED, ReceiveNow(NewSample()));
    ASSERT_EQ(1, m_pGraph->Count(EC_ERRORABORT));
    EXPECT_TRUE(FAILED(ReceiveNow(NewSample())));
    EXPECT_EQ(0u, m_pRenderer->RenderCount());

    ASSERT_HR(S_OK, m_pFilter->Stop());
    Run();
    SampleSender& sender = Send(NewSample());
    ASSERT_TRUE(sender.WaitDone());
    EXPECT_HR(S_OK, sender.Result());
    EXPECT_EQ(1u, m_pRenderer->RenderCount());
}

} // namespace
