// Media types and samples from the fuzzer into a CaptureChannel's sink,
// through its input pin as an upstream filter drives it: connections with any
// type, state changes, a clock that moves when told, samples with any times,
// attached types and lengths, end of stream and flushing. Every frame the
// client gets must be readable to its last byte and sized by its geometry;
// no Receive may hang; every input ends with nothing left behind. Each input
// runs twice: on a channel of the nine's callback, and on one that describes
// its frames and keeps the newest, copied out in any layout and stride into
// a buffer of exactly the size the input gives.
#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "FuzzChecks.h"
#include "FuzzInput.h"
#include "PlatformCounters.h"
#include "SampleSender.h"
#include "TestEventGraph.h"
#include "TestFilter.h"
#include "TestMediaTypes.h"
#include "channel/CaptureChannel.h"
#include "channel/FilterNames.h"
#include "simctl.h"

namespace {

void Fail(const char* pWhat)
{
    FuzzFail("sink fuzz", pWhat);
}

void DSCAPTURE_CALL ReadWholeFrame(unsigned char* pixels, int32_t size, int32_t width,
                                   int32_t height, int32_t, int32_t, int32_t)
{
    if (!pixels || width < 0 || height < 0 || int64_t(size) != int64_t(width) * height * 3) {
        Fail("a frame whose size does not match its geometry");
    }
    if (size > 0) {
        // The client may read every byte it is told of.
        volatile unsigned char edge = pixels[0];
        edge = pixels[size - 1];
        (void)edge;
    }
}

// The extended callback: the description fits together and every byte of
// the picture it names can be read.
void DSCAPTURE_CALL ReadDescribedFrame(const DSCAPTURE_FRAME* pFrame, void*)
{
    if (!pFrame || !pFrame->pixels || pFrame->width < 0 || pFrame->height < 0 ||
        pFrame->stride < int64_t(pFrame->width) * 3 ||
        int64_t(pFrame->size) != int64_t(pFrame->stride) * pFrame->height ||
        pFrame->frameNumber < 1) {
        Fail("a described frame that does not fit together");
    }
    if (pFrame->size > 0) {
        volatile unsigned char edge = pFrame->pixels[0];
        edge = pFrame->pixels[pFrame->size - 1];
        (void)edge;
    }
}

const GUID kFormatTypes[] = {FORMAT_VideoInfo, FORMAT_VideoInfo2, GUID_NULL};
const GUID kMajorTypes[] = {MEDIATYPE_Video, MEDIATYPE_Interleaved, GUID_NULL};
const GUID kSubtypes[] = {MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB32, MEDIASUBTYPE_YUY2};
const LONG kSizes[] = {320, 240, 640, 480, -240, -480, 0, 1, 350};

GUID PickGuid(FuzzInput& input, const GUID (&table)[3])
{
    const size_t choice = input.Choice(4);
    if (choice < 3) {
        return table[choice];
    }
    GUID any;
    input.Fill(&any, sizeof(any));
    return any;
}

LONG PickSize(FuzzInput& input)
{
    const size_t choice = input.Choice(std::size(kSizes) + 1);
    return choice < std::size(kSizes) ? kSizes[choice] : input.Read<LONG>();
}

// A type of the fuzzer's making; its format block lives in `format`.
AM_MEDIA_TYPE MakeType(FuzzInput& input, std::vector<BYTE>& format)
{
    AM_MEDIA_TYPE mt = MakeVideoType(format, MEDIASUBTYPE_RGB24, 320, 240);
    mt.formattype = PickGuid(input, kFormatTypes);
    mt.majortype = PickGuid(input, kMajorTypes);
    mt.subtype = PickGuid(input, kSubtypes);
    auto* pHeader = reinterpret_cast<VIDEOINFOHEADER*>(format.data());
    pHeader->bmiHeader.biWidth = PickSize(input);
    pHeader->bmiHeader.biHeight = PickSize(input);
    if (input.Flag()) {
        pHeader->bmiHeader.biBitCount = input.Read<WORD>();
    }
    switch (input.Choice(4)) {
    case 0:
        break;
    case 1: // no block at all
        format.clear();
        break;
    case 2: // a block of any length, its bytes from the input
        format.resize(input.Byte());
        input.Fill(format.data(), format.size());
        break;
    case 3: // shorter than its header
        format.resize(input.Choice(sizeof(VIDEOINFOHEADER)));
        break;
    }
    mt.cbFormat = ULONG(format.size());
    mt.pbFormat = format.empty() ? nullptr : format.data();
    return mt;
}

ALLOCATOR_PROPERTIES PickAllocator(FuzzInput& input)
{
    const LONG kBuffers[] = {320 * 240 * 3, 640 * 480 * 3, 1, 0, 1050 * 240};
    const size_t choice = input.Choice(std::size(kBuffers) + 1);
    LONG size = choice < std::size(kBuffers) ? kBuffers[choice] : LONG(input.Read<uint16_t>()) * 32;
    return ALLOCATOR_PROPERTIES{LONG(1 + input.Choice(3)), size, 1, 0};
}

// One channel with an upstream pin and a graph that records its events,
// as the sink's own tests build it.
class SinkRig {
public:
    explicit SinkRig(bool bDescribed)
    {
        HRESULT hr = S_OK;
        m_pChannel = new CaptureChannel(&hr);
        m_pChannel->AddRef();
        m_pFilter = static_cast<IBaseFilter*>(m_pChannel);
        m_pFilter->FindPin(L"In", &m_pInput);
        // A described channel keeps the newest frame too, as one opened
        // with _CreateCaptureEx and DSCAPTURE_KEEP_LATEST does.
        if (bDescribed) {
            m_pChannel->DescribeFrames(&ReadDescribedFrame, nullptr, true);
        }
        m_pChannel->AttachDevice(nullptr, bDescribed ? nullptr : &ReadWholeFrame, 0, 1, 0);
        m_pGraph = new TestEventGraph();
        m_pGraph->AddFilter(m_pFilter, kSinkFilterName);
        m_pClock = SimCreateManualClock(0);
    }

