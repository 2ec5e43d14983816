// The pin and media type enumerators that test filters and pins hand out.
#pragma once

#include <vector>

#include "simdshow.h"

class TestFilter;
class TestPin;

// Holds a reference on the filter (and so on its pins).
class TestPinEnumerator final : public IEnumPins {
public:
    TestPinEnumerator(TestFilter* pFilter, std::vector<TestPin*> pins, size_t nPosition);
    TestPinEnumerator(const TestPinEnumerator&) = delete;
    TestPinEnumerator& operator=(const TestPinEnumerator&) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) override;
    STDMETHODIMP Skip(ULONG cPins) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumPins** ppEnum) override;

private:
    ~TestPinEnumerator();

    LONG m_lRef = 1;
    TestFilter* m_pFilter;
    std::vector<TestPin*> m_aPins;
    size_t m_nPosition;
};

// Hands out copies of the types it was made with.
class TestMediaTypeEnumerator final : public IEnumMediaTypes {
public:
    TestMediaTypeEnumerator(const std::vector<AM_MEDIA_TYPE>& types, size_t nPosition);
    TestMediaTypeEnumerator(const TestMediaTypeEnumerator&) = delete;
    TestMediaTypeEnumerator& operator=(const TestMediaTypeEnumerator&) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP Next(ULONG cTypes, AM_MEDIA_TYPE** ppTypes, ULONG* pcFetched) override;
    STDMETHODIMP Skip(ULONG cTypes) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumMediaTypes** ppEnum) override;

private:
    ~TestMediaTypeEnumerator();

    LONG m_lRef = 1;
    std::vector<AM_MEDIA_TYPE> m_aTypes; // owned copies
    size_t m_nPosition;
};
