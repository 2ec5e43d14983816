// Under Wine, captures opened with _CreateCaptureEx on the camera server's
// cameras: one with a capture pin only (slot 0) and one with a preview pin
// (slot 1). Each frame comes described, with the user value a pointer wide
// in both DLLs, numbered from 1 since the start and timed on the
// performance counter. On both the camera's media times reach the library
// (measured under Wine 8.0), so the count follows the camera's numbering;
// where a frame also carries the camera's time, it follows the camera's
// pace. The newest frame is copied
// into RGBA32 and BGRA32 rows, checked pixel by pixel against the frame
// the callback saw.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "CaptureLibrary.h"
#include "LoadedLibraryTest.h"

namespace {

const DWORD kWithin = 5000;
const LONGLONG kThirtyPerSecond = 333333;

LONGLONG Now()
{
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return now.QuadPart / frequency.QuadPart * 10000000 +
           now.QuadPart % frequency.QuadPart * 10000000 / frequency.QuadPart;
}

// The frames one capture's extended callback saw, with the picture of each.
class DescribedLog {
public:
    DescribedLog()
    {
        InitializeCriticalSection(&m_cs);
        m_hFrame = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    }
    ~DescribedLog()
    {
        CloseHandle(m_hFrame);
        DeleteCriticalSection(&m_cs);
    }
    DescribedLog(const DescribedLog&) = delete;
    DescribedLog& operator=(const DescribedLog&) = delete;

    // `user` is the log's address, beside a marker that needs 64 bits in
    // the 64-bit DLL.
    static void DSCAPTURE_CALL OnFrame(const DSCAPTURE_FRAME* frame, void* user)
    {
        DescribedLog* pLog = FromUser(user);
        if (!pLog || !frame) {
            return;
        }
        EnterCriticalSection(&pLog->m_cs);
        pLog->m_frames.push_back(*frame);
        pLog->m_pictures.emplace_back(frame->pixels, frame->pixels + frame->size);
        LeaveCriticalSection(&pLog->m_cs);
        SetEvent(pLog->m_hFrame);
    }

    void* User() { return reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(this) ^ kMarker); }

    bool WaitForFrames(size_t count)
    {
        const DWORD start = GetTickCount();
        while (Count() < count) {
            if (GetTickCount() - start > kWithin) {
                return false;
            }
            WaitForSingleObject(m_hFrame, 100);
        }
        return true;
    }

    size_t Count()
    {
        EnterCriticalSection(&m_cs);
        const size_t count = m_frames.size();
        LeaveCriticalSection(&m_cs);
        return count;
    }

    std::vector<DSCAPTURE_FRAME> Frames()
    {
        EnterCriticalSection(&m_cs);
        const std::vector<DSCAPTURE_FRAME> frames = m_frames;
        LeaveCriticalSection(&m_cs);
        return frames;
    }

    // The picture of the frame numbered `number`, or empty.
    std::vector<unsigned char> Picture(int64_t number, DSCAPTURE_FRAME* pFrame)
    {
        std::vector<unsigned char> picture;
        EnterCriticalSection(&m_cs);
        for (size_t i = m_frames.size(); i-- > 0;) {
            if (m_frames[i].frameNumber == number) {
                *pFrame = m_frames[i];
                picture = m_pictures[i];
                break;
            }
        }
        LeaveCriticalSection(&m_cs);
        return picture;
    }

private:
    static const uintptr_t kMarker = sizeof(void*) == 8 ? uintptr_t(0x5A5A000000000000ull) : 0;

    static DescribedLog* FromUser(void* user)
    {
        return reinterpret_cast<DescribedLog*>(reinterpret_cast<uintptr_t>(user) ^ kMarker);
    }

    CRITICAL_SECTION m_cs;
    HANDLE m_hFrame;
    std::vector<DSCAPTURE_FRAME> m_frames;
    std::vector<std::vector<unsigned char>> m_pictures;
};

class Frames : public LoadedLibraryTest {
protected:
    Frames() : LoadedLibraryTest({0, 1}) {}
};

