#include "TestPin.h"

#include "TestEnumerators.h"
#include "TestFilter.h"
#include "TestMediaTypes.h"

// The filter pointer is stored without taking a reference; m_mt is zeroed so that the destructor
// can free it even if no connection was ever made.
TestPin::TestPin(TestFilter* pFilter, const wchar_t* pName, PIN_DIRECTION direction)
    : m_pFilter(pFilter), m_name(pName), m_direction(direction)
{
    ZeroMemory(&m_mt, sizeof(m_mt));
}

TestPin::~TestPin()
{
    // Held samples go back first, while the pin still has its reference to the allocator they may
    // come from.
    ReleaseHeld();
    if (m_pAllocator) {
        m_pAllocator->Decommit();
        m_pAllocator->Release();
    }
    if (m_pPeerInput) {
        m_pPeerInput->Release();
    }
    if (m_pPeer) {
        m_pPeer->Release();
    }
    FreeTestMediaType(&m_mt);
    ClearOffers();
}

void TestPin::SetCategory(REFGUID category)
{
    m_bHasCategory = true;
    m_category = category;
}

void TestPin::Offer(const AM_MEDIA_TYPE& mt)
{
    m_aOffers.emplace_back();
    CopyTestMediaType(&m_aOffers.back(), mt);
}

void TestPin::ClearOffers()
{
    for (AM_MEDIA_TYPE& mt : m_aOffers) {
        FreeTestMediaType(&mt);
    }
    m_aOffers.clear();
}

// The first rule replaces the offers as the test in Accepts: from then on an offer that no rule
// covers is refused too. GUID_NULL as subtype admits every subtype of the major type.
void TestPin::Accept(REFGUID majortype, REFGUID subtype)
{
    m_aAccepted.emplace_back(majortype, subtype);
}

// A tag of 0 means no marker, and QueryInterface then denies ITestMarker.
void TestPin::SetMarker(LONG lTag)
{
    m_lMarker = lTag;
}

std::vector<ReceivedSample> TestPin::Samples() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_aSamples;
}

// Returns true at once when enough samples have come already, and false when the time runs out
// first. The count includes samples received before the call.
bool TestPin::WaitForSamples(size_t nCount, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_lock);
    // Samples arrive on the sender's thread.
    return m_arrived.wait_for(lock, timeout, [&] { return m_aSamples.size() >= nCount; });
}

std::vector<HRESULT> TestPin::ConnectAnswers() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_aAnswers;
}

LONG TestPin::EndOfStreams() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_nEndOfStreams;
}

bool TestPin::Accepts(const AM_MEDIA_TYPE& mt) const
{
    if (m_aAccepted.empty()) {
        for (const AM_MEDIA_TYPE& offer : m_aOffers) {
            if (offer.majortype == mt.majortype && offer.subtype == mt.subtype) {
                return true;
            }
        }
        return false;
    }
    for (const auto& rule : m_aAccepted) {
        if (rule.first == mt.majortype && (rule.second == GUID_NULL || rule.second == mt.subtype)) {
            return true;
        }
    }
    return false;
}

// --- IUnknown -----------------------------------------------------------------

