/*
 * Negotiates the connection between two pins and keeps its outcome, the peer in m_Connected and
 * the type in m_mt. Connect leads through AgreeMediaType to AttemptConnection, once for a complete
 * type or once per matching candidate from the two pins' enumerators, and AttemptConnection calls
 * the peer's ReceiveConnection. Both ends take the peer with TakeConnection and undo a later
 * failure with DropConnection, which leaves the pin free for the next candidate. Derived pins take
 * part through CheckConnect, CheckMediaType, SetMediaType, CompleteConnect and BreakConnect.
 * Connecting and disconnecting require the pin's lock and a stopped filter.
 */
#include "CBasePin.h"

#include <cstring>
#include <cwchar>
#include <new>

#include "CEnumMediaTypes.h"

namespace {

// Refusals of a type that only say "not this one"; the connector turns them
// into VFW_E_TYPE_NOT_ACCEPTED and may try another.
bool IsTypeRefusal(HRESULT hr)
{
    // Other failures, such as E_OUTOFMEMORY, are kept apart because they tell the caller more than
    // a refusal.
    return hr == E_FAIL || hr == E_INVALIDARG || hr == VFW_E_TYPE_NOT_ACCEPTED;
}

} // namespace

// The initial stop time is the largest 64-bit value, so the segment has no end until NewSegment
// sets one.
CBasePin::CBasePin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr,
                   LPCWSTR pName, PIN_DIRECTION dir)
    : CUnknown(pObjectName, nullptr), m_pName(nullptr), m_Connected(nullptr), m_dir(dir),
      m_pLock(pLock), m_pFilter(pFilter), m_bTryMyTypesFirst(FALSE), m_tStart(0),
      m_tStop(0x7FFFFFFFFFFFFFFFLL), m_dRate(1.0), m_TypeVersion(1)
{
    if (!pName) {
        return;
    }
    const size_t length = std::wcslen(pName);
    m_pName = new (std::nothrow) WCHAR[length + 1];
    if (!m_pName) {
        // Written only on failure, so an error already stored there survives a successful
        // construction.
        if (phr) {
            *phr = E_OUTOFMEMORY;
        }
        return;
    }
    std::wmemcpy(m_pName, pName, length + 1);
}

CBasePin::~CBasePin()
{
    // A filter destroyed while connected; the graph normally disconnects
    // both ends first.
    if (m_Connected) {
        m_Connected->Release();
    }
    delete[] m_pName;
}

STDMETHODIMP CBasePin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) {
        return E_POINTER;
    }
    if (riid == IID_IPin) {
        return GetInterface(static_cast<IPin*>(this), ppv);
    }
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// A pin has no lifetime of its own: its references count on the filter. A reference to a connected
// peer that is also such a pin therefore keeps the peer's whole filter alive.
STDMETHODIMP_(ULONG) CBasePin::NonDelegatingAddRef()
{
    return m_pFilter->AddRef();
}

STDMETHODIMP_(ULONG) CBasePin::NonDelegatingRelease()
{
    // This may destroy the filter and the pin with it, so no member may be used afterwards.
    return m_pFilter->Release();
}

STDMETHODIMP CBasePin::Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt)
{
    if (!pReceivePin) {
        return E_POINTER;
    }
    CAutoLock lock(m_pLock);
    if (m_Connected) {
        return VFW_E_ALREADY_CONNECTED;
    }
    if (!IsStopped()) {
        return VFW_E_NOT_STOPPED;
    }
    // No type at all is a type with every field open.
    const CMediaType open;
    // The cast treats a plain AM_MEDIA_TYPE as a CMediaType, which works only while CMediaType
    // adds no data members or virtual functions.
    const CMediaType* pPartial = pmt ? static_cast<const CMediaType*>(pmt) : &open;
    return AgreeMediaType(pReceivePin, pPartial);
}

