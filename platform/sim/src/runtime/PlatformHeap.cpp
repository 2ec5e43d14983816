// The platform's heap is its own, as a system library's is. Its non-throwing
// allocations (its own objects, and those of the kit and the virtual camera
// linked into it) bind to these definitions, which stay inside the library,
// so that a client process that replaces its own operator new, for instance
// to make allocations fail on demand, affects only its own allocations.
#include <new>

// <new> declares the operators with default visibility; marking the symbols
// hidden here makes the linker bind every use in the library to them.
__asm__(".hidden _ZnwmRKSt9nothrow_t");
__asm__(".hidden _ZnamRKSt9nothrow_t");

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // The throwing form keeps allocation and release paired with the
    // ordinary operator delete.
    try {
        return ::operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return ::operator new[](size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
