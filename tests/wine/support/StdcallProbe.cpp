#include "StdcallProbe.h"

extern "C" uint32_t __cdecl ProbeStdcall(const void* pfn, const uint32_t* pArguments,
                                          uint32_t nArguments, uint32_t* pEax, uint32_t* pEdx);

// EBX holds the stack pointer across the call (the callee preserves it);
// EBP restores the frame whatever the callee did to ESP.
asm(R"(
    .text
    .globl _ProbeStdcall
_ProbeStdcall:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl 12(%ebp), %esi
    movl 16(%ebp), %ecx
1:
    testl %ecx, %ecx
    jz 2f
    decl %ecx
    pushl (%esi,%ecx,4)
    jmp 1b
2:
    movl %esp, %ebx
    call *8(%ebp)
    movl 20(%ebp), %ecx
    movl %eax, (%ecx)
    movl 24(%ebp), %ecx
    movl %edx, (%ecx)
    movl %esp, %eax
    subl %ebx, %eax
    leal -12(%ebp), %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
)");

StdcallResult CallStdcall(const void* pfn, const uint32_t* pArguments, uint32_t nArguments)
{
    StdcallResult result = {};
    result.cbRemoved = ProbeStdcall(pfn, pArguments, nArguments, &result.eax, &result.edx);
    return result;
}
