// BSTR: a length-prefixed, null-terminated wide string. The 32-bit prefix
// just before the first character holds the length in bytes, without the
// terminator, as on Windows.
#include <cstdlib>
#include <limits>

#include "simctl.h"

namespace {

// Allocates, measures and frees strings whose callers hold a pointer to the first character, while
// the malloc block starts four bytes earlier at the length prefix. PrefixOf steps back to that
// start, so it may be given only pointers that SysAllocStringLen returned. An atomic count of live
// strings rises with each allocation and falls with each non-null free.
LONG g_lLiveBstrs = 0;

uint32_t* PrefixOf(BSTR text)
{
    return reinterpret_cast<uint32_t*>(text) - 1;
}

} // namespace

static_assert(sizeof(OLECHAR) % sizeof(uint32_t) == 0, "characters follow the prefix aligned");

SIMAPI BSTR SysAllocStringLen(const OLECHAR* text, UINT length)
{
    // Keeps the byte length plus terminator within 32 bits: with 4-byte characters the limit is
    // (4294967295 - 4) / 4 = 1073741822.
    const size_t kMaxLength = (std::numeric_limits<uint32_t>::max() - sizeof(OLECHAR)) / sizeof(OLECHAR);
    if (length > kMaxLength) {
        return nullptr;
    }
    size_t cbText = size_t(length) * sizeof(OLECHAR);
    auto* pBlock = static_cast<uint32_t*>(malloc(sizeof(uint32_t) + cbText + sizeof(OLECHAR)));
    if (!pBlock) {
        return nullptr;
    }
    *pBlock = static_cast<uint32_t>(cbText);
    BSTR result = reinterpret_cast<BSTR>(pBlock + 1);
    if (text) {
        memcpy(result, text, cbText);
    } else {
        memset(result, 0, cbText);
    }
    // Three 4-byte characters give a prefix of 12 and a block of 4 + 12 + 4 = 20 bytes.
    result[length] = 0;
    __atomic_add_fetch(&g_lLiveBstrs, 1, __ATOMIC_RELAXED);
    return result;
}

SIMAPI BSTR SysAllocString(const OLECHAR* text)
{
    if (!text) {
        return nullptr;
    }
    size_t nLength = wcslen(text);
    if (nLength > std::numeric_limits<UINT>::max()) {
        return nullptr;
    }
    return SysAllocStringLen(text, static_cast<UINT>(nLength));
}

SIMAPI void SysFreeString(BSTR text)
{
    if (!text) {
        return;
    }
    __atomic_sub_fetch(&g_lLiveBstrs, 1, __ATOMIC_RELAXED);
    free(PrefixOf(text));
}

SIMAPI UINT SysStringLen(BSTR text)
{
    // Read from the prefix, so embedded nulls count as characters.
    return text ? *PrefixOf(text) / sizeof(OLECHAR) : 0;
}

SIMAPI LONG SimLiveBstrs(void)
{
    return __atomic_load_n(&g_lLiveBstrs, __ATOMIC_RELAXED);
}
