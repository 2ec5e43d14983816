// A client whose callback takes its time over every frame, to catch an
// unload or a stop that returns while a callback still runs.
#pragma once

#include <windows.h>

#include <cstdint>

#include "include/dscapture.h"

class SlowFrameLog {
public:
    explicit SlowFrameLog(DWORD dwCallbackMilliseconds);
    ~SlowFrameLog();
    SlowFrameLog(const SlowFrameLog&) = delete;
    SlowFrameLog& operator=(const SlowFrameLog&) = delete;

    static void DSCAPTURE_CALL OnFrame(unsigned char* pixels, int32_t size, int32_t width,
                                       int32_t height, int32_t deviceNumber, int32_t tag,
                                       int32_t context);
    static FrameCallback Callback() { return &SlowFrameLog::OnFrame; }
    int32_t Context() const { return m_context; }

    // Waits until a callback has begun, at most `milliseconds`.
    bool WaitForEntry(DWORD milliseconds);
    bool IsInCallback() const { return InterlockedCompareExchange(&m_lInCallback, 0, 0) != 0; }
    // True when no callback begins for `milliseconds`.
    bool StaysQuiet(DWORD milliseconds);

private:
    const int32_t m_context;
    const DWORD m_dwCallbackMilliseconds;
    HANDLE m_hEntered; // auto reset: set as each callback begins
    mutable LONG m_lInCallback;
    LONG m_lCallbacks;
};
