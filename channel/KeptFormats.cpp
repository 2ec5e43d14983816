#include "channel/KeptFormats.h"

#include <cmath>

namespace {

const double kUnitsPerSecond = 10000000.0;

// Bounds for a device that answers with nonsense: far more capabilities
// than any camera lists, and a capabilities block far larger than a video
// one.
const int kMaxCapabilities = 4096;
const int kMaxCapsSize = 4096;

const VIDEOINFOHEADER* VideoHeaderOf(const AM_MEDIA_TYPE& mt)
{
    if (mt.formattype != FORMAT_VideoInfo || !mt.pbFormat || mt.cbFormat < sizeof(VIDEOINFOHEADER)) {
        return nullptr;
    }
    return reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
}

} // namespace

KeptFormats::KeptFormats() : m_aEntries(), m_nEntries(0) {}

KeptFormats::~KeptFormats()
{
    Clear();
}

bool KeptFormats::IsUsableFrameRate(double fps)
{
    if (!(fps > 0.0) || !std::isfinite(fps)) {
        return false;
    }
    const double units = kUnitsPerSecond / fps;
    const double limit = 9223372036854775808.0; // 2^63
    return units >= 1.0 && units < limit;
}

REFERENCE_TIME KeptFormats::FrameTime(double fps)
{
    return static_cast<REFERENCE_TIME>(kUnitsPerSecond / fps);
}

KeptFormats::Rank KeptFormats::RankOf(const AM_MEDIA_TYPE& mt)
{
    const VIDEOINFOHEADER* pHeader = VideoHeaderOf(mt);
    if (!pHeader) {
        return kNotKept;
    }
    if (mt.subtype == MEDIASUBTYPE_MJPG) {
        return kCompressed;
    }
    if (pHeader->bmiHeader.biBitCount == 24) {
        return kTwentyFourBit;
    }
    if (mt.subtype == MEDIASUBTYPE_YUY2 || mt.subtype == MEDIASUBTYPE_NV12) {
        return kUncompressed;
    }
    return kNotKept;
}

void KeptFormats::Keep(AM_MEDIA_TYPE* pmt, REFERENCE_TIME tFastest, REFERENCE_TIME tSlowest)
{
    const Rank rank = RankOf(*pmt);
    if (rank == kNotKept || m_nEntries == kMaxEntries) {
        DeleteMediaType(pmt);
        return;
    }
    m_aEntries[m_nEntries++] = Entry{pmt, rank, tFastest, tSlowest};
}

void KeptFormats::KeepEnumerated(AM_MEDIA_TYPE* pmt)
{
    Keep(pmt, 0, 0);
}

// The platform's capabilities come as a media type and a
// VIDEO_STREAM_CONFIG_CAPS for each index below the count; a filter may
// answer past the count with anything (Wine's does, with S_OK), so the
// count bounds the walk. An entry without a type, or with a block too
// small for its caps, is passed over.
bool KeptFormats::KeepCapabilities(IAMStreamConfig* pConfig)
{
    int nCount = 0;
    int nSize = 0;
    if (FAILED(pConfig->GetNumberOfCapabilities(&nCount, &nSize)) || nCount <= 0 ||
        nSize < static_cast<int>(sizeof(VIDEO_STREAM_CONFIG_CAPS)) || nSize > kMaxCapsSize) {
        return false;
    }
    if (nCount > kMaxCapabilities) {
        nCount = kMaxCapabilities;
    }
    // The caps are read into a block of the size the pin asked for.
    BYTE* pCaps = static_cast<BYTE*>(CoTaskMemAlloc(static_cast<size_t>(nSize)));
    if (!pCaps) {
        return false;
    }
    const int nBefore = m_nEntries;
    for (int i = 0; i < nCount; ++i) {
        AM_MEDIA_TYPE* pmt = nullptr;
        ZeroMemory(pCaps, static_cast<size_t>(nSize));
        if (pConfig->GetStreamCaps(i, &pmt, pCaps) != S_OK || !pmt) {
            if (pmt) {
                DeleteMediaType(pmt);
            }
            continue;
        }
        const VIDEO_STREAM_CONFIG_CAPS* pVideoCaps =
            reinterpret_cast<const VIDEO_STREAM_CONFIG_CAPS*>(pCaps);
        // Bounds that do not make a range tell nothing.
        REFERENCE_TIME tFastest = pVideoCaps->MinFrameInterval;
        REFERENCE_TIME tSlowest = pVideoCaps->MaxFrameInterval;
        if (tFastest <= 0 || tSlowest < tFastest) {
            tFastest = 0;
            tSlowest = 0;
        }
        Keep(pmt, tFastest, tSlowest);
    }
    CoTaskMemFree(pCaps);
    return m_nEntries > nBefore;
}

