/*
 * Walks a filter's pins by index and hands out referenced IPin pointers. The pin count and version
 * are captured at construction or Reset, and Next, Skip and Clone check the version before using
 * the position, so an old index is not applied to a changed pin list. The reference on the filter
 * keeps m_pFilter usable until the destructor.
 */
#include "CEnumPins.h"

#include <new>

#include "CBasePin.h"

CEnumPins::CEnumPins(CBaseFilter* pFilter, const CEnumPins* pOther)
    : CBaseObject(nullptr), m_cRef(1), m_pFilter(pFilter), m_Position(0), m_PinCount(0),
      m_Version(0)
{
    m_pFilter->AddRef();
    if (pOther) {
        // The copy takes the source's version rather than the filter's current one, so both go out
        // of sync on the same change.
        m_Position = pOther->m_Position;
        m_PinCount = pOther->m_PinCount;
        m_Version = pOther->m_Version;
        return;
    }
    m_PinCount = m_pFilter->GetPinCount();
    m_Version = m_pFilter->GetPinVersion();
}

CEnumPins::~CEnumPins()
{
    m_pFilter->Release();
}

STDMETHODIMP CEnumPins::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) {
        return E_POINTER;
    }
    if (riid == IID_IEnumPins || riid == IID_IUnknown) {
        *ppv = static_cast<IEnumPins*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CEnumPins::AddRef()
{
    return ULONG(InterlockedIncrement(&m_cRef));
}

STDMETHODIMP_(ULONG) CEnumPins::Release()
{
    // Kept in a local because m_cRef is gone after the delete.
    const LONG lRef = InterlockedDecrement(&m_cRef);
    if (lRef == 0) {
        delete this;
    }
    return ULONG(lRef);
}

STDMETHODIMP CEnumPins::Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched)
{
    if (pcFetched) {
        *pcFetched = 0;
    }
    if (!ppPins) {
        return E_POINTER;
    }
    // Without pcFetched a caller could not learn of a partial result, so only a request for
    // exactly one pin may omit it.
    if (!pcFetched && cPins != 1) {
        return E_INVALIDARG;
    }
    if (AreWeOutOfSync()) {
        return VFW_E_ENUM_OUT_OF_SYNC;
    }
    ULONG fetched = 0;
    while (fetched < cPins && m_Position < m_PinCount) {
        CBasePin* pPin = m_pFilter->GetPin(m_Position++);
        // A null pin uses up its index but fills no slot in ppPins.
        if (!pPin) {
            continue;
        }
        pPin->AddRef();
        ppPins[fetched++] = pPin;
    }
    if (pcFetched) {
        *pcFetched = fetched;
    }
    return fetched == cPins ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumPins::Skip(ULONG cPins)
{
    if (AreWeOutOfSync()) {
        return VFW_E_ENUM_OUT_OF_SYNC;
    }
    // With 3 pins and position 1, left is 2: Skip(2) moves to 3 and answers S_OK, while Skip(3)
    // also stops at 3 but answers S_FALSE.
    const ULONG left = ULONG(m_PinCount - m_Position);
    if (cPins > left) {
        m_Position = m_PinCount;
        return S_FALSE;
    }
    m_Position += int(cPins);
    return S_OK;
}

STDMETHODIMP CEnumPins::Reset()
{
    m_Position = 0;
    m_PinCount = m_pFilter->GetPinCount();
    m_Version = m_pFilter->GetPinVersion();
    return S_OK;
}

STDMETHODIMP CEnumPins::Clone(IEnumPins** ppEnum)
{
    if (!ppEnum) {
        return E_POINTER;
    }
    *ppEnum = nullptr;
    if (AreWeOutOfSync()) {
        return VFW_E_ENUM_OUT_OF_SYNC;
    }
    *ppEnum = new (std::nothrow) CEnumPins(m_pFilter, this);
    return *ppEnum ? S_OK : E_OUTOFMEMORY;
}

BOOL CEnumPins::AreWeOutOfSync()
{
    return m_pFilter->GetPinVersion() != m_Version;
}
