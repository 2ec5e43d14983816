// The allocation functions of the Windows DLL, over the C runtime's heap.
//
// The toolchain's C++ runtime is linked into the DLL. Its own nothrow
// operator new is built on the throwing one, and with it comes the
// runtime's exception support, whose emergency pool creates a semaphore
// for its lock when the DLL is loaded and never closes it: every load
// would leave a handle behind (measured under Wine 8.0: one handle per
// LoadLibrary and FreeLibrary of a DLL that calls the nothrow new). The
// library allocates only through the nothrow forms and is built without
// exceptions, so these few functions are all it needs of that runtime.
#include <cstdlib>
#include <new>

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return std::malloc(size ? size : 1);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return std::malloc(size ? size : 1);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