    ~SinkRig()
    {
        m_pFilter->Stop();
        Disconnect();
        m_pInput->Release();
        m_pGraph->RemoveFilter(m_pFilter);
        m_pGraph->Release();
        m_pChannel->TearDown();
        m_pChannel->Release();
        m_pClock->Release();
    }

    void Run(FuzzInput& input)
    {
        while (!input.Done()) {
            Step(input);
        }
    }

private:
    void Disconnect()
    {
        if (m_pSource) {
            m_pUpstream->Deactivate();
            m_pUpstream->Disconnect();
            m_pInput->Disconnect();
            m_pSource->Release();
            m_pSource = nullptr;
            m_pUpstream = nullptr;
        }
    }

    void Step(FuzzInput& input)
    {
        switch (input.Choice(12)) {
        case 0: { // a new upstream proposes one or two types
            m_pFilter->Stop();
            Disconnect();
            m_pSource = new TestFilter("upstream", nullptr);
            m_pUpstream = m_pSource->AddPin(L"Out", PINDIR_OUTPUT);
            const int types = 1 + int(input.Choice(2));
            for (int i = 0; i < types; i++) {
                std::vector<BYTE> format;
                m_pUpstream->Offer(MakeType(input, format));
            }
            m_pUpstream->SetAllocatorProperties(PickAllocator(input));
            if (m_pUpstream->Connect(m_pInput, nullptr) == S_OK) {
                m_pUpstream->Activate();
            }
            break;
        }
        case 1:
            m_pFilter->Pause();
            break;
        case 2:
            m_tStart = input.Read<uint16_t>() * 10000LL;
            m_pFilter->Run(m_tStart);
            break;
        case 3:
            m_pFilter->Stop();
            break;
        case 4:
            m_pFilter->SetSyncSource(input.Flag() ? m_pClock : nullptr);
            break;
        case 5:
            Deliver(input);
            break;
        case 6:
            if (m_pUpstream) {
                m_pUpstream->DeliverEndOfStream();
            }
            break;
        case 7:
            if (m_pUpstream) {
                m_pUpstream->DeliverBeginFlush();
            }
            break;
        case 8:
            if (m_pUpstream) {
                m_pUpstream->DeliverEndFlush();
            }
            break;
        case 9: {
            std::vector<BYTE> format;
            const AM_MEDIA_TYPE mt = MakeType(input, format);
            m_pInput->QueryAccept(&mt);
            break;
        }
        case 10:
            m_tNow += input.Read<uint16_t>() * 10000LL;
            SimManualClockSet(m_pClock, m_tNow);
            break;
        case 11:
            CopyLatest(input);
            break;
        }
    }

