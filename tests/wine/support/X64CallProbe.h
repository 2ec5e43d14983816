// Calls a function the way an x86-64 Windows caller does, with nothing of
// the compiler's in between: the first four arguments in RCX, RDX, R8 and
// R9 (the same bits also in XMM0 to XMM3, where a floating-point argument
// travels), the others on the stack above 32 bytes of shadow space. Hands
// back RAX, where every result comes back, and whether the function left
// the stack pointer and the registers a callee must preserve (RBX, RBP,
// RSI, RDI, R12 to R15) as they were.
#pragma once

#include <cstdint>

struct X64CallResult {
    uint64_t rax;
    bool bPreserved;
};

// At most eight arguments, each given as its 64 bits.
X64CallResult CallX64(const void* pfn, const uint64_t* pArguments, uint32_t nArguments);
