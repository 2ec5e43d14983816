#include "ContextTable.h"

#include <windows.h>

namespace {

// Callbacks read entries on streaming threads while the test's thread adds
// and removes them, so every access is interlocked.
const int32_t kEntries = 64;
void* volatile g_apObjects[kEntries];
// Where the next search starts: the indices are given out in turn, so a
// late frame of a cleared capture does not reach an object that has just
// taken its place.
LONG volatile g_lNext = 0;

} // namespace

int32_t ContextTable::Add(void* pObject)
{
    const LONG lStart = InterlockedIncrement(&g_lNext);
    for (int32_t n = 0; n < kEntries; n++) {
        const int32_t i = int32_t((ULONG(lStart) + ULONG(n)) % ULONG(kEntries));
        if (InterlockedCompareExchangePointer(&g_apObjects[i], pObject, nullptr) == nullptr) {
            return i;
        }
    }
    return -1;
}

void ContextTable::Remove(int32_t context)
{
    if (context >= 0 && context < kEntries) {
        InterlockedExchangePointer(&g_apObjects[context], nullptr);
    }
}

void* ContextTable::Find(int32_t context)
{
    if (context < 0 || context >= kEntries) {
        return nullptr;
    }
    return InterlockedCompareExchangePointer(&g_apObjects[context], nullptr, nullptr);
}
