// The modes of one device as they are read: one entry for each distinct
// size and subtype, in the order the device first offers them, with the
// range of frame times all its types of that mode allow.
#pragma once

#include "platform.h"
#include "include/dscapture.h"

class DeviceModeList {
public:
    DeviceModeList() = default;
    ~DeviceModeList();
    DeviceModeList(const DeviceModeList&) = delete;
    DeviceModeList& operator=(const DeviceModeList&) = delete;

    // Adds a media type with the frame times (100 ns units) it allows, or
    // widens the range of its mode; 0 where the device gives none. A type
    // without a video header is not a mode and is left out. False only
    // when no memory could be had.
    bool Add(const AM_MEDIA_TYPE& mt, REFERENCE_TIME shortest, REFERENCE_TIME longest);

    int32_t Count() const { return m_nCount; }
    // The client's form of entry `i`, 0 <= i < Count().
    DSCAPTURE_MODE Mode(int32_t i) const;

private:
    struct Entry {
        LONG lWidth;
        LONG lHeight;
        GUID subtype;
        WORD wBitCount;
        REFERENCE_TIME shortest;
        REFERENCE_TIME longest;
    };

    bool Grow();

    Entry* m_pEntries = nullptr;
    int32_t m_nCount = 0;
    int32_t m_nCapacity = 0;
};
