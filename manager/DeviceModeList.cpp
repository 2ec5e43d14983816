/*
 * Folds the media types a device offers into a growing array of distinct modes and hands them out
 * in the client's form. Add finds the picture header, settles the range of frame times, then
 * widens a matching entry or appends one, calling Grow when the array is full. Frame times stay in
 * 100 ns units until Mode turns them into rates, where 0 stands for unknown.
 */
#include "manager/DeviceModeList.h"

#include <new>

#include "channel/SubtypeCode.h"

namespace {

const double kUnitsPerSecond = 10000000.0;

// The picture's header in either video format block, or null for a block
// too short to hold its header, which is not read.
const BITMAPINFOHEADER* VideoHeader(const AM_MEDIA_TYPE& mt, REFERENCE_TIME* pAvgTimePerFrame)
{
    if (!mt.pbFormat) {
        return nullptr;
    }
    if (mt.formattype == FORMAT_VideoInfo && mt.cbFormat >= sizeof(VIDEOINFOHEADER)) {
        const VIDEOINFOHEADER* pInfo = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
        *pAvgTimePerFrame = pInfo->AvgTimePerFrame;
        return &pInfo->bmiHeader;
    }
    if (mt.formattype == FORMAT_VideoInfo2 && mt.cbFormat >= sizeof(VIDEOINFOHEADER2)) {
        const VIDEOINFOHEADER2* pInfo = reinterpret_cast<const VIDEOINFOHEADER2*>(mt.pbFormat);
        *pAvgTimePerFrame = pInfo->AvgTimePerFrame;
        return &pInfo->bmiHeader;
    }
    return nullptr;
}

double FramesPerSecond(REFERENCE_TIME frameTime)
{
    // A frame time of 333333 gives about 30 fps; 0 or less gives 0.0 instead of a division by
    // zero.
    return frameTime > 0 ? kUnitsPerSecond / static_cast<double>(frameTime) : 0.0;
}

} // namespace

DeviceModeList::~DeviceModeList()
{
    delete[] m_pEntries;
}

bool DeviceModeList::Grow()
{
    // Capacity runs 16, 32, 64 and so on; the old array is freed only after the copy, so a failed
    // allocation leaves the list intact.
    const int32_t nCapacity = m_nCapacity ? m_nCapacity * 2 : 16;
    Entry* pEntries = new (std::nothrow) Entry[nCapacity];
    if (!pEntries) {
        return false;
    }
    for (int32_t i = 0; i < m_nCount; i++) {
        pEntries[i] = m_pEntries[i];
    }
    delete[] m_pEntries;
    m_pEntries = pEntries;
    m_nCapacity = nCapacity;
    return true;
}

bool DeviceModeList::Add(const AM_MEDIA_TYPE& mt, REFERENCE_TIME shortest, REFERENCE_TIME longest)
{
    REFERENCE_TIME avgTimePerFrame = 0;
    const BITMAPINFOHEADER* pHeader = VideoHeader(mt, &avgTimePerFrame);
    // The lowest LONG is turned away because negating it below would overflow. A skipped type
    // still returns true, so the caller's walk goes on.
    if (!pHeader || pHeader->biWidth <= 0 || pHeader->biHeight == 0 ||
        pHeader->biHeight == LONG(0x80000000)) {
        return true;
    }
    // Where the capabilities give no frame times, the type's own rate is
    // the one the device offers.
    if (shortest <= 0 && longest <= 0) {
        shortest = longest = avgTimePerFrame > 0 ? avgTimePerFrame : 0;
    }
    // Reversed bounds are swapped, but a longest of 0 means unknown and stays put: 333333 and 0
    // remain as given.
    if (shortest > longest && longest > 0) {
        const REFERENCE_TIME swapped = shortest;
        shortest = longest;
        longest = swapped;
    }
    // Top-down and bottom-up types of one size are one mode.
    const LONG lHeight = pHeader->biHeight < 0 ? -pHeader->biHeight : pHeader->biHeight;
    for (int32_t i = 0; i < m_nCount; i++) {
        Entry& entry = m_pEntries[i];
        if (entry.lWidth == pHeader->biWidth && entry.lHeight == lHeight &&
            entry.subtype == mt.subtype) {
            // An unknown shortest gives way to the first known one. An entry of 333333 to 333333
            // joined by 666666 to 1000000 becomes 333333 to 1000000, about 10 to 30 fps.
            if (shortest > 0 && (entry.shortest <= 0 || shortest < entry.shortest)) {
                entry.shortest = shortest;
            }
            if (longest > entry.longest) {
                entry.longest = longest;
            }
            return true;
        }
    }
    if (m_nCount == m_nCapacity && !Grow()) {
        return false;
    }
    // The bit count comes from the first type of the mode; later matches widen only the frame
    // times.
    m_pEntries[m_nCount++] =
        Entry{pHeader->biWidth, lHeight, mt.subtype, pHeader->biBitCount, shortest, longest};
    return true;
}

DSCAPTURE_MODE DeviceModeList::Mode(int32_t i) const
{
    const Entry& entry = m_pEntries[i];
    DSCAPTURE_MODE mode = {};
    mode.width = entry.lWidth;
    mode.height = entry.lHeight;
    mode.subtype = SubtypeCode(entry.subtype);
    mode.bitCount = entry.wBitCount;
    // The longest frame time is the lowest rate.
    mode.minFps = FramesPerSecond(entry.longest);
    mode.maxFps = FramesPerSecond(entry.shortest);
    return mode;
}
