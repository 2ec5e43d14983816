// COM on the calling thread for the length of a scope, balanced on that
// thread. A thread already in another apartment stays in it: COM is
// usable there all the same.
#pragma once

#include "platform.h"

class ComScope {
public:
    explicit ComScope(DWORD dwCoInit = COINIT_APARTMENTTHREADED)
        : m_hr(CoInitializeEx(nullptr, dwCoInit))
    {
    }
    ~ComScope()
    {
        if (SUCCEEDED(m_hr)) {
            CoUninitialize();
        }
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    const HRESULT m_hr;
};
