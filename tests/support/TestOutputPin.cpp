/*
 * Plays the output side of a connection by hand. Connect runs each candidate through TryType,
 * which asks the receiver, records its answer and then settles the allocator; the peer, its
 * IMemInputPin and the allocator gained there serve the delivery methods until ReleaseConnection
 * drops them. Once connected, Active must come before NewSample, since an allocator hands out no
 * buffers until it is committed. Samples go through IMemInputPin, while end of stream and flushes
 * go to the peer's IPin. The lock covers just the list of answers, not the connection pointers.
 */
#include "TestOutputPin.h"

#include <cstring>

// Starts with a request for 4 buffers of 320 * 240 * 3 = 230400 bytes each, aligned to 1 with no
// prefix; a null name becomes an empty one.
TestOutputPin::TestOutputPin(const wchar_t* pName)
    : m_lRef(1), m_name(pName ? pName : L""), m_props{4, 320 * 240 * 3, 1, 0},
      m_pConnected(nullptr), m_pMemInputPin(nullptr), m_pAllocator(nullptr), m_connectionType{}
{
}

TestOutputPin::~TestOutputPin()
{
    ReleaseConnection();
}

// Points the type at the stored bytes anew on each call, because mt.pbFormat still holds the
// pointer of the block it was copied from. The result owns nothing and is valid while this
// StoredType lives with its format unchanged.
AM_MEDIA_TYPE TestOutputPin::StoredType::View() const
{
    AM_MEDIA_TYPE view = mt;
    view.pbFormat = format.empty() ? nullptr : const_cast<BYTE*>(format.data());
    view.cbFormat = ULONG(format.size());
    return view;
}

void TestOutputPin::AddType(const AM_MEDIA_TYPE& mt)
{
    StoredType type{mt, {}};
    if (mt.pbFormat && mt.cbFormat) {
        type.format.assign(mt.pbFormat, mt.pbFormat + mt.cbFormat);
    }
    // No reference was taken on pUnk, so the stored type must not carry it.
    type.mt.pUnk = nullptr;
    m_types.push_back(type);
}

std::vector<HRESULT> TestOutputPin::ConnectAnswers() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_answers;
}

HRESULT TestOutputPin::Active()
{
    return m_pAllocator ? m_pAllocator->Commit() : VFW_E_NO_ALLOCATOR;
}

HRESULT TestOutputPin::Inactive()
{
    return m_pAllocator ? m_pAllocator->Decommit() : VFW_E_NO_ALLOCATOR;
}

HRESULT TestOutputPin::NewSample(IMediaSample** ppSample, const REFERENCE_TIME* pStart,
                                 const REFERENCE_TIME* pStop)
{
    if (!m_pAllocator) {
        return VFW_E_NO_ALLOCATOR;
    }
    HRESULT hr = m_pAllocator->GetBuffer(ppSample, nullptr, nullptr, 0);
    if (FAILED(hr)) {
        return hr;
    }
    REFERENCE_TIME start = pStart ? *pStart : 0;
    REFERENCE_TIME stop = pStop ? *pStop : 0;
    hr = (*ppSample)->SetTime(pStart ? &start : nullptr, pStop ? &stop : nullptr);
    if (FAILED(hr)) {
        (*ppSample)->Release();
        *ppSample = nullptr;
    }
    return hr;
}

HRESULT TestOutputPin::Deliver(IMediaSample* pSample)
{
    return m_pMemInputPin ? m_pMemInputPin->Receive(pSample) : VFW_E_NOT_CONNECTED;
}

HRESULT TestOutputPin::DeliverEndOfStream()
{
    return m_pConnected ? m_pConnected->EndOfStream() : VFW_E_NOT_CONNECTED;
}

HRESULT TestOutputPin::DeliverBeginFlush()
{
    return m_pConnected ? m_pConnected->BeginFlush() : VFW_E_NOT_CONNECTED;
}

HRESULT TestOutputPin::DeliverEndFlush()
{
    return m_pConnected ? m_pConnected->EndFlush() : VFW_E_NOT_CONNECTED;
}

STDMETHODIMP TestOutputPin::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) {
        return E_POINTER;
    }
    if (riid == IID_IUnknown || riid == IID_IPin) {
        *ppv = static_cast<IPin*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) TestOutputPin::AddRef()
{
    return ULONG(InterlockedIncrement(&m_lRef));
}

