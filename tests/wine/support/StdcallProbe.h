// Calls a function the way a stdcall caller does (arguments pushed last to
// first, nothing removed afterwards) and measures how many argument bytes
// the function itself removed from the stack. Also hands back EAX and EDX,
// where a 32-bit result or the two halves of a 64-bit result come back.
#pragma once

#include <cstdint>

struct StdcallResult {
    uint32_t cbRemoved;
    uint32_t eax;
    uint32_t edx;
};

StdcallResult CallStdcall(const void* pfn, const uint32_t* pArguments, uint32_t nArguments);
