/*
 * Walks a pin's preferred media types by position, asking the pin for each one when it is needed
 * instead of keeping a list. A position holds only for the type version recorded with it. Next,
 * Skip and Clone therefore refuse once the pin's version differs, until Reset goes back to 0 and
 * records the current one.
 */
#include "CEnumMediaTypes.h"

#include <new>

CEnumMediaTypes::CEnumMediaTypes(CBasePin* pPin, const CEnumMediaTypes* pOther)
    : CBaseObject(nullptr), m_cRef(1), m_pPin(pPin),
      m_Position(pOther ? pOther->m_Position : 0),
      m_Version(pOther ? pOther->m_Version : pPin->GetMediaTypeVersion())
{
    // A pin's reference counts on its filter, so filter and pin outlive this enumerator.
    m_pPin->AddRef();
}

CEnumMediaTypes::~CEnumMediaTypes()
{
    m_pPin->Release();
}

STDMETHODIMP CEnumMediaTypes::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) {
        return E_POINTER;
    }
    if (riid == IID_IEnumMediaTypes || riid == IID_IUnknown) {
        *ppv = static_cast<IEnumMediaTypes*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CEnumMediaTypes::AddRef()
{
    return ULONG(InterlockedIncrement(&m_cRef));
}

STDMETHODIMP_(ULONG) CEnumMediaTypes::Release()
{
    const LONG lRef = InterlockedDecrement(&m_cRef);
    if (lRef == 0) {
        delete this;
    }
    return ULONG(lRef);
}

STDMETHODIMP CEnumMediaTypes::Next(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes,
                                   ULONG* pcFetched)
{
    if (pcFetched) {
        *pcFetched = 0;
    }
    if (!ppMediaTypes) {
        return E_POINTER;
    }
    // Without a count only a request for one type is clear: S_OK says it was filled, S_FALSE that
    // it was not.
    if (!pcFetched && cMediaTypes != 1) {
        return E_INVALIDARG;
    }
    if (AreWeOutOfSync()) {
        return VFW_E_ENUM_OUT_OF_SYNC;
    }
    ULONG fetched = 0;
    while (fetched < cMediaTypes) {
        CMediaType type;
        if (m_pPin->GetMediaType(m_Position, &type) != S_OK) {
            break;
        }
        AM_MEDIA_TYPE* pmt = CreateMediaType(&type);
        if (!pmt) {
            break;
        }
        // Advances only once the copy exists, so a type whose allocation failed is offered again
        // by the next call.
        m_Position++;
        ppMediaTypes[fetched++] = pmt;
    }
    if (pcFetched) {
        *pcFetched = fetched;
    }
    return fetched == cMediaTypes ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumMediaTypes::Skip(ULONG cMediaTypes)
{
    if (AreWeOutOfSync()) {
        return VFW_E_ENUM_OUT_OF_SYNC;
    }
    // The list has no length of its own: walk it.
    while (cMediaTypes) {
        CMediaType type;
        // Types passed before the end stay skipped: from position 1 of 3 types, Skip(3) stops at 3
        // and returns S_FALSE.
        if (m_pPin->GetMediaType(m_Position, &type) != S_OK) {
            return S_FALSE;
        }
        m_Position++;
        cMediaTypes--;
    }
    return S_OK;
}

STDMETHODIMP CEnumMediaTypes::Reset()
{
    m_Position = 0;
    m_Version = m_pPin->GetMediaTypeVersion();
    return S_OK;
}

STDMETHODIMP CEnumMediaTypes::Clone(IEnumMediaTypes** ppEnum)
{
    if (!ppEnum) {
        return E_POINTER;
    }
    *ppEnum = nullptr;
    if (AreWeOutOfSync()) {
        return VFW_E_ENUM_OUT_OF_SYNC;
    }
    *ppEnum = new (std::nothrow) CEnumMediaTypes(m_pPin, this);
    return *ppEnum ? S_OK : E_OUTOFMEMORY;
}

BOOL CEnumMediaTypes::AreWeOutOfSync()
{
    return m_pPin->GetMediaTypeVersion() != m_Version;
}
