// The platform's system clock under Wine, as the simulated platform's
// Wine option (SIM_CLOCK_COOKIES_COUNTED) copies it: cookies counted up and
// never handed out again, where the platform's documentation has the
// scheduler recycle the packet, and with it the cookie, of an advise that
// fired or was cancelled. A cancel of an advise that has fired answers
// S_FALSE either way.
#include <windows.h>
#include <dshow.h>

#include <gtest/gtest.h>

namespace {

class PlatformClock : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_SystemClock, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IReferenceClock, reinterpret_cast<void**>(&m_pClock)));
        m_hEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        ASSERT_NE(nullptr, m_hEvent);
    }

    void TearDown() override
    {
        if (m_hEvent) {
            CloseHandle(m_hEvent);
        }
        if (m_pClock) {
            EXPECT_EQ(0u, m_pClock->Release());
        }
        CoUninitialize();
    }

    HEVENT Event() const { return reinterpret_cast<HEVENT>(m_hEvent); }

    IReferenceClock* m_pClock = nullptr;
    HANDLE m_hEvent = nullptr;
};

TEST_F(PlatformClock, WineCountsItsCookiesUpAndNeverReusesOne)
{
    REFERENCE_TIME now = 0;
    ASSERT_TRUE(SUCCEEDED(m_pClock->GetTime(&now)));
    const REFERENCE_TIME farAhead = 36000000000LL;
    DWORD_PTR fired = 0, cancelled = 0, next = 0;
    ASSERT_EQ(S_OK, m_pClock->AdviseTime(now, -10000, Event(), &fired));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(m_hEvent, 5000)) << "a time passed fires at once";
    EXPECT_EQ(S_FALSE, m_pClock->Unadvise(fired));
    ASSERT_EQ(S_OK, m_pClock->AdviseTime(now, farAhead, Event(), &cancelled));
    EXPECT_EQ(fired + 1, cancelled) << "the fired advise's cookie";
    EXPECT_EQ(S_OK, m_pClock->Unadvise(cancelled));
    ASSERT_EQ(S_OK, m_pClock->AdviseTime(now, farAhead, Event(), &next));
    EXPECT_EQ(cancelled + 1, next) << "the cancelled advise's cookie";
    EXPECT_EQ(S_FALSE, m_pClock->Unadvise(fired)) << "a late cancel named another advise";
    EXPECT_EQ(S_OK, m_pClock->Unadvise(next));
}

} // namespace