STDMETHODIMP_(ULONG) TestOutputPin::Release()
{
    const LONG lRef = InterlockedDecrement(&m_lRef);
    if (lRef == 0) {
        delete this;
    }
    return ULONG(lRef);
}

// The receiver's preferred types first, then this pin's own, as the
// platform's output pins do; a complete `pmt` is the only type tried.
STDMETHODIMP TestOutputPin::Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt)
{
    if (!pReceivePin) {
        return E_POINTER;
    }
    if (m_pConnected) {
        return VFW_E_ALREADY_CONNECTED;
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_answers.clear();
    }
    // A given type bypasses both lists, and TryType's result is returned as it is, not turned into
    // VFW_E_NO_ACCEPTABLE_TYPES.
    if (pmt) {
        StoredType type{*pmt, {}};
        if (pmt->pbFormat && pmt->cbFormat) {
            type.format.assign(pmt->pbFormat, pmt->pbFormat + pmt->cbFormat);
        }
        type.mt.pUnk = nullptr;
        return TryType(pReceivePin, type);
    }
    IEnumMediaTypes* pEnum = nullptr;
    if (SUCCEEDED(pReceivePin->EnumMediaTypes(&pEnum)) && pEnum) {
        AM_MEDIA_TYPE* pOffered = nullptr;
        ULONG fetched = 0;
        while (pEnum->Next(1, &pOffered, &fetched) == S_OK && pOffered) {
            // The bytes must be copied before DeleteMediaType frees the offered block.
            StoredType type{*pOffered, {}};
            if (pOffered->pbFormat && pOffered->cbFormat) {
                type.format.assign(pOffered->pbFormat, pOffered->pbFormat + pOffered->cbFormat);
            }
            type.mt.pUnk = nullptr;
            DeleteMediaType(pOffered);
            pOffered = nullptr;
            if (SUCCEEDED(TryType(pReceivePin, type))) {
                pEnum->Release();
                return S_OK;
            }
        }
        pEnum->Release();
    }
    for (const StoredType& type : m_types) {
        if (SUCCEEDED(TryType(pReceivePin, type))) {
            return S_OK;
        }
    }
    return VFW_E_NO_ACCEPTABLE_TYPES;
}

// Succeeds just when the receiver takes the type and the allocator is settled too. On failure the
// pin is left unconnected, so Connect can go on to the next candidate.
HRESULT TestOutputPin::TryType(IPin* pReceivePin, const StoredType& type)
{
    const AM_MEDIA_TYPE view = type.View();
    HRESULT hr = pReceivePin->ReceiveConnection(this, &view);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Recorded before the allocator is negotiated, so the list can show S_OK for a type whose
        // connection then failed.
        m_answers.push_back(hr);
    }
    if (FAILED(hr)) {
        return hr;
    }
    m_pConnected = pReceivePin;
    m_pConnected->AddRef();
    m_connectionType = type;
    hr = NegotiateAllocator();
    if (FAILED(hr)) {
        // The receiver has already accepted, so its end has to be undone as well as this one.
        pReceivePin->Disconnect();
        ReleaseConnection();
    }
    return hr;
}

// On failure, leaves what it has acquired in the members; TryType then clears them through
// ReleaseConnection. There is no fallback when the receiver offers no allocator: the connection
// fails.
HRESULT TestOutputPin::NegotiateAllocator()
{
    HRESULT hr = m_pConnected->QueryInterface(IID_IMemInputPin,
                                              reinterpret_cast<void**>(&m_pMemInputPin));
    if (FAILED(hr)) {
        m_pMemInputPin = nullptr;
        return hr;
    }
    hr = m_pMemInputPin->GetAllocator(&m_pAllocator);
    if (FAILED(hr)) {
        m_pAllocator = nullptr;
        return hr;
    }
    ALLOCATOR_PROPERTIES actual = {};
    hr = m_pAllocator->SetProperties(&m_props, &actual);
    if (FAILED(hr)) {
        return hr;
    }
    return m_pMemInputPin->NotifyAllocator(m_pAllocator, FALSE);
}

