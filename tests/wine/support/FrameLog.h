// What one capture's frame callback has seen, for the test's own thread to
// wait on and inspect. The callback is a plain stdcall function, declared
// as FrameCallback is; its context argument is the log's index in the
// ContextTable.
#pragma once

#include <windows.h>

#include <cstdint>

#include "include/dscapture.h"

struct FrameRecord {
    int32_t size;
    int32_t width;
    int32_t height;
    int32_t deviceNumber;
    int32_t tag;
    int32_t context;
    bool bPattern;   // the camera's picture was recognised
    long long frameNumber; // the number the camera drew in, -1 when none reads
    DWORD threadId;
};

// How a log recognises the picture of a camera other than the virtual
// camera. Called on the streaming thread, one frame at a time.
class FramePicture {
public:
    virtual ~FramePicture() = default;
    virtual bool Recognise(const unsigned char* pPixels, int32_t width, int32_t height) = 0;
};

class FrameLog {
public:
    // `nTolerance`: how far the picture's colours may lie from the camera's
    // (LooksLikeTestPattern).
    explicit FrameLog(int nTolerance = 0);
    // Frames recognised by `picture`, which outlives the log's captures.
    explicit FrameLog(FramePicture& picture);
    ~FrameLog();
    FrameLog(const FrameLog&) = delete;
    FrameLog& operator=(const FrameLog&) = delete;

    static void DSCAPTURE_CALL OnFrame(unsigned char* pixels, int32_t size, int32_t width,
                                       int32_t height, int32_t deviceNumber, int32_t tag,
                                       int32_t context);
    static FrameCallback Callback() { return &FrameLog::OnFrame; }
    int32_t Context() const { return m_context; }

    LONG Count() const;
    FrameRecord Last() const;
    // Frames whose size, geometry or picture did not fit together.
    LONG BadFrames() const;
    // Frames whose width or height differed from the frame before.
    LONG GeometryChanges() const;
    // Frames in which no frame number reads.
    LONG UnnumberedFrames() const;

    // Waits until `nFrames` more frames than now have arrived, at most
    // `milliseconds`.
    bool WaitForMore(LONG nFrames, DWORD milliseconds);
    // Waits for a frame of this width and height, at most `milliseconds`.
    bool WaitForGeometry(int32_t width, int32_t height, DWORD milliseconds);
    // True when no frame arrives for `milliseconds`: how absence is shown.
    bool StaysQuiet(DWORD milliseconds);
    // Mean time between the frames that arrive over the next `nFrames`, in
    // milliseconds; negative when they do not all arrive in `milliseconds`.
    double MeasureInterval(LONG nFrames, DWORD milliseconds);

private:
    FrameLog(int nTolerance, FramePicture* pPicture);
    void Record(const unsigned char* pixels, const FrameRecord& record);

    const int32_t m_context;
    const int m_nTolerance;
    FramePicture* const m_pPicture; // null: the virtual camera's picture
    mutable CRITICAL_SECTION m_cs;
    HANDLE m_hFrame; // auto reset: set on every frame
    LONG m_nFrames;
    LONG m_nBadFrames;
    LONG m_nGeometryChanges;
    LONG m_nUnnumberedFrames;
    FrameRecord m_last;
    LARGE_INTEGER m_liLastArrival;
};
