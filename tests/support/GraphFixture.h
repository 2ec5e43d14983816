// A fixture for graph tests: on the platform's fixture (no devices, an
// apartment, the counters checked at the end), a filter graph manager with
// its media control and media filter, and test filters that the fixture
// releases.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "HResultCheck.h"
#include "PlatformFixture.h"
#include "TestFilter.h"
#include "TestMediaTypes.h"
#include "simctl.h"

constexpr REFERENCE_TIME kSecond = 10000000;

inline ULONG RefCount(IUnknown* pUnknown)
{
    pUnknown->AddRef();
    return pUnknown->Release();
}

class GraphFixture : public PlatformFixture {
protected:
    void SetUp() override
    {
        PlatformFixture::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_HR(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IGraphBuilder, reinterpret_cast<void**>(&m_pGraph)));
        ASSERT_HR(S_OK, m_pGraph->QueryInterface(IID_IMediaControl,
                                                 reinterpret_cast<void**>(&m_pControl)));
        ASSERT_HR(S_OK, m_pGraph->QueryInterface(IID_IMediaFilter,
                                                 reinterpret_cast<void**>(&m_pMediaFilter)));
    }

    void TearDown() override
    {
        ReleaseGraph();
        for (TestFilter* pFilter : m_filters) {
            EXPECT_EQ(0u, pFilter->Release());
        }
        PlatformFixture::TearDown();
    }

    void ReleaseGraph()
    {
        if (m_pMediaFilter) {
            m_pMediaFilter->Release();
            m_pMediaFilter = nullptr;
        }
        if (m_pControl) {
            m_pControl->Release();
            m_pControl = nullptr;
        }
        if (m_pGraph) {
            EXPECT_EQ(0u, m_pGraph->Release());
            m_pGraph = nullptr;
        }
    }

    TestFilter* NewFilter(const char* pName)
    {
        m_filters.push_back(new TestFilter(pName, &m_log));
        return m_filters.back();
    }

    // A source whose one output pin offers RGB24 320x240, then 640x480.
    TestFilter* NewSource(const char* pName)
    {
        TestFilter* pFilter = NewFilter(pName);
        TestPin* pOut = pFilter->AddPin(L"Out", PINDIR_OUTPUT);
        OfferVideo(pOut, MEDIASUBTYPE_RGB24, 320, 240);
        OfferVideo(pOut, MEDIASUBTYPE_RGB24, 640, 480);
        return pFilter;
    }

    // A sink whose one input pin takes RGB24 video.
    TestFilter* NewSink(const char* pName)
    {
        TestFilter* pFilter = NewFilter(pName);
        pFilter->AddPin(L"In", PINDIR_INPUT)->Accept(MEDIATYPE_Video, MEDIASUBTYPE_RGB24);
        return pFilter;
    }

    static void OfferVideo(TestPin* pPin, REFGUID subtype, LONG width, LONG height)
    {
        AM_MEDIA_TYPE mt = MakeVideoType(subtype, width, height, 24);
        pPin->Offer(mt);
        FreeTestMediaType(&mt);
    }

    void Add(TestFilter* pFilter, LPCWSTR pName)
    {
        ASSERT_HR(S_OK, m_pGraph->AddFilter(pFilter, pName));
    }

    // A source in the graph whose one output pin offers `mt`.
    TestPin* AddSourceOffering(const AM_MEDIA_TYPE& mt, LPCWSTR pName = L"Source")
    {
        TestFilter* pFilter = NewFilter("source");
        TestPin* pPin = pFilter->AddPin(L"Out", PINDIR_OUTPUT);
        pPin->Offer(mt);
        EXPECT_HR(S_OK, m_pGraph->AddFilter(pFilter, pName));
        return pPin;
    }

    // A sink in the graph whose one input pin takes video of `subtype` and
    // keeps every payload.
    TestPin* AddPayloadSink(REFGUID subtype, LPCWSTR pName = L"Sink")
    {
        TestFilter* pFilter = NewFilter("sink");
        TestPin* pPin = pFilter->AddPin(L"In", PINDIR_INPUT);
        pPin->Accept(MEDIATYPE_Video, subtype);
        pPin->KeepPayloads();
        EXPECT_HR(S_OK, m_pGraph->AddFilter(pFilter, pName));
        return pPin;
    }

    // One sample of `frame` (cut to the buffer) from `pSource`, a sync
    // point with the given times (null for none) and data length (-1: the
    // frame's); answers what Receive answered.
    static HRESULT SendFrame(TestPin* pSource, const std::vector<BYTE>& frame,
                             const REFERENCE_TIME* pStart = nullptr,
                             const REFERENCE_TIME* pStop = nullptr, LONG lLength = -1)
    {
        IMediaSample* pSample = nullptr;
        HRESULT hr = pSource->NewSample(&pSample, pStart, pStop);
        if (FAILED(hr)) {
            return hr;
        }
        BYTE* pBuffer = nullptr;
        pSample->GetPointer(&pBuffer);
        const size_t size = size_t(pSample->GetSize());
        const size_t length = frame.size() < size ? frame.size() : size;
        std::memcpy(pBuffer, frame.data(), length);
        pSample->SetActualDataLength(lLength < 0 ? LONG(length) : lLength);
        pSample->SetSyncPoint(TRUE);
        hr = pSource->Deliver(pSample);
        pSample->Release();
        return hr;
    }

    IGraphBuilder* m_pGraph = nullptr;
    IMediaControl* m_pControl = nullptr;
    IMediaFilter* m_pMediaFilter = nullptr;
    std::vector<TestFilter*> m_filters;
    TestLog m_log;
};