STDMETHODIMP TestPin::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) {
        return E_POINTER;
    }
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IPin) {
        *ppv = static_cast<IPin*>(this);
    } else if (riid == IID_IMemInputPin && m_direction == PINDIR_INPUT) {
        *ppv = static_cast<IMemInputPin*>(this);
    } else if (riid == IID_IKsPropertySet && m_bHasCategory) {
        *ppv = static_cast<IKsPropertySet*>(this);
    } else if (riid == IID_ITestMarker && m_lMarker) {
        *ppv = static_cast<ITestMarker*>(this);
    } else {
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

// Pins share the filter's count, so a reference to a pin keeps the whole filter alive, and
// releasing one can end the filter.
STDMETHODIMP_(ULONG) TestPin::AddRef()
{
    return m_pFilter->AddRef();
}

STDMETHODIMP_(ULONG) TestPin::Release()
{
    return m_pFilter->Release();
}

// --- connection -------------------------------------------------------------------

HRESULT TestPin::TryConnection(IPin* pReceivePin, const AM_MEDIA_TYPE& mt)
{
    HRESULT hr = pReceivePin->ReceiveConnection(this, &mt);
    {
        // The answer is recorded even on failure, and before the allocator is settled, so S_OK
        // here does not prove that the connection held.
        std::lock_guard<std::mutex> lock(m_lock);
        m_aAnswers.push_back(hr);
    }
    if (FAILED(hr)) {
        return hr;
    }
    // The peer has to be set before negotiating, which queries it, and before a failed attempt is
    // undone, as Disconnect returns S_FALSE without one.
    m_pPeer = pReceivePin;
    m_pPeer->AddRef();
    CopyTestMediaType(&m_mt, mt);
    hr = NegotiateAllocator(mt);
    if (FAILED(hr)) {
        // The peer accepted already, so both ends are undone and the next type starts from an
        // unconnected pin.
        pReceivePin->Disconnect();
        Disconnect();
    }
    return hr;
}

// The peer's allocator when it has one, else a platform allocator.
HRESULT TestPin::NegotiateAllocator(const AM_MEDIA_TYPE& mt)
{
    HRESULT hr = m_pPeer->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&m_pPeerInput));
    if (FAILED(hr)) {
        return hr;
    }
    if (FAILED(m_pPeerInput->GetAllocator(&m_pAllocator))) {
        hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IMemAllocator, reinterpret_cast<void**>(&m_pAllocator));
        if (FAILED(hr)) {
            return hr;
        }
    }
    // Without a request set beforehand, asks for 2 buffers the size of one sample, such as 230400
    // bytes for 320 by 240 at 24 bits, or 1024 if the type gives no size.
    ALLOCATOR_PROPERTIES request = m_request.value_or(
        ALLOCATOR_PROPERTIES{2, static_cast<LONG>(mt.lSampleSize ? mt.lSampleSize : 1024), 1, 0});
    ALLOCATOR_PROPERTIES actual;
    hr = m_pAllocator->SetProperties(&request, &actual);
    if (FAILED(hr)) {
        return hr;
    }
    return m_pPeerInput->NotifyAllocator(m_pAllocator, FALSE);
}

STDMETHODIMP TestPin::Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt)
{
    if (!pReceivePin) {
        return E_POINTER;
    }
    if (m_direction != PINDIR_OUTPUT) {
        return E_UNEXPECTED;
    }
    if (m_pPeer) {
        return VFW_E_ALREADY_CONNECTED;
    }
    if (m_pFilter->State() != State_Stopped) {
        return VFW_E_NOT_STOPPED;
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_aAnswers.clear();
    }
    if (pmt) {
        return Accepts(*pmt) ? TryConnection(pReceivePin, *pmt) : VFW_E_TYPE_NOT_ACCEPTED;
    }
    // Own offers come before the receiver's, the reverse of TestOutputPin.
    for (const AM_MEDIA_TYPE& mt : m_aOffers) {
        if (Accepts(mt) && SUCCEEDED(TryConnection(pReceivePin, mt))) {
            return S_OK;
        }
    }
    IEnumMediaTypes* pEnum = nullptr;
    if (SUCCEEDED(pReceivePin->EnumMediaTypes(&pEnum)) && pEnum) {
        AM_MEDIA_TYPE* pOffered = nullptr;
        ULONG cFetched = 0;
        // TryConnection leaves m_pPeer set just on success, so the pointer both ends the loop and
        // gives the result below.
        while (!m_pPeer && pEnum->Next(1, &pOffered, &cFetched) == S_OK) {
            if (pOffered && Accepts(*pOffered)) {
                TryConnection(pReceivePin, *pOffered);
            }
            DeleteTestMediaType(pOffered);
        }
        pEnum->Release();
    }
    return m_pPeer ? S_OK : VFW_E_NO_ACCEPTABLE_TYPES;
}

STDMETHODIMP TestPin::ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt)
{
    if (!pConnector || !pmt) {
        return E_POINTER;
    }
    if (m_direction != PINDIR_INPUT) {
        return E_UNEXPECTED;
    }
    if (m_pPeer) {
        return VFW_E_ALREADY_CONNECTED;
    }
    if (m_pFilter->State() != State_Stopped) {
        return VFW_E_NOT_STOPPED;
    }
    if (!Accepts(*pmt)) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    // Only the peer and the type are settled here; the output end follows with GetAllocator and
    // NotifyAllocator.
    m_pPeer = pConnector;
    m_pPeer->AddRef();
    CopyTestMediaType(&m_mt, *pmt);
    return S_OK;
}

