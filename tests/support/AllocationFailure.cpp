/*
 * Replaces the process's non-throwing operator new and new[] so that they can return null on
 * demand. Both draw on one atomic count, which FailNothrowAllocations sets and ShouldFail spends;
 * other requests go on to the throwing forms.
 */
#include "AllocationFailure.h"

#include <atomic>
#include <new>

namespace {
std::atomic<int> g_nFailures{0};
std::atomic<std::size_t> g_nMinimumSize{0};

bool ShouldFail(std::size_t size)
{
    int pending = size >= g_nMinimumSize ? g_nFailures.load() : 0;
    // A failed exchange reloads pending, so two threads cannot spend the same failure: with 1
    // left, one gets null and the other sees 0.
    while (pending > 0) {
        if (g_nFailures.compare_exchange_weak(pending, pending - 1)) {
            return true;
        }
    }
    return false;
}
} // namespace

void FailNothrowAllocations(int count, std::size_t minimumSize)
{
    g_nMinimumSize = minimumSize;
    g_nFailures = count;
}

// The throwing forms keep allocation and release paired for the process's
// allocator (and for sanitizers that check the pairing).
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    if (ShouldFail(size)) {
        return nullptr;
    }
    try {
        return ::operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    if (ShouldFail(size)) {
        return nullptr;
    }
    try {
        return ::operator new[](size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
