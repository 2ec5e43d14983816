// A filter for graph tests, written against the raw interfaces: it logs
// every state call to a shared TestLog as "<name> Pause" and so on, keeps
// what the graph told it (graph, name, clock, start time) and answers the
// state codes a test sets. Optionally a clock (IReferenceClock over a manual
// clock), a renderer (IAMFilterMiscFlags) and a marker for searches.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "TestLog.h"
#include "TestMarker.h"
#include "TestPin.h"
#include "simctl.h"

extern const CLSID CLSID_TestFilter;

class TestFilter final : public IBaseFilter,
                   public IReferenceClock,
                   public IAMFilterMiscFlags,
                   public ITestMarker {
public:
    // One reference for the creator. `pLog` may be null and must outlive
    // the filter.
    TestFilter(const char* pName, TestLog* pLog);
    TestFilter(const TestFilter&) = delete;
    TestFilter& operator=(const TestFilter&) = delete;

    // --- set-up
    TestPin* AddPin(const wchar_t* pName, PIN_DIRECTION direction);
    void ExposeClock(REFERENCE_TIME tStart); // answers IReferenceClock from now on
    void SetRenderer() { m_bRenderer = true; }
    void SetMarker(LONG lTag) { m_lMarker = lTag; }
    HRESULT m_hrPause = S_OK;       // what Pause answers
    HRESULT m_hrPausedState = S_OK; // what GetState answers while paused (VFW_S_CANT_CUE: live)

    // --- observations
    TestPin* Pin(size_t nIndex) const { return m_aPins[nIndex]; }
    IFilterGraph* Graph() const { return m_pGraph; }
    const std::wstring& JoinedName() const { return m_joinedName; }
    int Joins() const { return m_nJoins; }
    int Leaves() const { return m_nLeaves; }
    IReferenceClock* SyncSource() const { return m_pSyncSource; }
    REFERENCE_TIME RunStart() const { return m_tRunStart; }
    FILTER_STATE State() const { return m_state; }
    ULONG RefCount();

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IPersist, IMediaFilter, IBaseFilter
    STDMETHODIMP GetClassID(CLSID* pClsid) override;
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME tStart) override;
    STDMETHODIMP GetState(DWORD dwTimeout, FILTER_STATE* pState) override;
    STDMETHODIMP SetSyncSource(IReferenceClock* pClock) override;
    STDMETHODIMP GetSyncSource(IReferenceClock** ppClock) override;
    STDMETHODIMP EnumPins(IEnumPins** ppEnum) override;
    STDMETHODIMP FindPin(LPCWSTR pId, IPin** ppPin) override;
    STDMETHODIMP QueryFilterInfo(FILTER_INFO* pInfo) override;
    STDMETHODIMP JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) override;
    STDMETHODIMP QueryVendorInfo(LPWSTR* ppInfo) override;

    // IReferenceClock, forwarded to the manual clock
    STDMETHODIMP GetTime(REFERENCE_TIME* pTime) override;
    STDMETHODIMP AdviseTime(REFERENCE_TIME tBase, REFERENCE_TIME tStream, HEVENT hEvent,
                            DWORD_PTR* pCookie) override;
    STDMETHODIMP AdvisePeriodic(REFERENCE_TIME tStart, REFERENCE_TIME tPeriod,
                                HSEMAPHORE hSemaphore, DWORD_PTR* pCookie) override;
    STDMETHODIMP Unadvise(DWORD_PTR cookie) override;

    // IAMFilterMiscFlags
    STDMETHODIMP_(ULONG) GetMiscFlags() override;

    // ITestMarker
    STDMETHODIMP_(LONG) Tag() override { return m_lMarker; }

private:
    ~TestFilter();
    void Log(const char* pWhat);

    LONG m_lRef = 1;
    std::string m_name;
    TestLog* m_pLog;
    std::vector<TestPin*> m_aPins; // owned
    // Read by streaming threads while the test changes it.
    std::atomic<FILTER_STATE> m_state{State_Stopped};
    IFilterGraph* m_pGraph = nullptr;       // not owned: filters hold no reference on their graph
    std::wstring m_joinedName;
    int m_nJoins = 0;
    int m_nLeaves = 0;
    IReferenceClock* m_pSyncSource = nullptr; // owns one reference
    REFERENCE_TIME m_tRunStart = 0;
    IReferenceClock* m_pClock = nullptr;      // owns one reference when exposed
    bool m_bRenderer = false;
    LONG m_lMarker = 0;
};