// Each pointer is tested on its own, so this also clears a half-made connection and does nothing
// on a second call.
void TestOutputPin::ReleaseConnection()
{
    if (m_pAllocator) {
        m_pAllocator->Decommit();
        m_pAllocator->Release();
        m_pAllocator = nullptr;
    }
    if (m_pMemInputPin) {
        m_pMemInputPin->Release();
        m_pMemInputPin = nullptr;
    }
    if (m_pConnected) {
        m_pConnected->Release();
        m_pConnected = nullptr;
    }
}

STDMETHODIMP TestOutputPin::ReceiveConnection(IPin*, const AM_MEDIA_TYPE*)
{
    return E_UNEXPECTED;
}

// Drops this end alone; the receiver's own Disconnect has to be called separately.
STDMETHODIMP TestOutputPin::Disconnect()
{
    if (!m_pConnected) {
        return S_FALSE;
    }
    ReleaseConnection();
    return S_OK;
}

STDMETHODIMP TestOutputPin::ConnectedTo(IPin** ppPin)
{
    if (!ppPin) {
        return E_POINTER;
    }
    *ppPin = m_pConnected;
    if (!m_pConnected) {
        return VFW_E_NOT_CONNECTED;
    }
    m_pConnected->AddRef();
    return S_OK;
}

STDMETHODIMP TestOutputPin::ConnectionMediaType(AM_MEDIA_TYPE* pmt)
{
    if (!pmt) {
        return E_POINTER;
    }
    // Cleared first, so a caller that frees the type after a failure finds no stray pointers.
    std::memset(pmt, 0, sizeof(*pmt));
    if (!m_pConnected) {
        return VFW_E_NOT_CONNECTED;
    }
    const AM_MEDIA_TYPE view = m_connectionType.View();
    return CopyMediaType(pmt, &view);
}

STDMETHODIMP TestOutputPin::QueryPinInfo(PIN_INFO* pInfo)
{
    if (!pInfo) {
        return E_POINTER;
    }
    pInfo->pFilter = nullptr;
    pInfo->dir = PINDIR_OUTPUT;
    // Leaves room for the terminator: with MAX_PIN_NAME at 128, a longer name is cut to 127
    // characters.
    const size_t length = m_name.size() < MAX_PIN_NAME - 1 ? m_name.size() : MAX_PIN_NAME - 1;
    std::wmemcpy(pInfo->achName, m_name.c_str(), length);
    pInfo->achName[length] = L'\0';
    return S_OK;
}

STDMETHODIMP TestOutputPin::QueryDirection(PIN_DIRECTION* pDirection)
{
    if (!pDirection) {
        return E_POINTER;
    }
    *pDirection = PINDIR_OUTPUT;
    return S_OK;
}

STDMETHODIMP TestOutputPin::QueryId(LPWSTR* pId)
{
    if (!pId) {
        return E_POINTER;
    }
    auto* pText = static_cast<LPWSTR>(CoTaskMemAlloc((m_name.size() + 1) * sizeof(WCHAR)));
    if (!pText) {
        return E_OUTOFMEMORY;
    }
    std::wmemcpy(pText, m_name.c_str(), m_name.size() + 1);
    *pId = pText;
    return S_OK;
}

STDMETHODIMP TestOutputPin::QueryAccept(const AM_MEDIA_TYPE* pmt)
{
    if (!pmt) {
        return E_POINTER;
    }
    // Compares the three GUIDs and not the format block, so a differing width still matches.
    for (const StoredType& type : m_types) {
        if (type.mt.majortype == pmt->majortype && type.mt.subtype == pmt->subtype &&
            type.mt.formattype == pmt->formattype) {
            return S_OK;
        }
    }
    return S_FALSE;
}

STDMETHODIMP TestOutputPin::EnumMediaTypes(IEnumMediaTypes**)
{
    return E_NOTIMPL;
}

STDMETHODIMP TestOutputPin::QueryInternalConnections(IPin**, ULONG*)
{
    return E_NOTIMPL;
}

STDMETHODIMP TestOutputPin::EndOfStream()
{
    // End of stream and flushes travel downstream, towards input pins, so an output pin refuses
    // them.
    return E_UNEXPECTED;
}

STDMETHODIMP TestOutputPin::BeginFlush()
{
    return E_UNEXPECTED;
}

STDMETHODIMP TestOutputPin::EndFlush()
{
    return E_UNEXPECTED;
}

STDMETHODIMP TestOutputPin::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double)
{
    return S_OK;
}