// Drops this end alone, so the other pin needs a Disconnect of its own. The state check comes
// first: on a filter that is not stopped, even an unconnected pin answers VFW_E_NOT_STOPPED.
STDMETHODIMP TestPin::Disconnect()
{
    if (m_pFilter->State() != State_Stopped) {
        return VFW_E_NOT_STOPPED;
    }
    if (!m_pPeer) {
        return S_FALSE;
    }
    if (m_pAllocator) {
        // An output pin gives its buffers back as it lets the allocator go.
        if (m_direction == PINDIR_OUTPUT) {
            m_pAllocator->Decommit();
        }
        m_pAllocator->Release();
        m_pAllocator = nullptr;
    }
    if (m_pPeerInput) {
        m_pPeerInput->Release();
        m_pPeerInput = nullptr;
    }
    m_pPeer->Release();
    m_pPeer = nullptr;
    FreeTestMediaType(&m_mt);
    return S_OK;
}

STDMETHODIMP TestPin::ConnectedTo(IPin** ppPin)
{
    if (!ppPin) {
        return E_POINTER;
    }
    *ppPin = m_pPeer;
    if (!m_pPeer) {
        return VFW_E_NOT_CONNECTED;
    }
    m_pPeer->AddRef();
    return S_OK;
}

STDMETHODIMP TestPin::ConnectionMediaType(AM_MEDIA_TYPE* pmt)
{
    if (!pmt) {
        return E_POINTER;
    }
    if (!m_pPeer) {
        ZeroMemory(pmt, sizeof(*pmt));
        return VFW_E_NOT_CONNECTED;
    }
    CopyTestMediaType(pmt, m_mt);
    return S_OK;
}

STDMETHODIMP TestPin::QueryPinInfo(PIN_INFO* pInfo)
{
    if (!pInfo) {
        return E_POINTER;
    }
    pInfo->pFilter = m_pFilter;
    m_pFilter->AddRef();
    pInfo->dir = m_direction;
    wcsncpy(pInfo->achName, m_name.c_str(), MAX_PIN_NAME - 1);
    pInfo->achName[MAX_PIN_NAME - 1] = 0;
    return S_OK;
}

STDMETHODIMP TestPin::QueryDirection(PIN_DIRECTION* pDirection)
{
    if (!pDirection) {
        return E_POINTER;
    }
    *pDirection = m_direction;
    return S_OK;
}

STDMETHODIMP TestPin::QueryId(LPWSTR* ppId)
{
    if (!ppId) {
        return E_POINTER;
    }
    size_t cb = (m_name.size() + 1) * sizeof(WCHAR);
    *ppId = static_cast<LPWSTR>(CoTaskMemAlloc(cb));
    if (!*ppId) {
        return E_OUTOFMEMORY;
    }
    memcpy(*ppId, m_name.c_str(), cb);
    return S_OK;
}

STDMETHODIMP TestPin::QueryAccept(const AM_MEDIA_TYPE* pmt)
{
    if (!pmt) {
        return E_POINTER;
    }
    return Accepts(*pmt) ? S_OK : S_FALSE;
}

// Lists the offers alone; a type admitted just by an Accept rule does not appear.
STDMETHODIMP TestPin::EnumMediaTypes(IEnumMediaTypes** ppEnum)
{
    if (!ppEnum) {
        return E_POINTER;
    }
    *ppEnum = new TestMediaTypeEnumerator(m_aOffers, 0);
    return S_OK;
}

STDMETHODIMP TestPin::QueryInternalConnections(IPin**, ULONG*)
{
    return E_NOTIMPL;
}

STDMETHODIMP TestPin::EndOfStream()
{
    std::lock_guard<std::mutex> lock(m_lock);
    ++m_nEndOfStreams;
    return S_OK;
}

STDMETHODIMP TestPin::BeginFlush()
{
    return S_OK;
}

STDMETHODIMP TestPin::EndFlush()
{
    return S_OK;
}

STDMETHODIMP TestPin::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double)
{
    return S_OK;
}

// --- streaming ----------------------------------------------------------------------

HRESULT TestPin::Activate()
{
    // Committing and decommitting are the output end's job, so an input pin has nothing to do and
    // reports success.
    if (m_direction != PINDIR_OUTPUT) {
        return S_OK;
    }
    return m_pAllocator ? m_pAllocator->Commit() : VFW_E_NO_ALLOCATOR;
}

