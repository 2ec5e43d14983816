#include "TestFilter.h"

#include "TestEnumerators.h"

const CLSID CLSID_TestFilter = {0x2d4f7a10, 0x83c1, 0x4e2b, {0xb0, 0x5a, 0x61, 0x0e, 0x9c, 0x37, 0x44, 0xd2}};

TestFilter::TestFilter(const char* pName, TestLog* pLog) : m_name(pName), m_pLog(pLog) {}

TestFilter::~TestFilter()
{
    for (TestPin* pPin : m_aPins) {
        delete pPin;
    }
    if (m_pSyncSource) {
        m_pSyncSource->Release();
    }
    if (m_pClock) {
        m_pClock->Release();
    }
}

TestPin* TestFilter::AddPin(const wchar_t* pName, PIN_DIRECTION direction)
{
    m_aPins.push_back(new TestPin(this, pName, direction));
    return m_aPins.back();
}

void TestFilter::ExposeClock(REFERENCE_TIME tStart)
{
    if (!m_pClock) {
        m_pClock = SimCreateManualClock(tStart);
    }
}

ULONG TestFilter::RefCount()
{
    AddRef();
    return Release();
}

void TestFilter::Log(const char* pWhat)
{
    if (m_pLog) {
        m_pLog->Add(m_name + " " + pWhat);
    }
}

STDMETHODIMP TestFilter::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) {
        return E_POINTER;
    }
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IPersist || riid == IID_IMediaFilter ||
        riid == IID_IBaseFilter) {
        *ppv = static_cast<IBaseFilter*>(this);
    } else if (riid == IID_IReferenceClock && m_pClock) {
        *ppv = static_cast<IReferenceClock*>(this);
    } else if (riid == IID_IAMFilterMiscFlags && m_bRenderer) {
        *ppv = static_cast<IAMFilterMiscFlags*>(this);
    } else if (riid == IID_ITestMarker && m_lMarker) {
        *ppv = static_cast<ITestMarker*>(this);
    } else {
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) TestFilter::AddRef()
{
    return static_cast<ULONG>(__atomic_add_fetch(&m_lRef, 1, __ATOMIC_ACQ_REL));
}

STDMETHODIMP_(ULONG) TestFilter::Release()
{
    LONG lRef = __atomic_sub_fetch(&m_lRef, 1, __ATOMIC_ACQ_REL);
    if (lRef == 0) {
        delete this;
    }
    return static_cast<ULONG>(lRef);
}

STDMETHODIMP TestFilter::GetClassID(CLSID* pClsid)
{
    if (!pClsid) {
        return E_POINTER;
    }
    *pClsid = CLSID_TestFilter;
    return S_OK;
}

STDMETHODIMP TestFilter::Stop()
{
    Log("Stop");
    for (TestPin* pPin : m_aPins) {
        pPin->Deactivate();
    }
    m_state = State_Stopped;
    return S_OK;
}

STDMETHODIMP TestFilter::Pause()
{
    Log("Pause");
    if (m_state == State_Stopped) {
        for (TestPin* pPin : m_aPins) {
            pPin->Activate();
        }
    }
    m_state = State_Paused;
    return m_hrPause;
}

STDMETHODIMP TestFilter::Run(REFERENCE_TIME tStart)
{
    Log("Run");
    m_tRunStart = tStart;
    m_state = State_Running;
    return S_OK;
}

STDMETHODIMP TestFilter::GetState(DWORD, FILTER_STATE* pState)
{
    if (!pState) {
        return E_POINTER;
    }
    *pState = m_state;
    return m_state == State_Paused ? m_hrPausedState : S_OK;
}

STDMETHODIMP TestFilter::SetSyncSource(IReferenceClock* pClock)
{
    if (pClock) {
        pClock->AddRef();
    }
    if (m_pSyncSource) {
        m_pSyncSource->Release();
    }
    m_pSyncSource = pClock;
    return S_OK;
}

STDMETHODIMP TestFilter::GetSyncSource(IReferenceClock** ppClock)
{
    if (!ppClock) {
        return E_POINTER;
    }
    *ppClock = m_pSyncSource;
    if (m_pSyncSource) {
        m_pSyncSource->AddRef();
    }
    return S_OK;
}

STDMETHODIMP TestFilter::EnumPins(IEnumPins** ppEnum)
{
    if (!ppEnum) {
        return E_POINTER;
    }
    *ppEnum = new TestPinEnumerator(this, m_aPins, 0);
    return S_OK;
}

STDMETHODIMP TestFilter::FindPin(LPCWSTR pId, IPin** ppPin)
{
    if (!ppPin || !pId) {
        return E_POINTER;
    }
    *ppPin = nullptr;
    for (TestPin* pPin : m_aPins) {
        PIN_INFO info;
        pPin->QueryPinInfo(&info);
        info.pFilter->Release();
        if (wcscmp(info.achName, pId) == 0) {
            *ppPin = pPin;
            pPin->AddRef();
            return S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}

STDMETHODIMP TestFilter::QueryFilterInfo(FILTER_INFO* pInfo)
{
    if (!pInfo) {
        return E_POINTER;
    }
    wcsncpy(pInfo->achName, m_joinedName.c_str(), MAX_FILTER_NAME - 1);
    pInfo->achName[MAX_FILTER_NAME - 1] = 0;
    pInfo->pGraph = m_pGraph;
    if (m_pGraph) {
        m_pGraph->AddRef();
    }
    return S_OK;
}

STDMETHODIMP TestFilter::JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName)
{
    m_pGraph = pGraph;
    m_joinedName = pName ? pName : L"";
    if (pGraph) {
        ++m_nJoins;
        Log("Join");
    } else {
        ++m_nLeaves;
        Log("Leave");
    }
    return S_OK;
}

STDMETHODIMP TestFilter::QueryVendorInfo(LPWSTR* ppInfo)
{
    if (ppInfo) {
        *ppInfo = nullptr;
    }
    return E_NOTIMPL;
}

STDMETHODIMP TestFilter::GetTime(REFERENCE_TIME* pTime)
{
    return m_pClock->GetTime(pTime);
}

STDMETHODIMP TestFilter::AdviseTime(REFERENCE_TIME tBase, REFERENCE_TIME tStream, HEVENT hEvent,
                                    DWORD_PTR* pCookie)
{
    return m_pClock->AdviseTime(tBase, tStream, hEvent, pCookie);
}

STDMETHODIMP TestFilter::AdvisePeriodic(REFERENCE_TIME tStart, REFERENCE_TIME tPeriod,
                                        HSEMAPHORE hSemaphore, DWORD_PTR* pCookie)
{
    return m_pClock->AdvisePeriodic(tStart, tPeriod, hSemaphore, pCookie);
}

STDMETHODIMP TestFilter::Unadvise(DWORD_PTR cookie)
{
    return m_pClock->Unadvise(cookie);
}

STDMETHODIMP_(ULONG) TestFilter::GetMiscFlags()
{
    return AM_FILTER_MISC_FLAGS_IS_RENDERER;
}
