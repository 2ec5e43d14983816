// Advise bookkeeping shared by the system clock and the manual clock. The
// advises fire from a thread of the clock's own, never inside the caller's
// AdviseTime: the platform's clock signals them from its worker thread, even
// for a time already passed (the SDK's CBaseReferenceClock and Wine's system
// clock both do so).
#include "clock/ReferenceClockBase.h"

#include "simctl.h"
#include "win32/Semaphore.h"

namespace sim {
namespace {

int g_nCookies = SIM_CLOCK_COOKIES_REUSED;

} // namespace

CReferenceClockBase::CReferenceClockBase()
    : CComObjectBase("ReferenceClock"),
      m_bReuseCookies(__atomic_load_n(&g_nCookies, __ATOMIC_RELAXED) == SIM_CLOCK_COOKIES_REUSED)
{
}

CReferenceClockBase::~CReferenceClockBase()
{
    StopWorker();
}

void CReferenceClockBase::StopWorker()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStopping = true;
        m_cvWorker.notify_one();
    }
    if (m_worker.joinable()) {
        m_worker.join();
    }
}

void CReferenceClockBase::WakeWorker()
{
    ++m_nWakes;
    if (!m_worker.joinable() && !m_bStopping) {
        m_worker = std::thread([this] { RunWorker(); });
    }
    m_cvWorker.notify_one();
}

void CReferenceClockBase::FireDueOnWorker(std::unique_lock<std::mutex>& lock)
{
    if (m_advises.empty()) {
        return;
    }
    WakeWorker();
    const unsigned long long nWake = m_nWakes;
    m_cvFired.wait(lock, [&] { return m_nWakesServed >= nWake || m_bStopping; });
}

void CReferenceClockBase::RunWorker()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_bStopping) {
        const unsigned long long nWakes = m_nWakes;
        FireDue(Now());
        m_nWakesServed = nWakes;
        m_cvFired.notify_all();
        auto woken = [&] { return m_bStopping || m_nWakes != nWakes; };
        REFERENCE_TIME rtNext;
        if (!NextDue(&rtNext)) {
            // Nothing to signal until someone advises or the clock goes away.
            m_cvWorker.wait(lock, woken);
            continue;
        }
        // Until the earliest advise falls due, or the advises change.
        m_cvWorker.wait_for(lock, SleepBefore(rtNext), woken);
    }
    m_cvFired.notify_all();
}

STDMETHODIMP CReferenceClockBase::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) {
        return E_POINTER;
    }
    if (riid == IID_IUnknown || riid == IID_IReferenceClock) {
        *ppv = static_cast<IReferenceClock*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

// S_FALSE when the time has not moved since the last reading.
STDMETHODIMP CReferenceClockBase::GetTime(REFERENCE_TIME* time)
{
    if (!time) {
        return E_POINTER;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    REFERENCE_TIME rtNow = Now();
    HRESULT hr = S_FALSE;
    if (rtNow > m_rtLastTime) {
        m_rtLastTime = rtNow;
        hr = S_OK;
    }
    *time = m_rtLastTime;
    return hr;
}

STDMETHODIMP CReferenceClockBase::AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime,
                                             HEVENT event, DWORD_PTR* cookie)
{
    if (!cookie) {
        return E_POINTER;
    }
    *cookie = 0;
    REFERENCE_TIME rtDue;
    if (!event || __builtin_add_overflow(baseTime, streamTime, &rtDue) || rtDue <= 0) {
        return E_INVALIDARG;
    }
    return AddAdvise(rtDue, 0, reinterpret_cast<HANDLE>(event), cookie);
}

STDMETHODIMP CReferenceClockBase::AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME periodTime,
                                                 HSEMAPHORE semaphore, DWORD_PTR* cookie)
{
    if (!cookie) {
        return E_POINTER;
    }
    *cookie = 0;
    if (!semaphore || startTime <= 0 || periodTime <= 0) {
        return E_INVALIDARG;
    }
    return AddAdvise(startTime, periodTime, reinterpret_cast<HANDLE>(semaphore), cookie);
}

// S_FALSE for a cookie that is unknown or whose one-shot advise has fired.
STDMETHODIMP CReferenceClockBase::Unadvise(DWORD_PTR cookie)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_advises.begin(); it != m_advises.end(); ++it) {
        if (it->dwCookie == cookie) {
            EndCookie(it->dwCookie);
            m_advises.erase(it);
            return S_OK;
        }
    }
    return S_FALSE;
}

// A time already passed fires at once, from the clock's thread.
HRESULT CReferenceClockBase::AddAdvise(REFERENCE_TIME rtDue, REFERENCE_TIME rtPeriod, HANDLE hSignal,
                                       DWORD_PTR* pCookie)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const DWORD_PTR dwCookie = NewCookie();
    m_advises.push_back(Advise{dwCookie, rtDue, rtPeriod, hSignal});
    *pCookie = dwCookie;
    WakeWorker();
    return S_OK;
}

void CReferenceClockBase::FireDue(REFERENCE_TIME rtNow)
{
    for (auto it = m_advises.begin(); it != m_advises.end();) {
        if (it->rtDue > rtNow) {
            ++it;
            continue;
        }
        if (it->rtPeriod == 0) {
            SetEvent(it->hSignal);
            EndCookie(it->dwCookie);
            it = m_advises.erase(it);
            continue;
        }
        LONGLONG llPassed = (rtNow - it->rtDue) / it->rtPeriod + 1;
        ReleaseSemaphoreUpTo(it->hSignal, llPassed);
        if (__builtin_mul_overflow(llPassed, it->rtPeriod, &llPassed) ||
            __builtin_add_overflow(it->rtDue, llPassed, &it->rtDue)) {
            // Past the end of time: nothing more can fall due.
            EndCookie(it->dwCookie);
            it = m_advises.erase(it);
            continue;
        }
        ++it;
    }
}

// The platform's clocks keep their advises as packets of a scheduler that
// recycles them: the packet of an advise that fired once or was cancelled
// goes back to a free list and is handed out again, its identity as the
// cookie, to the next advise ("CAMSchedule", the scheduler behind the SDK's
// CBaseReferenceClock). Wine's system clock counts its cookies up from 1
// instead and never repeats one (measured under Wine 8.0, both
// architectures: the Wine suite wine_platform_clock).
DWORD_PTR CReferenceClockBase::NewCookie()
{
    if (m_bReuseCookies && !m_freeCookies.empty()) {
        const DWORD_PTR dwCookie = m_freeCookies.back();
        m_freeCookies.pop_back();
        return dwCookie;
    }
    return m_dwNextCookie++;
}

void CReferenceClockBase::EndCookie(DWORD_PTR dwCookie)
{
    if (m_bReuseCookies) {
        m_freeCookies.push_back(dwCookie);
    }
}

bool CReferenceClockBase::NextDue(REFERENCE_TIME* pTime) const
{
    if (m_advises.empty()) {
        return false;
    }
    REFERENCE_TIME rtNext = m_advises.front().rtDue;
    for (const Advise& advise : m_advises) {
        rtNext = advise.rtDue < rtNext ? advise.rtDue : rtNext;
    }
    *pTime = rtNext;
    return true;
}

} // namespace sim

SIMAPI void SimSetClockCookies(int cookies)
{
    const int nCookies =
        cookies == SIM_CLOCK_COOKIES_COUNTED ? SIM_CLOCK_COOKIES_COUNTED : SIM_CLOCK_COOKIES_REUSED;
    __atomic_store_n(&sim::g_nCookies, nCookies, __ATOMIC_RELAXED);
}