HRESULT TestPin::Deactivate()
{
    if (m_direction != PINDIR_OUTPUT) {
        return S_OK;
    }
    return m_pAllocator ? m_pAllocator->Decommit() : VFW_E_NO_ALLOCATOR;
}

HRESULT TestPin::NewSample(IMediaSample** ppSample, const REFERENCE_TIME* pStart,
                           const REFERENCE_TIME* pStop)
{
    if (!ppSample) {
        return E_POINTER;
    }
    *ppSample = nullptr;
    if (!m_pAllocator || !m_pPeerInput) {
        return VFW_E_NOT_CONNECTED;
    }
    IMediaSample* pSample = nullptr;
    // Waits while all buffers are out: with 2 buffers and a receiver that holds both, a third call
    // returns once the receiver's ReleaseHeld frees one or the allocator is decommitted.
    HRESULT hr = m_pAllocator->GetBuffer(&pSample, nullptr, nullptr, 0);
    if (FAILED(hr)) {
        return hr;
    }
    // SetTime takes writable times.
    REFERENCE_TIME tStart = pStart ? *pStart : 0;
    REFERENCE_TIME tStop = pStop ? *pStop : 0;
    hr = pSample->SetTime(pStart ? &tStart : nullptr, pStop ? &tStop : nullptr);
    if (FAILED(hr)) {
        pSample->Release();
        return hr;
    }
    *ppSample = pSample;
    return S_OK;
}

HRESULT TestPin::Deliver(IMediaSample* pSample)
{
    return m_pPeerInput ? m_pPeerInput->Receive(pSample) : VFW_E_NOT_CONNECTED;
}

HRESULT TestPin::Deliver(const REFERENCE_TIME* pStart, const REFERENCE_TIME* pStop,
                         const AM_MEDIA_TYPE* pAttach, BYTE bFill)
{
    IMediaSample* pSample = nullptr;
    HRESULT hr = NewSample(&pSample, pStart, pStop);
    if (FAILED(hr)) {
        return hr;
    }
    BYTE* pBuffer = nullptr;
    pSample->GetPointer(&pBuffer);
    // The whole buffer is filled and counted as data, so lLength at the receiver is the
    // allocator's buffer size, which can exceed the size of the picture.
    LONG lSize = pSample->GetSize();
    memset(pBuffer, bFill, static_cast<size_t>(lSize));
    pSample->SetActualDataLength(lSize);
    pSample->SetSyncPoint(TRUE);
    if (pAttach) {
        pSample->SetMediaType(const_cast<AM_MEDIA_TYPE*>(pAttach));
    }
    hr = Deliver(pSample);
    pSample->Release();
    return hr;
}

HRESULT TestPin::DeliverEndOfStream()
{
    return m_pPeer ? m_pPeer->EndOfStream() : VFW_E_NOT_CONNECTED;
}

HRESULT TestPin::DeliverBeginFlush()
{
    return m_pPeer ? m_pPeer->BeginFlush() : VFW_E_NOT_CONNECTED;
}

HRESULT TestPin::DeliverEndFlush()
{
    return m_pPeer ? m_pPeer->EndFlush() : VFW_E_NOT_CONNECTED;
}

// --- IMemInputPin ---------------------------------------------------------------------

STDMETHODIMP TestPin::GetAllocator(IMemAllocator** ppAllocator)
{
    if (!ppAllocator) {
        return E_POINTER;
    }
    *ppAllocator = nullptr;
    // Made on first demand and then kept, so repeated calls hand out the same allocator until
    // another is notified or the pin disconnects.
    if (!m_pAllocator) {
        HRESULT hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IMemAllocator, reinterpret_cast<void**>(&m_pAllocator));
        if (FAILED(hr)) {
            return hr;
        }
    }
    *ppAllocator = m_pAllocator;
    m_pAllocator->AddRef();
    return S_OK;
}

STDMETHODIMP TestPin::NotifyAllocator(IMemAllocator* pAllocator, BOOL)
{
    if (!pAllocator) {
        return E_POINTER;
    }
    // The new reference is taken before the old one is dropped, because the output end may hand
    // back the very allocator that GetAllocator gave it.
    pAllocator->AddRef();
    if (m_pAllocator) {
        m_pAllocator->Release();
    }
    m_pAllocator = pAllocator;
    return S_OK;
}

STDMETHODIMP TestPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*)
{
    return E_NOTIMPL;
}