TEST_F(Frames, EachFrameComesDescribedWithItsNumberAndTimes)
{
    DescribedLog captureOnly, preview;
    ASSERT_EQ(m_library->CreateCaptureEx(0, &DescribedLog::OnFrame, captureOnly.User(), 0), DSCAPTURE_OK);
    ASSERT_EQ(m_library->CreateCaptureEx(1, &DescribedLog::OnFrame, preview.User(), 0),
              DSCAPTURE_OK);
    const LONGLONG before = Now();
    m_library->StartCapture(0);
    m_library->StartCapture(1);
    ASSERT_TRUE(captureOnly.WaitForFrames(5));
    ASSERT_TRUE(preview.WaitForFrames(5));
    m_library->StopCapture(0);
    m_library->StopCapture(1);
    const LONGLONG after = Now();

    struct Case {
        DescribedLog* pLog;
        int32_t deviceNumber;
    };
    for (const Case& test : {Case{&captureOnly, 1}, Case{&preview, 2}}) {
        SCOPED_TRACE(test.deviceNumber);
        const std::vector<DSCAPTURE_FRAME> frames = test.pLog->Frames();
        for (size_t i = 0; i < frames.size(); i++) {
            const DSCAPTURE_FRAME& frame = frames[i];
            EXPECT_EQ(frame.deviceNumber, test.deviceNumber);
            EXPECT_EQ(frame.width, 320);
            EXPECT_EQ(frame.height, 240);
            EXPECT_EQ(frame.stride, 960);
            EXPECT_EQ(frame.size, 960 * 240);
            EXPECT_GE(frame.receivedTime, before);
            EXPECT_LE(frame.receivedTime, after);
            EXPECT_TRUE(frame.flags & DSCAPTURE_FRAME_COUNTS_LOST);
            if (i == 0) {
                EXPECT_EQ(frame.frameNumber, 1);
                continue;
            }
            const int64_t step = frame.frameNumber - frames[i - 1].frameNumber;
            EXPECT_GE(frame.receivedTime, frames[i - 1].receivedTime);
            EXPECT_GE(step, 1);
            if (frame.flags & frames[i - 1].flags & DSCAPTURE_FRAME_SAMPLE_TIME) {
                EXPECT_EQ(frame.sampleTime - frames[i - 1].sampleTime, step * kThirtyPerSecond);
            }
        }
    }
}

TEST_F(Frames, TheNewestFrameCopiesIntoTextureRows)
{
    DescribedLog log;
    ASSERT_EQ(m_library->CreateCaptureEx(0, &DescribedLog::OnFrame, log.User(),
                                         DSCAPTURE_KEEP_LATEST),
              DSCAPTURE_OK);
    m_library->StartCapture(0);
    ASSERT_TRUE(log.WaitForFrames(1));
    for (int32_t layout : {int32_t(DSCAPTURE_RGBA32), int32_t(DSCAPTURE_BGRA32 | DSCAPTURE_TOP_DOWN)}) {
        SCOPED_TRACE(layout);
        std::vector<unsigned char> copy(320 * 240 * 4);
        DSCAPTURE_FRAME copied{};
        const DWORD start = GetTickCount();
        int32_t result = DSCAPTURE_OK;
        do {
            result = m_library->CopyLatestFrame(0, layout, copy.data(), 0, int32_t(copy.size()),
                                                &copied);
        } while (result == DSCAPTURE_OK && !(copied.flags & DSCAPTURE_FRAME_NEW) &&
                 GetTickCount() - start < kWithin && (Sleep(1), true));
        ASSERT_EQ(result, DSCAPTURE_OK);
        ASSERT_TRUE(copied.flags & DSCAPTURE_FRAME_NEW) << "no new frame to copy";
        EXPECT_EQ(copied.stride, 1280);
        ASSERT_TRUE(log.WaitForFrames(size_t(copied.frameNumber)));
        DSCAPTURE_FRAME source{};
        const std::vector<unsigned char> picture = log.Picture(copied.frameNumber, &source);
        ASSERT_EQ(picture.size(), size_t(960 * 240));
        const bool bTopDown = (layout & DSCAPTURE_TOP_DOWN) != 0;
        const bool bSwap = (layout & 3) == DSCAPTURE_RGBA32;
        long mismatches = 0;
        for (int32_t row = 0; row < 240; row++) {
            // Both bottom-up, unless the copy runs top-down.
            const int32_t sourceRow = bTopDown ? 239 - row : row;
            for (int32_t x = 0; x < 320; x++) {
                const unsigned char* p = &picture[size_t(sourceRow) * 960 + size_t(x) * 3];
                const unsigned char expected[4] = {bSwap ? p[2] : p[0], p[1], bSwap ? p[0] : p[2],
                                                   0xFF};
                mismatches += memcmp(expected, &copy[size_t(row) * 1280 + size_t(x) * 4], 4) != 0;
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
    m_library->ClearCapture(0);
}

} // namespace