STDMETHODIMP CBasePin::ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt)
{
    if (!pConnector || !pmt) {
        return E_POINTER;
    }
    CAutoLock lock(m_pLock);
    if (m_Connected) {
        return VFW_E_ALREADY_CONNECTED;
    }
    if (!IsStopped()) {
        return VFW_E_NOT_STOPPED;
    }
    const CMediaType* pType = static_cast<const CMediaType*>(pmt);
    HRESULT hr = TakeConnection(pConnector, pType);
    // TakeConnection has already cleaned up after itself. DropConnection is for failures after
    // m_Connected is set, as it uses that pointer unchecked.
    if (FAILED(hr)) {
        return hr;
    }
    // Set before CompleteConnect, so that an override can already rely on m_mt.
    hr = SetMediaType(pType);
    if (SUCCEEDED(hr)) {
        hr = CompleteConnect(pConnector);
        if (SUCCEEDED(hr)) {
            return S_OK;
        }
    }
    DropConnection();
    return hr;
}

STDMETHODIMP CBasePin::Disconnect()
{
    CAutoLock lock(m_pLock);
    if (!IsStopped()) {
        return VFW_E_NOT_STOPPED;
    }
    // Frees this end only; the peer keeps its reference until its own Disconnect is called.
    return DisconnectInternal();
}

HRESULT CBasePin::DisconnectInternal()
{
    if (!m_Connected) {
        return S_FALSE;
    }
    // Runs while m_Connected is still valid. If it fails, the pin stays connected.
    const HRESULT hr = BreakConnect();
    if (FAILED(hr)) {
        return hr;
    }
    m_Connected->Release();
    m_Connected = nullptr;
    return S_OK;
}

STDMETHODIMP CBasePin::ConnectedTo(IPin** pPin)
{
    if (!pPin) {
        return E_POINTER;
    }
    // Under the lock, so that a disconnection on another thread cannot
    // release the peer between reading it and taking a reference on it.
    CAutoLock lock(m_pLock);
    IPin* pOther = m_Connected;
    *pPin = pOther;
    if (!pOther) {
        return VFW_E_NOT_CONNECTED;
    }
    pOther->AddRef();
    return S_OK;
}

STDMETHODIMP CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* pmt)
{
    if (!pmt) {
        return E_POINTER;
    }
    CAutoLock lock(m_pLock);
    if (!m_Connected) {
        // An unconnected pin reports an empty type with fixed samples of one byte and no format
        // block to free.
        std::memset(pmt, 0, sizeof(*pmt));
        pmt->bFixedSizeSamples = TRUE;
        pmt->lSampleSize = 1;
        return VFW_E_NOT_CONNECTED;
    }
    // The caller gets its own copy and has to free the format block.
    return CopyMediaType(pmt, &m_mt);
}

STDMETHODIMP CBasePin::QueryPinInfo(PIN_INFO* pInfo)
{
    if (!pInfo) {
        return E_POINTER;
    }
    pInfo->pFilter = m_pFilter;
    // The caller has to release this reference to the filter.
    if (m_pFilter) {
        m_pFilter->AddRef();
    }
    pInfo->achName[0] = L'\0';
    if (m_pName) {
        const size_t length = std::wcslen(m_pName);
        const size_t copied = length < MAX_PIN_NAME - 1 ? length : MAX_PIN_NAME - 1;
        std::wmemcpy(pInfo->achName, m_pName, copied);
        pInfo->achName[copied] = L'\0';
    }
    pInfo->dir = m_dir;
    return S_OK;
}

STDMETHODIMP CBasePin::QueryDirection(PIN_DIRECTION* pPinDir)
{
    if (!pPinDir) {
        return E_POINTER;
    }
    *pPinDir = m_dir;
    return S_OK;
}

STDMETHODIMP CBasePin::QueryId(LPWSTR* Id)
{
    if (!Id) {
        return E_POINTER;
    }
    *Id = nullptr;
    const size_t length = m_pName ? std::wcslen(m_pName) : 0;
    // Allocated with CoTaskMemAlloc because the caller frees it with CoTaskMemFree. A two-letter
    // name takes (2 + 1) * 2 = 6 bytes; a pin without a name yields an empty string.
    LPWSTR pId = static_cast<LPWSTR>(CoTaskMemAlloc((length + 1) * sizeof(WCHAR)));
    if (!pId) {
        return E_OUTOFMEMORY;
    }
    if (length) {
        std::wmemcpy(pId, m_pName, length);
    }
    pId[length] = L'\0';
    *Id = pId;
    return S_OK;
}

