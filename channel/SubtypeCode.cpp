#include "channel/SubtypeCode.h"

#include <cstring>

namespace {

// Subtypes made from a FOURCC share these last twelve bytes (the
// platform's "FOURCC codes" GUID form); the FOURCC is the first four.
const BYTE kFourccTail[8] = {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

bool IsFourccSubtype(const GUID& subtype)
{
    return subtype.Data2 == 0x0000 && subtype.Data3 == 0x0010 &&
           memcmp(subtype.Data4, kFourccTail, sizeof(kFourccTail)) == 0;
}

} // namespace

uint32_t SubtypeCode(const GUID& subtype)
{
    if (subtype == MEDIASUBTYPE_RGB24) {
        return DSCAPTURE_SUBTYPE_RGB24;
    }
    if (subtype == MEDIASUBTYPE_RGB32) {
        return DSCAPTURE_SUBTYPE_RGB32;
    }
    return IsFourccSubtype(subtype) ? subtype.Data1 : DSCAPTURE_SUBTYPE_OTHER;
}

GUID SubtypeOfCode(uint32_t code)
{
    if (code == DSCAPTURE_SUBTYPE_RGB24) {
        return MEDIASUBTYPE_RGB24;
    }
    if (code == DSCAPTURE_SUBTYPE_RGB32) {
        return MEDIASUBTYPE_RGB32;
    }
    GUID subtype = {code, 0x0000, 0x0010, {}};
    memcpy(subtype.Data4, kFourccTail, sizeof(kFourccTail));
    return subtype;
}
