// The library's code for a media subtype (DSCAPTURE_SUBTYPE_... in the
// header): the FOURCC of a subtype made from one, and a code of its own
// for the RGB subtypes, which have none; and back.
#pragma once

#include "platform.h"
#include "include/dscapture.h"

// DSCAPTURE_SUBTYPE_OTHER for a subtype neither names.
uint32_t SubtypeCode(const GUID& subtype);

// The subtype a code names: the RGB subtypes for their codes, the FOURCC
// form of any other; `code` is not DSCAPTURE_SUBTYPE_OTHER.
GUID SubtypeOfCode(uint32_t code);
