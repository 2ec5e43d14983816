// Task memory: the blocks that callers free with CoTaskMemFree, counted.
#include <cstdlib>

#include "simctl.h"

namespace {

LONG g_lLiveTaskMemory = 0;

} // namespace

SIMAPI LPVOID CoTaskMemAlloc(size_t size)
{
    // Like the platform's, a zero-sized request still yields a block.
    void* pBlock = malloc(size ? size : 1);
    if (pBlock) {
        __atomic_add_fetch(&g_lLiveTaskMemory, 1, __ATOMIC_RELAXED);
    }
    return pBlock;
}

SIMAPI void CoTaskMemFree(LPVOID block)
{
    if (!block) {
        return;
    }
    __atomic_sub_fetch(&g_lLiveTaskMemory, 1, __ATOMIC_RELAXED);
    free(block);
}

SIMAPI LONG SimLiveTaskMemory(void)
{
    return __atomic_load_n(&g_lLiveTaskMemory, __ATOMIC_RELAXED);
}
