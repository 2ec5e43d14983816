#include "TestEnumerators.h"

#include "TestFilter.h"
#include "TestMediaTypes.h"

TestPinEnumerator::TestPinEnumerator(TestFilter* pFilter, std::vector<TestPin*> pins,
                                     size_t nPosition)
    : m_pFilter(pFilter), m_aPins(std::move(pins)), m_nPosition(nPosition)
{
    m_pFilter->AddRef();
}

TestPinEnumerator::~TestPinEnumerator()
{
    m_pFilter->Release();
}

STDMETHODIMP TestPinEnumerator::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) {
        return E_POINTER;
    }
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IEnumPins) {
        return E_NOINTERFACE;
    }
    *ppv = static_cast<IEnumPins*>(this);
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) TestPinEnumerator::AddRef()
{
    return static_cast<ULONG>(__atomic_add_fetch(&m_lRef, 1, __ATOMIC_ACQ_REL));
}

STDMETHODIMP_(ULONG) TestPinEnumerator::Release()
{
    LONG lRef = __atomic_sub_fetch(&m_lRef, 1, __ATOMIC_ACQ_REL);
    if (lRef == 0) {
        delete this;
    }
    return static_cast<ULONG>(lRef);
}

STDMETHODIMP TestPinEnumerator::Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched)
{
    if (!ppPins || (cPins > 1 && !pcFetched)) {
        return E_POINTER;
    }
    ULONG cFetched = 0;
    while (cFetched < cPins && m_nPosition < m_aPins.size()) {
        ppPins[cFetched] = m_aPins[m_nPosition++];
        ppPins[cFetched]->AddRef();
        ++cFetched;
    }
    if (pcFetched) {
        *pcFetched = cFetched;
    }
    return cFetched == cPins ? S_OK : S_FALSE;
}

STDMETHODIMP TestPinEnumerator::Skip(ULONG cPins)
{
    m_nPosition += cPins;
    if (m_nPosition > m_aPins.size()) {
        m_nPosition = m_aPins.size();
        return S_FALSE;
    }
    return S_OK;
}

STDMETHODIMP TestPinEnumerator::Reset()
{
    m_nPosition = 0;
    return S_OK;
}

STDMETHODIMP TestPinEnumerator::Clone(IEnumPins** ppEnum)
{
    if (!ppEnum) {
        return E_POINTER;
    }
    *ppEnum = new TestPinEnumerator(m_pFilter, m_aPins, m_nPosition);
    return S_OK;
}

TestMediaTypeEnumerator::TestMediaTypeEnumerator(const std::vector<AM_MEDIA_TYPE>& types,
                                                 size_t nPosition)
    : m_aTypes(types.size()), m_nPosition(nPosition)
{
    for (size_t n = 0; n < types.size(); ++n) {
        CopyTestMediaType(&m_aTypes[n], types[n]);
    }
}

TestMediaTypeEnumerator::~TestMediaTypeEnumerator()
{
    for (AM_MEDIA_TYPE& mt : m_aTypes) {
        FreeTestMediaType(&mt);
    }
}

STDMETHODIMP TestMediaTypeEnumerator::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) {
        return E_POINTER;
    }
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IEnumMediaTypes) {
        return E_NOINTERFACE;
    }
    *ppv = static_cast<IEnumMediaTypes*>(this);
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) TestMediaTypeEnumerator::AddRef()
{
    return static_cast<ULONG>(__atomic_add_fetch(&m_lRef, 1, __ATOMIC_ACQ_REL));
}

STDMETHODIMP_(ULONG) TestMediaTypeEnumerator::Release()
{
    LONG lRef = __atomic_sub_fetch(&m_lRef, 1, __ATOMIC_ACQ_REL);
    if (lRef == 0) {
        delete this;
    }
    return static_cast<ULONG>(lRef);
}

STDMETHODIMP TestMediaTypeEnumerator::Next(ULONG cTypes, AM_MEDIA_TYPE** ppTypes, ULONG* pcFetched)
{
    if (!ppTypes || (cTypes > 1 && !pcFetched)) {
        return E_POINTER;
    }
    ULONG cFetched = 0;
    while (cFetched < cTypes && m_nPosition < m_aTypes.size()) {
        ppTypes[cFetched++] = NewTestMediaType(m_aTypes[m_nPosition++]);
    }
    if (pcFetched) {
        *pcFetched = cFetched;
    }
    return cFetched == cTypes ? S_OK : S_FALSE;
}

STDMETHODIMP TestMediaTypeEnumerator::Skip(ULONG cTypes)
{
    m_nPosition += cTypes;
    if (m_nPosition > m_aTypes.size()) {
        m_nPosition = m_aTypes.size();
        return S_FALSE;
    }
    return S_OK;
}

STDMETHODIMP TestMediaTypeEnumerator::Reset()
{
    m_nPosition = 0;
    return S_OK;
}

STDMETHODIMP TestMediaTypeEnumerator::Clone(IEnumMediaTypes** ppEnum)
{
    if (!ppEnum) {
        return E_POINTER;
    }
    *ppEnum = new TestMediaTypeEnumerator(m_aTypes, m_nPosition);
    return S_OK;
}
