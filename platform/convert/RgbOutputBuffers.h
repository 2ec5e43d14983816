// The output buffers of a filter that converts video into RGB.
#pragma once

#include "platform.h"

// Sets `pAlloc` to at least two buffers of a whole frame of `output`, one
// being converted while downstream holds the other; E_UNEXPECTED when
// `output` is no RGB type, E_FAIL when the allocator gives less.
HRESULT DecideRgbOutputBuffers(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProp,
                               const AM_MEDIA_TYPE& output);