    // The newest frame into a buffer of exactly the size the fuzzer says,
    // so that a write past it is caught, in any layout and stride.
    void CopyLatest(FuzzInput& input)
    {
        const LONG layout = input.Flag() ? LONG(input.Choice(4)) | (input.Flag() ? DSCAPTURE_TOP_DOWN : 0)
                                         : input.Read<LONG>();
        const LONG stride = input.Flag() ? 0 : input.Read<int16_t>();
        std::vector<unsigned char> buffer(size_t(input.Read<uint16_t>()) * 16 + 1);
        DSCAPTURE_FRAME frame{};
        const int32_t result = m_pChannel->CopyLatestFrame(layout, buffer.data(), stride,
                                                           LONG(buffer.size()), &frame);
        if (result == DSCAPTURE_OK && (frame.flags & DSCAPTURE_FRAME_NEW) &&
            (frame.pixels != buffer.data() || frame.size > LONG(buffer.size()))) {
            Fail("a copy that does not fit the caller's buffer");
        }
    }

    void Deliver(FuzzInput& input)
    {
        if (!m_pUpstream || !m_pUpstream->Connected()) {
            return;
        }
        const bool bTimed = input.Flag();
        REFERENCE_TIME start = input.Read<int32_t>() * 1000LL;
        REFERENCE_TIME stop = start + input.Read<int16_t>() * 1000LL;
        IMediaSample* pSample = nullptr;
        // The allocator hands out its buffers only while committed.
        if (m_pUpstream->NewSample(&pSample, bTimed ? &start : nullptr, bTimed ? &stop : nullptr) !=
            S_OK) {
            return;
        }
        if (input.Flag()) {
            std::vector<BYTE> format;
            const AM_MEDIA_TYPE mt = MakeType(input, format);
            pSample->SetMediaType(const_cast<AM_MEDIA_TYPE*>(&mt));
        }
        if (input.Flag()) {
            pSample->SetActualDataLength(input.Read<LONG>());
        }
        {
            SampleSender sender(m_pUpstream->PeerInput(), pSample);
            pSample->Release();
            // A sample waits, while paused, for the filter to run and then
            // for its time on the clock; running, moving the clock past it
            // and, failing that, stopping must always let Receive return.
            if (!sender.WaitDone(std::chrono::milliseconds(10))) {
                FILTER_STATE state = State_Stopped;
                m_pFilter->GetState(0, &state);
                if (state == State_Paused) {
                    m_pFilter->Run(m_tStart);
                }
                const REFERENCE_TIME due = m_tStart + std::max(start, stop);
                if (bTimed && due >= m_tNow) {
                    m_tNow = due + 1;
                    SimManualClockSet(m_pClock, m_tNow);
                }
                if (!sender.WaitDone(std::chrono::milliseconds(50))) {
                    m_pFilter->Stop();
                    if (!sender.WaitDone(std::chrono::seconds(5))) {
                        Fail("Receive still blocks after the filter stopped");
                    }
                }
            }
        }
    }

    CaptureChannel* m_pChannel = nullptr;
    IBaseFilter* m_pFilter = nullptr;
    IPin* m_pInput = nullptr;
    TestEventGraph* m_pGraph = nullptr;
    TestFilter* m_pSource = nullptr; // one reference; owns the upstream pin
    TestPin* m_pUpstream = nullptr;
    IReferenceClock* m_pClock = nullptr;
    REFERENCE_TIME m_tStart = 0;
    REFERENCE_TIME m_tNow = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    static const bool bInitialized = [] {
        SimResetPlatform(0);
        return CoInitialize(nullptr) == S_OK;
    }();
    if (!bInitialized) {
        Fail("no apartment");
    }
    const PlatformCounters before = PlatformCounters::Now();
    {
        // Each input drives a channel of the nine and one that describes
        // its frames and keeps the newest.
        for (bool bDescribed : {false, true}) {
            FuzzInput input(pData, nSize);
            SinkRig rig(bDescribed);
            rig.Run(input);
        }
    }
    FuzzExpectPlatformBackTo("sink fuzz", before);
    return 0;
}
