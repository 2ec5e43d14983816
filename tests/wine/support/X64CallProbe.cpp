#include "X64CallProbe.h"

#include <cstring>

namespace {

const uint32_t kMaxArguments = 8;

} // namespace

// ProbeX64(pfn, aArguments[8], nArguments, aOut[2]): aOut[0] gets RAX,
// aOut[1] the bits in which a preserved register or RSP came back changed.
// R12 to R15 carry the probe's own values across the call; copies of them
// sit in the probe's frame above the stack arguments, where the callee has
// no business writing.
extern "C" void ProbeX64(const void* pfn, const uint64_t* pArguments, uint64_t nArguments,
                         uint64_t* pOut);

asm(R"(
    .text
    .globl ProbeX64
ProbeX64:
    pushq %rbp
    pushq %rbx
    pushq %rsi
    pushq %rdi
    pushq %r12
    pushq %r13
    pushq %r14
    pushq %r15
    subq $104, %rsp
    movq %rcx, %r12
    movq %rdx, %r13
    movq %r8, %r14
    movq %r9, %r15
    movq %r12, 64(%rsp)
    movq %r13, 72(%rsp)
    movq %r14, 80(%rsp)
    movq %r15, 88(%rsp)
    movq $4, %rax
1:
    cmpq %r14, %rax
    jae 2f
    movq (%r13,%rax,8), %r10
    movq %r10, (%rsp,%rax,8)
    incq %rax
    jmp 1b
2:
    movq 0(%r13), %rcx
    movq 8(%r13), %rdx
    movq 16(%r13), %r8
    movq 24(%r13), %r9
    movq %rcx, %xmm0
    movq %rdx, %xmm1
    movq %r8, %xmm2
    movq %r9, %xmm3
    movq %rsp, %rbx
    movabsq $0x5A5A5A5A5A5A5A5A, %rsi
    movabsq $0xA5A5A5A5A5A5A5A5, %rdi
    movabsq $0x3C3C3C3C3C3C3C3C, %rbp
    call *%r12
    movq %rax, %r11
    movq %rbx, %r10
    xorq %rsp, %r10
    movabsq $0x5A5A5A5A5A5A5A5A, %rax
    xorq %rsi, %rax
    orq %rax, %r10
    movabsq $0xA5A5A5A5A5A5A5A5, %rax
    xorq %rdi, %rax
    orq %rax, %r10
    movabsq $0x3C3C3C3C3C3C3C3C, %rax
    xorq %rbp, %rax
    orq %rax, %r10
    movq 64(%rsp), %rax
    xorq %r12, %rax
    orq %rax, %r10
    movq 72(%rsp), %rax
    xorq %r13, %rax
    orq %rax, %r10
    movq 80(%rsp), %rax
    xorq %r14, %rax
    orq %rax, %r10
    movq 88(%rsp), %rax
    xorq %r15, %rax
    orq %rax, %r10
    movq 88(%rsp), %rcx
    movq %r11, 0(%rcx)
    movq %r10, 8(%rcx)
    addq $104, %rsp
    popq %r15
    popq %r14
    popq %r13
    popq %r12
    popq %rdi
    popq %rsi
    popq %rbx
    popq %rbp
    ret
)");

X64CallResult CallX64(const void* pfn, const uint64_t* pArguments, uint32_t nArguments)
{
    X64CallResult result = {};
    if (nArguments > kMaxArguments) {
        return result;
    }
    // Registers are loaded from all of the first four, given or not.
    uint64_t aArguments[kMaxArguments] = {};
    std::memcpy(aArguments, pArguments, nArguments * sizeof(uint64_t));
    uint64_t aOut[2] = {};
    ProbeX64(pfn, aArguments, nArguments, aOut);
    result.rax = aOut[0];
    result.bPreserved = aOut[1] == 0;
    return result;
}