STDMETHODIMP CBasePin::QueryAccept(const AM_MEDIA_TYPE* pmt)
{
    if (!pmt) {
        return S_FALSE;
    }
    // Failure codes from CheckMediaType are also reduced to S_FALSE, so the caller sees just yes
    // or no.
    return CheckMediaType(static_cast<const CMediaType*>(pmt)) == S_OK ? S_OK : S_FALSE;
}

STDMETHODIMP CBasePin::EnumMediaTypes(IEnumMediaTypes** ppEnum)
{
    if (!ppEnum) {
        return E_POINTER;
    }
    *ppEnum = new (std::nothrow) CEnumMediaTypes(this, nullptr);
    return *ppEnum ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CBasePin::QueryInternalConnections(IPin**, ULONG*)
{
    return E_NOTIMPL;
}

STDMETHODIMP CBasePin::EndOfStream()
{
    return S_OK;
}

STDMETHODIMP CBasePin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    m_tStart = tStart;
    m_tStop = tStop;
    m_dRate = dRate;
    return S_OK;
}

HRESULT CBasePin::GetMediaType(int, CMediaType*)
{
    return E_UNEXPECTED;
}

HRESULT CBasePin::SetMediaType(const CMediaType* pmt)
{
    return m_mt.Set(*pmt);
}

HRESULT CBasePin::CheckConnect(IPin* pPin)
{
    PIN_DIRECTION dir = PINDIR_INPUT;
    const HRESULT hr = pPin->QueryDirection(&dir);
    if (FAILED(hr)) {
        return hr;
    }
    // An input can only join an output, so equal directions are refused.
    return dir == m_dir ? VFW_E_INVALID_DIRECTION : S_OK;
}

HRESULT CBasePin::CompleteConnect(IPin*)
{
    return S_OK;
}

HRESULT CBasePin::BreakConnect()
{
    return S_OK;
}

HRESULT CBasePin::Active()
{
    return S_OK;
}

HRESULT CBasePin::Inactive()
{
    return S_OK;
}

HRESULT CBasePin::Run(REFERENCE_TIME)
{
    return S_OK;
}

LONG CBasePin::GetMediaTypeVersion()
{
    return m_TypeVersion;
}

void CBasePin::IncrementTypeVersion()
{
    InterlockedIncrement(&m_TypeVersion);
}

HRESULT CBasePin::AgreeMediaType(IPin* pReceivePin, const CMediaType* pmt)
{
    // A complete type gets exactly one attempt, and its error is returned as it is.
    if (!pmt->IsPartiallySpecified()) {
        return AttemptConnection(pReceivePin, pmt);
    }
    HRESULT hrFailure = VFW_E_NO_ACCEPTABLE_TYPES;
    // With m_bTryMyTypesFirst FALSE, pass 0 compares true with false and uses the receiver's list,
    // and pass 1 compares false with false and uses this pin's own. With TRUE the order is
    // reversed.
    for (int pass = 0; pass < 2; pass++) {
        // The receiver's preferences first, unless this pin asks otherwise.
        const bool bMine = (pass == 0) == bool(m_bTryMyTypesFirst);
        IEnumMediaTypes* pEnum = nullptr;
        HRESULT hr = bMine ? EnumMediaTypes(&pEnum) : pReceivePin->EnumMediaTypes(&pEnum);
        if (FAILED(hr) || !pEnum) {
            continue;
        }
        hr = TryMediaTypes(pReceivePin, pmt, pEnum);
        pEnum->Release();
        if (SUCCEEDED(hr)) {
            return S_OK;
        }
        // A telling failure does not end the search. If both passes have one, the second replaces
        // the first.
        if (!IsTypeRefusal(hr) && hr != VFW_E_NO_ACCEPTABLE_TYPES) {
            hrFailure = hr;
        }
    }
    return hrFailure;
}

