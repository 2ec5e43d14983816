// GoogleTest's thread start-up signal, made of a Windows event: the
// toolchain's win32 thread model has no std::mutex or condition_variable,
// which GoogleTest's own version of this class is built on. Included
// ahead of every GoogleTest source (GTEST_HAS_NOTIFICATION_ says it is
// provided).
#pragma once

#include <windows.h>

namespace testing {
namespace internal {

class Notification {
public:
    Notification() : m_hEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~Notification() { CloseHandle(m_hEvent); }
    Notification(const Notification&) = delete;
    Notification& operator=(const Notification&) = delete;

    void Notify() { SetEvent(m_hEvent); }
    // Returns once Notify has been called, as the class promises.
    void WaitForNotification() { WaitForSingleObject(m_hEvent, INFINITE); }

private:
    HANDLE m_hEvent;
};

} // namespace internal
} // namespace testing