STDMETHODIMP TestPin::Receive(IMediaSample* pSample)
{
    if (!pSample) {
        return E_POINTER;
    }
    if (m_pFilter->State() == State_Stopped) {
        return VFW_E_WRONG_STATE;
    }
    ReceivedSample received{};
    received.hrTime = pSample->GetTime(&received.tStart, &received.tStop);
    received.hrMediaTime = pSample->GetMediaTime(&received.llMediaStart, &received.llMediaStop);
    AM_MEDIA_TYPE* pmt = nullptr;
    if (pSample->GetMediaType(&pmt) == S_OK && pmt) {
        received.bTypeAttached = true;
        received.lTypeWidth = VideoWidth(*pmt);
        DeleteTestMediaType(pmt);
    }
    received.bSyncPoint = pSample->IsSyncPoint() == S_OK;
    received.bDiscontinuity = pSample->IsDiscontinuity() == S_OK;
    BYTE* pBuffer = nullptr;
    received.lLength = pSample->GetActualDataLength();
    if (SUCCEEDED(pSample->GetPointer(&pBuffer)) && pBuffer && received.lLength > 0) {
        received.bFirst = pBuffer[0];
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_bKeepPayloads && pBuffer && received.lLength > 0) {
            received.payload.assign(pBuffer, pBuffer + received.lLength);
        }
        m_aSamples.push_back(std::move(received));
        if (m_bHold) {
            pSample->AddRef();
            m_apHeld.push_back(pSample);
        }
    }
    m_arrived.notify_all();
    return S_OK;
}

void TestPin::KeepPayloads()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_bKeepPayloads = true;
}

void TestPin::HoldSamples()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_bHold = true;
}

// Also ends holding, so later samples pass through. The list is swapped out and released outside
// the lock, as a returned buffer can wake a sender that then needs the lock in Receive.
void TestPin::ReleaseHeld()
{
    std::vector<IMediaSample*> apHeld;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_bHold = false;
        apHeld.swap(m_apHeld);
    }
    for (IMediaSample* pSample : apHeld) {
        pSample->Release();
    }
}

// Stops at the first answer other than S_OK: if the third of 5 samples fails, *pnProcessed is 2
// and that answer is returned. With no samples the result is S_OK.
STDMETHODIMP TestPin::ReceiveMultiple(IMediaSample** ppSamples, LONG nSamples, LONG* pnProcessed)
{
    if (!ppSamples || !pnProcessed) {
        return E_POINTER;
    }
    *pnProcessed = 0;
    HRESULT hr = S_OK;
    while (*pnProcessed < nSamples && hr == S_OK) {
        hr = Receive(ppSamples[*pnProcessed]);
        if (hr == S_OK) {
            ++*pnProcessed;
        }
    }
    return hr;
}

STDMETHODIMP TestPin::ReceiveCanBlock()
{
    return S_FALSE;
}

// --- IKsPropertySet -------------------------------------------------------------------

STDMETHODIMP TestPin::Set(REFGUID, DWORD, LPVOID, DWORD, LPVOID, DWORD)
{
    return E_PROP_ID_UNSUPPORTED;
}

STDMETHODIMP TestPin::Get(REFGUID set, DWORD id, LPVOID, DWORD, LPVOID pData, DWORD cbData,
                          DWORD* pcbReturned)
{
    // The set is checked before the id, so each gets its own error; the one property answered is
    // the pin category.
    if (set != AMPROPSETID_Pin) {
        return E_PROP_SET_UNSUPPORTED;
    }
    if (id != AMPROPERTY_PIN_CATEGORY) {
        return E_PROP_ID_UNSUPPORTED;
    }
    if (!pData) {
        return E_POINTER;
    }
    if (cbData < sizeof(GUID)) {
        return E_UNEXPECTED;
    }
    memcpy(pData, &m_category, sizeof(GUID));
    if (pcbReturned) {
        *pcbReturned = sizeof(GUID);
    }
    return S_OK;
}

STDMETHODIMP TestPin::QuerySupported(REFGUID set, DWORD id, DWORD* pSupport)
{
    if (set != AMPROPSETID_Pin) {
        return E_PROP_SET_UNSUPPORTED;
    }
    if (id != AMPROPERTY_PIN_CATEGORY) {
        return E_PROP_ID_UNSUPPORTED;
    }
    // Reported as readable alone, matching Set, which refuses everything.
    if (pSupport) {
        *pSupport = KSPROPERTY_SUPPORT_GET;
    }
    return S_OK;
}
