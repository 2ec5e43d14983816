/*
 * Reads a marker's tag and gives up the reference that came with it; null yields 0.
 */
#include "TestMarker.h"

const IID IID_ITestMarker = {0x5e7a31c2, 0x6b0d, 0x4f57, {0x9a, 0x3e, 0x1c, 0x44, 0x70, 0x2b, 0x9d, 0x61}};

LONG TakeMarkerTag(void* pv)
{
    if (!pv) {
        return 0;
    }
    ITestMarker* pMarker = static_cast<ITestMarker*>(pv);
    LONG lTag = pMarker->Tag();
    pMarker->Release();
    return lTag;
}