HRESULT CBasePin::TakeConnection(IPin* pPeer, const CMediaType* pmt)
{
    HRESULT hr = CheckConnect(pPeer);
    if (FAILED(hr)) {
        // CheckConnect may already have acquired something, as an output pin does with the
        // receiver's IMemInputPin. BreakConnect must therefore cope with a connection that was
        // never completed.
        BreakConnect();
        return hr;
    }
    hr = CheckMediaType(pmt);
    // S_FALSE also counts as a refusal here, and the return below turns it into an error code so
    // that callers can test with FAILED.
    if (hr != S_OK) {
        BreakConnect();
        return SUCCEEDED(hr) || IsTypeRefusal(hr) ? VFW_E_TYPE_NOT_ACCEPTED : hr;
    }
    m_Connected = pPeer;
    m_Connected->AddRef();
    return S_OK;
}

void CBasePin::DropConnection()
{
    // The peer is gone before BreakConnect runs here, the reverse of DisconnectInternal, so an
    // override must not depend on m_Connected.
    m_Connected->Release();
    m_Connected = nullptr;
    BreakConnect();
}

HRESULT CBasePin::AttemptConnection(IPin* pReceivePin, const CMediaType* pmt)
{
    HRESULT hr = TakeConnection(pReceivePin, pmt);
    if (FAILED(hr)) {
        return hr;
    }
    hr = SetMediaType(pmt);
    if (SUCCEEDED(hr)) {
        // The peer makes its own checks and is fully connected once this succeeds.
        hr = pReceivePin->ReceiveConnection(static_cast<IPin*>(this), pmt);
        if (SUCCEEDED(hr)) {
            hr = CompleteConnect(pReceivePin);
            if (SUCCEEDED(hr)) {
                return S_OK;
            }
            // Only the receiver's own Disconnect can undo its half; DropConnection below clears
            // this pin's.
            pReceivePin->Disconnect();
        }
    }
    DropConnection();
    return SUCCEEDED(hr) || IsTypeRefusal(hr) ? VFW_E_TYPE_NOT_ACCEPTED : hr;
}

HRESULT CBasePin::TryMediaTypes(IPin* pReceivePin, const CMediaType* pmt, IEnumMediaTypes* pEnum)
{
    // Rewinds so that the walk starts at the first type wherever the enumerator stood.
    if (FAILED(pEnum->Reset())) {
        return VFW_E_NO_ACCEPTABLE_TYPES;
    }
    // S_OK stands for no telling failure so far.
    HRESULT hrFailure = S_OK;
    for (;;) {
        AM_MEDIA_TYPE* pCandidate = nullptr;
        ULONG fetched = 0;
        if (pEnum->Next(1, &pCandidate, &fetched) != S_OK || fetched != 1) {
            // A misbehaving enumerator may hand out a type with S_FALSE.
            DeleteMediaType(pCandidate);
            break;
        }
        if (!pCandidate) {
            continue;
        }
        const CMediaType* pType = static_cast<const CMediaType*>(pCandidate);
        // A candidate that does not fit the requested partial type is skipped without bothering
        // the receiver.
        HRESULT hr = pType->MatchesPartial(pmt) ? AttemptConnection(pReceivePin, pType)
                                                : VFW_E_NO_ACCEPTABLE_TYPES;
        DeleteMediaType(pCandidate);
        if (SUCCEEDED(hr)) {
            return S_OK;
        }
        // Keep the first answer that says more than "not this type".
        if (SUCCEEDED(hrFailure) && !IsTypeRefusal(hr) && hr != VFW_E_NO_ACCEPTABLE_TYPES) {
            hrFailure = hr;
        }
    }
    // If the candidates answer VFW_E_TYPE_NOT_ACCEPTED, E_OUTOFMEMORY and E_ACCESSDENIED in turn,
    // E_OUTOFMEMORY is returned; plain refusals alone give VFW_E_NO_ACCEPTABLE_TYPES.
    return SUCCEEDED(hrFailure) ? VFW_E_NO_ACCEPTABLE_TYPES : hrFailure;
}