void KeptFormats::Clear()
{
    for (int i = 0; i < m_nEntries; ++i) {
        DeleteMediaType(m_aEntries[i].pmt);
        m_aEntries[i].pmt = nullptr;
    }
    m_nEntries = 0;
}

bool KeptFormats::Reaches(const Entry& entry, REFERENCE_TIME tFrame)
{
    return tFrame == 0 || ((entry.tFastest == 0 || tFrame >= entry.tFastest) &&
                           (entry.tSlowest == 0 || tFrame <= entry.tSlowest));
}

REFERENCE_TIME KeptFormats::Bound(const Entry& entry, REFERENCE_TIME tFrame)
{
    if (entry.tFastest != 0 && tFrame < entry.tFastest) {
        return entry.tFastest;
    }
    if (entry.tSlowest != 0 && tFrame > entry.tSlowest) {
        return entry.tSlowest;
    }
    return tFrame;
}

// The best rank that reaches the rate: a 24-bit type, the last listed of
// them; else an uncompressed one, else motion JPEG, each the first listed,
// the one the device prefers. When none reaches it, the type of the size
// that runs fastest, the better rank first among equals.
const KeptFormats::Entry* KeptFormats::Find(LONG width, LONG height, const GUID* pSubtype,
                                            REFERENCE_TIME tFrame) const
{
    const Entry* pBest = nullptr;
    const Entry* pFastest = nullptr;
    for (int i = 0; i < m_nEntries; ++i) {
        const Entry& entry = m_aEntries[i];
        const BITMAPINFOHEADER& header = VideoHeaderOf(*entry.pmt)->bmiHeader;
        if (header.biWidth != width || header.biHeight != height ||
            (pSubtype && entry.pmt->subtype != *pSubtype)) {
            continue;
        }
        if (Reaches(entry, tFrame) &&
            (!pBest || entry.rank > pBest->rank ||
             (entry.rank == pBest->rank && entry.rank == kTwentyFourBit))) {
            pBest = &entry;
        }
        if (!pFastest || entry.tFastest < pFastest->tFastest ||
            (entry.tFastest == pFastest->tFastest && entry.rank > pFastest->rank)) {
            pFastest = &entry;
        }
    }
    return pBest ? pBest : pFastest;
}

AM_MEDIA_TYPE* KeptFormats::Choose(LONG width, LONG height, double fps,
                                   const GUID* pSubtype) const
{
    const REFERENCE_TIME tAsked = IsUsableFrameRate(fps) ? FrameTime(fps) : 0;
    const Entry* pEntry = Find(width, height, pSubtype, tAsked);
    if (!pEntry) {
        return nullptr;
    }
    AM_MEDIA_TYPE* pmt = CreateMediaType(pEntry->pmt);
    if (!pmt || tAsked == 0) {
        return pmt;
    }
    reinterpret_cast<VIDEOINFOHEADER*>(pmt->pbFormat)->AvgTimePerFrame = Bound(*pEntry, tAsked);
    return pmt;
}

// Several types of one size and subtype may each allow rates of their own;
// the one nearest the rate asked wins.
REFERENCE_TIME KeptFormats::ReachableFrameTime(const AM_MEDIA_TYPE& mt, REFERENCE_TIME tAsked) const
{
    const VIDEOINFOHEADER* pHeader = VideoHeaderOf(mt);
    if (!pHeader) {
        return tAsked;
    }
    REFERENCE_TIME tNearest = tAsked;
    REFERENCE_TIME tDistance = -1;
    for (int i = 0; i < m_nEntries && tDistance != 0; ++i) {
        const Entry& entry = m_aEntries[i];
        const BITMAPINFOHEADER& header = VideoHeaderOf(*entry.pmt)->bmiHeader;
        if (entry.pmt->subtype != mt.subtype || header.biWidth != pHeader->bmiHeader.biWidth ||
            header.biHeight != pHeader->bmiHeader.biHeight) {
            continue;
        }
        const REFERENCE_TIME tFrame = Bound(entry, tAsked);
        const REFERENCE_TIME tOff = tFrame > tAsked ? tFrame - tAsked : tAsked - tFrame;
        if (tDistance < 0 || tOff < tDistance) {
            tNearest = tFrame;
            tDistance = tOff;
        }
    }
    return tNearest;
}
